/*
 * Turns file URLs into local paths and tells whether a path falls inside a folder. A URL loses its
 * scheme and host first and is percent-decoded after that; the folder test is a separate step that
 * the caller makes.
 */
#include "Core/FileUrls.h"

#include <system_error>

namespace engine {

namespace {

constexpr std::string_view FileScheme = "file://";
constexpr std::string_view LocalHost = "localhost";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds 'A'-'F' onto 'a'-'f', so 'C' and 'c' both give 12.
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

} // namespace

bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    // Compared name by name, not as text: against /data, /data/a gives "a", /database gives
    // "../database" and /data itself gives ".".
    const std::filesystem::path relative = resolved.lexically_relative(root);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::optional<std::string> PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie within the text, so a trailing "%4" gives none, while "%2F" gives
        // (2 << 4) | 15 = 47, a '/'.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        out += static_cast<char>((high << 4) | low);
        i += 2;
    }
    return out;
}

std::optional<std::filesystem::path> PathFromFileUrl(std::string_view url)
{
    if (!url.starts_with(FileScheme))
        return std::nullopt;
    std::string_view rest = url.substr(FileScheme.size());
    if (rest.starts_with(LocalHost))
        rest.remove_prefix(LocalHost.size());
    if (!rest.starts_with('/'))
        return std::nullopt;
    const auto decoded = PercentDecode(rest);
    // Checked after decoding, because "%00" only becomes a NUL there, and system calls would end
    // the path at it.
    if (!decoded || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    return std::filesystem::path(*decoded);
}

} // namespace engine
