#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// Local file names as they arrive from outside: in file:// URLs, or joined from parts that someone else chose.
namespace engine {

/// Whether the path lies strictly inside the folder, both taken with links and ".." resolved; false when either
/// cannot be resolved.
bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

/// Every %XX turned back into its byte, in either case; none for a '%' without two hex digits after it.
std::optional<std::string> PercentDecode(std::string_view text);

/// The local path that a "file://" URL names ("file:///a/b" or "file://localhost/a/b", escapes decoded); none for
/// another scheme or host, a relative path, a malformed escape or a NUL.
std::optional<std::filesystem::path> PathFromFileUrl(std::string_view url);

} // namespace engine
