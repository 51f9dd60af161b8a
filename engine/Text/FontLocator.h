#pragma once

#include "Text/FontFace.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// An installed font file and the face in it.
struct FontFile {
    std::filesystem::path Path;
    int Index = 0;
    std::string Family;
};

/// Finds installed fonts through fontconfig. Main thread only.
class FontLocator {
public:
    FontLocator();
    ~FontLocator();
    FontLocator(const FontLocator&) = delete;
    FontLocator& operator=(const FontLocator&) = delete;

    /// The installed face of the family that comes closest to the style (a family without an italic gives its
    /// upright face), or none when the family is not installed: fontconfig's stand-ins for it do not count.
    std::optional<FontFile> Find(std::string_view family, FontStyle style) const;
    /// The installed face closest to the style that has the character, or none when no installed font has it.
    std::optional<FontFile> FindCovering(char32_t codePoint, FontStyle style) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace engine
