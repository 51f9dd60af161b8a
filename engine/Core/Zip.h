#pragma once

#include "Core/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

/// An archive that cannot be extracted, or a member that may not be: what is wrong and which member, never the
/// path of the archive or the folder.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What an extraction may write at most.
struct ZipLimits {
    /// Uncompressed bytes written over all members.
    std::uint64_t MaxBytes = std::uint64_t{1} << 30;
    std::size_t MaxMembers = 10000;
};

struct ZipOptions {
    ZipLimits Limits;
    /// Member names (as stored, less a leading "./") that are left out, such as a marker file that the caller
    /// writes itself.
    std::vector<std::string> Skip;
};

/// Zip archives, as worlds come in. Archives come from strangers, so extraction checks every member before it
/// writes anything: a name must stay inside the folder (no "..", no absolute name, no drive letter, no backslash)
/// and a member must be a file or a folder (no link, device or pipe). The bytes written are counted as they are
/// written, whatever sizes the archive declares. Any thread; two extractions into one folder must not overlap.
struct Zip {
    /// Extracts every member into the folder, creating it and the members' folders and overwriting existing files.
    /// Throws `ZipError`. A failure part-way leaves the members written so far.
    static void Extract(const std::filesystem::path& archive, const std::filesystem::path& folder,
                        const ZipOptions& options = {});

    struct Member {
        std::string Name;
        Bytes Data;
        /// The Unix file mode kept in the member's attributes, type bits included; 0 for a plain file.
        std::uint32_t UnixMode = 0;
    };

    /// Writes a new archive of the members, deflated, replacing the file. Names are stored as given, unchecked:
    /// this is for the archives the project makes itself. Throws `ZipError`.
    static void Write(const std::filesystem::path& archive, const std::vector<Member>& members);
};

} // namespace engine
