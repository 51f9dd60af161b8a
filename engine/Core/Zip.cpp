/*
 * Extracts zip archives with libzip and writes new ones. An extraction makes two passes over one
 * open archive: the first turns the members into a list of planned paths or throws, the second
 * makes folders and copies data in that list's order under one running byte total. Writing gathers
 * the members in a libzip handle that refers to the caller's buffers, and the file is produced
 * when that handle is closed.
 */
#include "Core/Zip.h"

#include "Core/FileHandle.h"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t CopyChunkBytes = 64 * 1024;
constexpr std::size_t ShownNameBytes = 80;
constexpr std::uint64_t Mebibyte = 1024 * 1024;
// The Unix mode sits in the upper 16 bits of the external attributes: 0100644 is 0x81A4, stored as
// 0x81A40000.
constexpr int UnixModeShift = 16;
// Applies only to a file that open creates, less the process's umask; an existing file keeps its
// mode, and the mode stored in the archive is not used.
constexpr mode_t CreatedFileMode = 0644;

/// A member's name as it may appear in a message: names come from strangers and may hold anything.
std::string Shown(std::string_view name)
{
    std::string shown;
    // A line break becomes '?', so a name cannot split a message; a 100-byte name shows its first
    // 80 bytes and "...".
    for (const char c : name.substr(0, ShownNameBytes))
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    if (name.size() > ShownNameBytes)
        shown += "...";
    return shown;
}

// Discarding closes the archive without writing changes, so an exception while members are being
// added leaves a file already at that path as it was.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveCloser>;

struct MemberCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using MemberHandle = std::unique_ptr<zip_file_t, MemberCloser>;

// A failed zip_open returns no archive to ask, only a code. The text belongs to the zip_error_t,
// so it is copied before zip_error_fini frees it.
std::string ErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

/// A checked member: where it goes inside the folder, and whether it is a folder itself.
struct Planned {
    zip_uint64_t Index = 0;
    fs::path Relative;
    std::string Name;
    bool IsFolder = false;
};

bool IsDriveLetterName(std::string_view name)
{
    // Matches "C:" and "C:x" alike. The cast matters because isalpha is undefined for negative
    // char values.
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

/// The member's place inside the folder; throws for a name that could reach outside it.
fs::path RelativePathOf(std::string_view name)
{
    if (name.empty())
        throw ZipError("a member has no name");
    if (name.find('\\') != std::string_view::npos)
        throw ZipError(fmt::format("member '{}' has a backslash in its name", Shown(name)));
    if (name.front() == '/')
        throw ZipError(fmt::format("member '{}' has an absolute name", Shown(name)));
    if (IsDriveLetterName(name))
        throw ZipError(fmt::format("member '{}' names a drive", Shown(name)));
    fs::path relative;
    std::size_t start = 0;
    // Empty and "." parts drop out: "a//./b/" gives "a/b". After the final slash, start equals the
    // size and yields one last empty part; the next start is past the size and ends the loop. Only
    // a whole ".." part is refused, so "..a" passes.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part == "..")
            throw ZipError(fmt::format("member '{}' climbs out of the folder", Shown(name)));
        if (!part.empty() && part != ".")
            relative /= fs::path(std::string(part));
        start = end + 1;
    }
    return relative;
}

/// Links, devices and pipes are refused; only Unix attributes carry a file type.
bool CheckFileType(zip_t* archive, zip_uint64_t index, std::string_view name)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        throw ZipError(fmt::format("member '{}' has unreadable attributes", Shown(name)));
    if (system != ZIP_OPSYS_UNIX)
        return false;
    // Attributes 0xA1FF0000 shift to 0xA1FF, which is 0120777; masked, that is 0120000, a link. A
    // type of 0 means that no type bits were stored, and the member passes as a file unless its
    // name ends in a slash.
    const mode_t type = (attributes >> UnixModeShift) & S_IFMT;
    if (type == S_IFLNK)
        throw ZipError(fmt::format("member '{}' is a link", Shown(name)));
    if (type != 0 && type != S_IFREG && type != S_IFDIR)
        throw ZipError(fmt::format("member '{}' is not a plain file", Shown(name)));
    return type == S_IFDIR;
}

