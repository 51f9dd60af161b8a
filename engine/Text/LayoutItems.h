#pragma once

#include "Text/Font.h"
#include "Text/RichText.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <limits>
#include <vector>

/// The stages of text layout between the markup and the quads: shaped items, then lines.
namespace engine::layout {

/// One glyph of the text in layout units, before it is placed on a line.
struct Item {
    /// Null for a line break, which draws nothing.
    FontFace* Face = nullptr;
    std::uint32_t GlyphIndex = 0;
    /// Index of the character in the styled text whose style the glyph takes, and the character it draws.
    std::uint32_t Character = 0;
    char32_t CodePoint = 0;
    /// Layout units to the em of this glyph.
    float Em = 0;
    float Advance = 0;
    glm::vec2 Offset{0};
    float Dilate = 0;
    bool Slant = false;
    /// White space, which may hang past the end of a line.
    bool Space = false;
    /// A line may end after this item.
    bool BreakAfter = false;
    bool LineBreak = false;
};

struct Line {
    std::vector<Item> Items;
    /// Up to the end of the last item that is not white space.
    float Width = 0;
    /// Above and below the baseline, and the gap a line below keeps, all positive.
    float Ascent = 0;
    float Descent = 0;
    float Gap = 0;
    float Baseline = 0;
};

/// The em of a character's style, in layout units.
struct Scale {
    float UnitsPerFontSize = 1;
    float CharacterSpacing = 0;
};

/// The bold that a face without a bold of its own is drawn with, in em, and the slant of a drawn italic.
inline constexpr float SyntheticBoldEm = 0.025F;
inline constexpr float SyntheticSlant = 0.2F;
inline constexpr float Unlimited = std::numeric_limits<float>::infinity();

/// Chooses a face for each character and shapes runs of one face and one style into items.
std::vector<Item> ShapeItems(const StyledText& text, Font& font, const Scale& scale);
/// The item that draws one character by itself in a style, such as the ellipsis.
Item ShapeSingle(char32_t codePoint, std::uint32_t character, const CharacterStyle& style, Font& font,
                 const Scale& scale);

/// Breaks items into lines at line breaks and, when `width` is finite, where they would pass it: after white space
/// or a hyphen, else inside a word that is wider than the line.
std::vector<Line> BreakLines(std::vector<Item> items, float width);
/// The width and the heights of a line from its items and the primary faces of their styles.
void Measure(Line& line, const StyledText& text, Font& font, const Scale& scale);

} // namespace engine::layout
