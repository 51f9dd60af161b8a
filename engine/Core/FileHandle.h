#pragma once

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace engine::detail {

/// Closes the descriptor when it goes out of scope, unless it was closed already to read close's own error.
class FileHandle {
public:
    explicit FileHandle(int descriptor)
        : _descriptor(descriptor)
    {
    }
    ~FileHandle()
    {
        if (_descriptor >= 0)
            ::close(_descriptor);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int Get() const { return _descriptor; }
    bool IsOpen() const { return _descriptor >= 0; }
    /// Returns the error of close, or 0.
    int Close()
    {
        const int result = ::close(_descriptor);
        _descriptor = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int _descriptor;
};

/// Writes everything, through short writes and interruptions. Returns the error, or 0.
inline int WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace engine::detail