// Runs to its end before anything is written, so a bad last member stops the whole extraction. The
// count is checked before it sizes the reservation; a count equal to the limit passes.
std::vector<Planned> PlanMembers(zip_t* archive, const ZipOptions& options)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        throw ZipError("the archive's member list is unreadable");
    if (static_cast<std::uint64_t>(count) > options.Limits.MaxMembers)
        throw ZipError(
            fmt::format("the archive holds {} members, more than the {} allowed", count, options.Limits.MaxMembers));
    std::vector<Planned> planned;
    planned.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        const char* stored = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (!stored)
            throw ZipError(fmt::format("member {} has an unreadable name", index));
        const std::string_view name = stored;
        const bool typedFolder = CheckFileType(archive, index, name);
        // Braced initialisers run left to right, so RelativePathOf has thrown on an empty name
        // before name.back() reads it. Keep that order.
        Planned member{index, RelativePathOf(name), std::string(name), typedFolder || name.back() == '/'};
        // Compares the cleaned path, so the folder member "a/" is skipped by "a", not by "a/".
        // Skipped members have already passed the checks and still count towards MaxMembers.
        if (std::ranges::find(options.Skip, member.Relative.generic_string()) != options.Skip.end())
            continue;
        planned.push_back(std::move(member));
    }
    return planned;
}

/// Makes the member's folders inside the root, refusing a link or a file that stands in the way.
void MakeFolders(const fs::path& root, const fs::path& relative, std::string_view name)
{
    fs::path walk = root;
    for (const fs::path& part : relative) {
        walk /= part;
        std::error_code error;
        // symlink_status looks at the link itself; status would follow it and take a link to a
        // folder for a folder. Testing one part at a time catches a link at any depth below the
        // root.
        const fs::file_status status = fs::symlink_status(walk, error);
        if (fs::is_symlink(status))
            throw ZipError(fmt::format("a link stands where member '{}' goes", Shown(name)));
        if (fs::is_directory(status))
            continue;
        if (fs::exists(status))
            throw ZipError(fmt::format("a file stands where the folders of member '{}' go", Shown(name)));
        if (!fs::create_directory(walk, error) && error)
            throw ZipError(fmt::format("cannot make the folders of member '{}': {}", Shown(name), error.message()));
    }
}

/// Opens the member's file for writing, replacing whatever file or link stood there, never following a link.
int OpenTarget(const fs::path& target, std::string_view name)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (fs::is_directory(status))
        throw ZipError(fmt::format("a folder stands where member '{}' goes", Shown(name)));
    if (fs::is_symlink(status))
        fs::remove(target, error);
    // O_NOFOLLOW makes the open fail if a link is still there, for instance because the removal
    // above failed.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, CreatedFileMode);
    if (fd < 0)
        throw ZipError(fmt::format("cannot write member '{}': {}", Shown(name), std::strerror(errno)));
    return fd;
}

// Carries the byte total and the copy buffer from member to member, so one object must serve the
// whole archive. It borrows the archive handle, which has to outlive it.
class Extraction {
public:
    Extraction(zip_t* archive, fs::path folder, const ZipLimits& limits)
        : _archive(archive)
        , _folder(std::move(folder))
        , _limits(limits)
    {
    }

