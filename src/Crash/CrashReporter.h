#pragma once

#include "Core/Log.h"
#include "Core/Task.h"
#include "Scene/Component.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace quamel {

/// Turns exceptions that reach the log into crash files in "<persistent data dir>/crashes", each with the last
/// 200 log lines, and posts the files left from earlier runs to the backend when it is created. At most three
/// files are written per distinct crash (fingerprint) in one process, and at most 50 files are kept at start.
/// The boot object adds it on a child of its own; nothing else calls it.
///
/// A crash file is one line of JSON, members in this order: version, platform, device, fingerprint,
/// sample_index (1 to 3), message, stack, log_tail (each ring line followed by an escaped line feed).
class CrashReporter : public engine::Component {
public:
    static constexpr std::size_t RingSize = 200;
    static constexpr int PerFingerprintCap = 3;
    static constexpr std::size_t TotalDiskCap = 50;
    static constexpr double UploadTimeoutSeconds = 5;
    static constexpr double SecondsBetweenUploads = 0.05;
    static constexpr const char* DirectoryName = "crashes";

    /// `uploadBase` replaces the backend that pending files go to; empty means `UploadBase()`.
    explicit CrashReporter(std::string uploadBase = {});

    /// The backend of the boot object, or the development backend when there is none or its URL is empty.
    static std::string UploadBase();
    static std::filesystem::path Directory();

    /// Eight lower-case hex digits: the hash of the message XOR the hash of the stack's first four lines.
    static std::string Fingerprint(std::string_view message, std::string_view stack);
    /// A 32-bit hash over the text's UTF-16 units up to the first NUL: two interleaved multiply-by-33 chains.
    static std::uint32_t StringHash(std::string_view text);
    /// The crash file's escaping: backslash, double quote, line feed and carriage return get their short forms,
    /// every other control character \u00xx in lower case; nothing else changes. An invalid UTF-8 sequence
    /// becomes U+FFFD, so the file is always UTF-8.
    static std::string JsonEscape(std::string_view text);

protected:
    void OnCreated() override;

private:
    void OnLogEntry(const engine::LogEntry& entry);
    void AppendToRing(std::string line);
    std::string LogTail();
    /// The sample index for a new file of this fingerprint, 0 once the cap is reached.
    int ClaimSample(const std::string& fingerprint);
    void WriteCrashFile(std::string_view message, std::string_view stack);
    void Prune();
    static engine::Task<> UploadPending(std::filesystem::path directory, std::string baseUrl);

    std::string _uploadBase;
    std::filesystem::path _directory;

    std::mutex _ringMutex;
    std::deque<std::string> _ring;

    std::mutex _countsMutex;
    std::map<std::string, int, std::less<>> _counts;
};

} // namespace quamel
