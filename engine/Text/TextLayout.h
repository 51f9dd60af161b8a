#pragma once

#include "Text/FontFace.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class Font;
class GlyphAtlas;

enum class HorizontalAlignment { Left, Center, Right };
/// `Middle` centres the lines by their heights; `Midline` centres what is drawn, so that a line of small letters
/// or of capitals sits in the middle as the eye expects.
enum class VerticalAlignment { Top, Middle, Bottom, Midline };
/// What happens to text that does not fit the box: it is drawn past it, cut off, or cut off and ended with "…".
/// The first line is always kept.
enum class TextOverflow { Overflow, Truncate, Ellipsis };

/// How a text is laid out. Sizes are in the units of the space the text is laid out in: a canvas uses its pixels
/// and a font size in them, 3D text uses metres with 0.1 m to the em for each unit of font size.
struct TextSettings {
    /// Null for the default font.
    std::shared_ptr<engine::Font> Font;
    /// The em of the text, in font size units; `<size>` tags are in the same units.
    float FontSize = 10;
    /// Layout units to one unit of font size: 1 on a canvas, 0.1 times the character size for 3D text.
    float UnitsPerFontSize = 1;
    /// Bold or italic for the whole text.
    FontStyle Style;
    /// sRGB with alpha; the alpha also fades the colours that tags set.
    glm::vec4 Color{1};
    HorizontalAlignment Alignment = HorizontalAlignment::Left;
    VerticalAlignment Vertical = VerticalAlignment::Top;
    /// The box the text is laid out in, centred on the origin. A width of 0 neither wraps nor cuts lines, and a
    /// height of 0 cuts none off; alignment then works against the origin.
    glm::vec2 BoxSize{0};
    bool WordWrap = true;
    TextOverflow Overflow = TextOverflow::Overflow;
    /// Added after each character and between lines, in hundredths of the em.
    float CharacterSpacing = 0;
    float LineSpacing = 0;
    /// Read the markup of `ParseRichText`; when false the text is shown as written.
    bool RichText = true;

    bool operator==(const TextSettings&) const = default;
};

/// One glyph to draw: a quad textured from the glyph atlas.
struct GlyphQuad {
    /// Corners in the text's plane, counter-clockwise from the bottom left; a drawn italic leans the top ones.
    std::array<glm::vec2, 4> Corners{};
    glm::vec2 UvMin{0};
    glm::vec2 UvMax{0};
    /// sRGB with alpha.
    glm::vec4 Color{1};
    /// The colour is the text's own rather than a tag's, so that the text can be recoloured without a new layout:
    /// its alpha is then the text's alpha times what an alpha tag gave.
    bool OwnColor = true;
    /// How far the shader pushes the outline outwards, in em: the bold of a face that has no bold of its own.
    float Dilate = 0;
    /// The character the glyph draws (a ligature names its first), and its line.
    char32_t CodePoint = 0;
    int Line = 0;
};

/// A laid-out text: its quads and where its lines ended up.
struct TextGeometry {
    std::vector<GlyphQuad> Quads;
    /// Around the lines, by their advances and heights, in the text's plane; zero for an empty text.
    glm::vec2 Min{0};
    glm::vec2 Max{0};
    int LineCount = 0;
    /// Some text was cut off by the box.
    bool Truncated = false;
    /// The atlas layout the UVs belong to (`GlyphAtlas::Layout`).
    std::uint64_t AtlasLayout = 0;

    glm::vec2 Size() const { return Max - Min; }
};

/// Lays the text out and draws any glyph it needs into the atlas, the running engine's when none is given.
/// Main thread only.
TextGeometry LayoutText(std::string_view text, const TextSettings& settings, GlyphAtlas* atlas = nullptr);

} // namespace engine
