/*
 * Reads whole files into strings and writes them back through raw POSIX descriptors. An atomic
 * write runs in a fixed order: create the parent folders, fill and flush a temporary sibling,
 * rename it over the target, then flush the folder. Appending goes straight to the file. The
 * helpers pass failures up as text and the first one ends the operation.
 */
#include "Core/Files.h"

#include "Core/FileHandle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr mode_t NewFileMode = 0666; // narrowed by the process's umask

std::string SystemError(std::string_view doing, const std::filesystem::path& path, int error)
{
    return fmt::format("cannot {} {}: {}", doing, path.string(), std::strerror(error));
}

using detail::FileHandle;
using detail::WriteAll;

std::optional<std::string> CreateParent(const std::filesystem::path& path)
{
    const std::filesystem::path parent = path.parent_path();
    // A bare file name has no parent, so there is nothing to create.
    if (parent.empty())
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
        return fmt::format("cannot create {}: {}", parent.string(), error.message());
    return std::nullopt;
}

/// The rename is only durable once the folder that holds the name is flushed too.
void SyncFolderOf(const std::filesystem::path& path)
{
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
    FileHandle folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored: the new file is already in place by now, and only its durability is
    // at stake.
    if (folder.IsOpen())
        ::fsync(folder.Get());
}

/// Writes and flushes the temporary file, giving it the target's permissions when the target exists.
std::optional<std::string> WriteTemporary(const std::filesystem::path& temporary, const std::filesystem::path& target,
                                          std::string_view bytes)
{
    // O_TRUNC discards whatever an interrupted earlier write left under this name.
    FileHandle file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, NewFileMode));
    if (!file.IsOpen())
        return SystemError("create", temporary, errno);

    struct stat existing{};
    // Unlike the mode given to open, fchmod is not narrowed by the umask, so a target with mode
    // 0600 or 0666 is replaced by a file with just that mode. The call works on the open
    // descriptor, before any bytes are written.
    if (::stat(target.c_str(), &existing) == 0)
        ::fchmod(file.Get(), existing.st_mode & 07777);

    if (const int error = WriteAll(file.Get(), bytes))
        return SystemError("write", temporary, error);
    // The data must reach the device before the rename; otherwise a crash could leave the target's
    // name on a file whose contents were not yet stored.
    if (::fsync(file.Get()) != 0)
        return SystemError("flush", temporary, errno);
    if (const int error = file.Close())
        return SystemError("close", temporary, error);
    return std::nullopt;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path)
{
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen())
        return std::nullopt;
    struct stat info{};
    // Opening a folder for reading succeeds, so the kind is checked on the open descriptor;
    // folders, pipes and devices all give none.
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;

    std::string bytes;
    constexpr std::size_t chunkSize = 64 * 1024;
    char chunk[chunkSize];
    // Reads until the system reports the end instead of relying on a size taken beforehand, so a
    // file that grows or shrinks meanwhile is still read to its end. An empty file gives an empty
    // string, not none.
    while (true) {
        const ssize_t got = ::read(file.Get(), chunk, chunkSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace

std::optional<std::string> Files::ReadText(const std::filesystem::path& path)
{
    auto text = ReadFile(path);
    if (text && text->starts_with(Utf8ByteOrderMark))
        text->erase(0, Utf8ByteOrderMark.size());
    return text;
}

std::optional<std::string> Files::ReadBytes(const std::filesystem::path& path)
{
    return ReadFile(path);
}

std::optional<std::string> Files::WriteAtomic(const std::filesystem::path& path, std::string_view bytes)
{
    if (auto error = CreateParent(path))
        return error;

    std::filesystem::path temporary = path;
    // Appended to the name, so "a/prefs.json" becomes "a/prefs.json.tmp". Being in the same folder
    // keeps the rename within one file system, which rename requires.
    temporary += ".tmp";
    if (auto error = WriteTemporary(temporary, path, bytes)) {
        ::unlink(temporary.c_str());
        return error;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        return SystemError("replace", path, error);
    }
    SyncFolderOf(path);
    return std::nullopt;
}

std::optional<std::string> Files::AppendText(const std::filesystem::path& path, std::string_view text)
{
    if (auto error = CreateParent(path))
        return error;

    // O_APPEND puts each write at the file's current end. Nothing is staged or flushed here, so a
    // failure partway can leave part of the text in the file.
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, NewFileMode));
    if (!file.IsOpen())
        return SystemError("open", path, errno);
    if (const int error = WriteAll(file.Get(), text))
        return SystemError("append to", path, error);
    if (const int error = file.Close())
        return SystemError("close", path, error);
    return std::nullopt;
}

} // namespace engine
