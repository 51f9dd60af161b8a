#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

/// The installer's verdicts, with the codes the platform broadcasts them under.
enum class PackageInstallStatus : int {
    PendingUserAction = -1,
    Success = 0,
    Failure = 1,
    FailureBlocked = 2,
    FailureAborted = 3,
    FailureInvalid = 4,
    FailureConflict = 5,
    FailureStorage = 6,
    FailureIncompatible = 7,
    FailureTimeout = 8,
};

/// "STATUS_SUCCESS", "STATUS_FAILURE_INVALID" and so on; "STATUS_UNKNOWN(<code>)" for a code the platform
/// may add later.
std::string PackageInstallStatusName(int status);

/// Where the installer broadcasts its verdict on a committed session: an intent with `Action`, addressed to
/// `ReceiverClass` inside the application's own package, wrapped in a broadcast pending intent with
/// `RequestCode` and the flags update-current and mutable (the installer fills in the verdict's extras).
struct InstallResultTarget {
    std::string Action;
    std::string ReceiverClass;
    int RequestCode = 0;
};

/// One broadcast verdict, as the receiver read it from the intent.
struct PackageInstallResult {
    std::string Action;
    int SessionId = 0;
    int Status = static_cast<int>(PackageInstallStatus::Failure);
    std::string Message;
};

/// A full-install session of the platform's package installer. The package is written into it as one entry,
/// flushed to the storage device, and committed; from then on the platform shows its install dialog and
/// broadcasts its verdict to the commit's target. Every call may throw `DeviceError`; a session that fails
/// part-way must be abandoned. Destroying the object releases the platform's handles but does not abandon.
class PackageInstallSession {
public:
    virtual ~PackageInstallSession() = default;

    virtual int Id() const = 0;
    /// Opens the write stream of the entry, which will hold `length` bytes from `offset`.
    virtual void OpenWrite(const std::string& entryName, std::int64_t offset, std::int64_t length) = 0;
    /// Writes the block, every byte of it, to the open stream.
    virtual void Write(std::span<const std::uint8_t> block) = 0;
    /// Makes what was written durable (the stream's fsync).
    virtual void Fsync() = 0;
    virtual void CloseWrite() = 0;
    virtual void Commit(const InstallResultTarget& target) = 0;
    virtual void Abandon() = 0;
};

} // namespace engine
