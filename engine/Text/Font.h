#pragma once

#include "Text/FontFace.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

/// A typeface for text: a list of installed families tried in order for each character, each in the four
/// styles. The default font is Inter with DejaVu Sans behind it, which draws the symbols Inter lacks (✕ ▸ ▾).
/// Faces are opened once per running engine and shared by its fonts, so a font belongs to the engine it was made
/// in. Main thread only.
class Font {
public:
    /// The families, first choice first. Families that are not installed are skipped with a warning; when none
    /// is, the font uses fontconfig's "sans-serif".
    explicit Font(std::vector<std::string> families);

    /// The running engine's default font, made on first use.
    static const std::shared_ptr<Font>& Default();

    /// The face that draws the character in the style: the first family that has a glyph for it, else whichever
    /// installed font fontconfig finds with one, else the first family's face, which draws it as its empty box.
    /// Null only when no font at all could be opened.
    FontFace* FaceFor(char32_t codePoint, FontStyle style);
    /// The first family's face in the style; lines take their height from it.
    FontFace* PrimaryFace(FontStyle style);

    /// The installed families the font draws with, in order.
    std::vector<std::string> Families() const;

private:
    struct StyleFaces {
        bool Loaded = false;
        std::vector<FontFace*> Chain;
    };
    const StyleFaces& FacesFor(FontStyle style);
    FontFace* ChooseFace(char32_t codePoint, FontStyle style);

    std::vector<std::string> _families;
    std::array<StyleFaces, 4> _styles;
    std::unordered_map<std::uint64_t, FontFace*> _byCharacter;
};

} // namespace engine