    void Member(const Planned& member)
    {
        if (member.IsFolder) {
            MakeFolders(_folder, member.Relative, member.Name);
            return;
        }
        // Only the parents are made here. A file at the top level has an empty parent path, for
        // which MakeFolders does nothing.
        MakeFolders(_folder, member.Relative.parent_path(), member.Name);
        MemberHandle source(zip_fopen_index(_archive, member.Index, 0));
        if (!source)
            throw ZipError(fmt::format("cannot open member '{}': {}", Shown(member.Name), zip_strerror(_archive)));
        detail::FileHandle target(OpenTarget(_folder / member.Relative, member.Name));
        Copy(source.get(), target.Get(), member.Name);
        // A write error may surface only at close, so the result is checked.
        if (const int error = target.Close())
            throw ZipError(fmt::format("cannot write member '{}': {}", Shown(member.Name), std::strerror(error)));
    }

private:
    void Copy(zip_file_t* source, int target, std::string_view name)
    {
        for (;;) {
            const zip_int64_t got = zip_fread(source, _buffer.data(), _buffer.size());
            if (got < 0)
                throw ZipError(fmt::format("member '{}' is damaged: {}", Shown(name), zip_file_strerror(source)));
            if (got == 0)
                return;
            // Counted as written: a member's declared size is the stranger's word.
            _written += static_cast<std::uint64_t>(got);
            // Tested before the write, so the chunk that would pass the limit never reaches the
            // disk; a total equal to the limit is allowed.
            if (_written > _limits.MaxBytes)
                throw ZipError(
                    fmt::format("the archive holds more than {} MiB once extracted", _limits.MaxBytes / Mebibyte));
            if (const int error = detail::WriteAll(target, {_buffer.data(), static_cast<std::size_t>(got)}))
                throw ZipError(fmt::format("cannot write member '{}': {}", Shown(name), std::strerror(error)));
        }
    }

    zip_t* _archive;
    fs::path _folder;
    ZipLimits _limits;
    std::uint64_t _written = 0;
    std::vector<char> _buffer = std::vector<char>(CopyChunkBytes);
};

ArchiveHandle OpenForReading(const fs::path& path)
{
    int code = 0;
    ArchiveHandle archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive)
        throw ZipError("not a readable archive: " + ErrorText(code));
    return archive;
}

} // namespace

void Zip::Extract(const fs::path& archive, const fs::path& folder, const ZipOptions& options)
{
    const ArchiveHandle handle = OpenForReading(archive);
    const std::vector<Planned> members = PlanMembers(handle.get(), options);
    std::error_code error;
    // Comes after planning, so a refused archive does not even create the folder.
    fs::create_directories(folder, error);
    if (error)
        throw ZipError("cannot make the folder to extract into: " + error.message());
    Extraction extraction(handle.get(), folder, options.Limits);
    for (const Planned& member : members)
        extraction.Member(member);
}

namespace {

void AddMember(zip_t* archive, const Zip::Member& member)
{
    const bool folder = !member.Name.empty() && member.Name.back() == '/';
    zip_int64_t index = -1;
    if (folder) {
        index = zip_dir_add(archive, member.Name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
        zip_source_t* source = zip_source_buffer(archive, member.Data.data(), member.Data.size(), 0);
        // With the overwrite flag a repeated file name replaces the earlier member, whereas a
        // repeated folder name makes zip_dir_add fail.
        if (source)
            index = zip_file_add(archive, member.Name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // libzip takes the source over only when the add succeeds; after a failure it is still
        // ours to free.
        if (index < 0 && source)
            zip_source_free(source);
    }
    if (index < 0)
        throw ZipError(fmt::format("cannot add member '{}': {}", Shown(member.Name), zip_strerror(archive)));
    const auto at = static_cast<zip_uint64_t>(index);
    if (!folder)
        zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 0);
    if (member.UnixMode != 0)
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(member.UnixMode) << UnixModeShift);
}

} // namespace

void Zip::Write(const fs::path& archive, const std::vector<Member>& members)
{
    int code = 0;
    ArchiveHandle handle(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!handle)
        throw ZipError("cannot create the archive: " + ErrorText(code));
    for (const Member& member : members)
        AddMember(handle.get(), member);
    // The buffers are read only now, while the members still own them.
    if (zip_close(handle.get()) != 0)
        throw ZipError(std::string("cannot write the archive: ") + zip_strerror(handle.get()));
    (void)handle.release();
}

} // namespace engine
