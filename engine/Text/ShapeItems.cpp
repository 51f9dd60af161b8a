/*
 * Turns styled characters into glyph items whose sizes are in layout units and which carry the
 * flags that line breaking reads. The text is cut into runs of one style and one face, and each
 * run is shaped as a whole; line breaks become items without a face. A single character such as an
 * ellipsis takes the same path through a string of its own.
 */
#include "Core/Text.h"
#include "Text/LayoutItems.h"

namespace engine::layout {
namespace {

// Character spacing is given in hundredths of an em: 5 adds 0.05 em to each glyph.
constexpr float Hundredths = 0.01F;

bool IsNoBreakSpace(char32_t c)
{
    return c == U'\u00A0' || c == U'\u2007' || c == U'\u202F';
}

/// Ideographic scripts break between any two characters.
bool IsIdeographic(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
           || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// No-break spaces are ruled out first, so no later test can allow a break after them.
bool BreaksAfter(char32_t c)
{
    if (IsNoBreakSpace(c))
        return false;
    return IsWhiteSpace(c) || c == U'-' || c == U'\u2010' || c == U'\u2013' || c == U'\u2014' || c == U'/'
           || c == U'\u200B' || IsIdeographic(c);
}

// Glyph measures come in em and are scaled by the style's em. With an em of 10, an advance of 0.5,
// a drawn bold of 0.025 and a spacing of 2, the item advances (0.5 + 0.05 + 0.02) * 10 = 5.7.
Item MakeItem(const ShapedGlyph& glyph, FontFace* face, const CharacterStyle& style, char32_t codePoint,
              const Scale& scale)
{
    Item item;
    item.Face = face;
    item.GlyphIndex = glyph.GlyphIndex;
    item.Character = glyph.Cluster;
    item.CodePoint = codePoint;
    item.Em = style.Size * scale.UnitsPerFontSize;
    item.Dilate = style.Style.Bold && !face->IsBold() ? SyntheticBoldEm : 0;
    item.Slant = style.Style.Italic && !face->IsItalic();
    // A drawn bold is wider, so it gets the room that its outline takes.
    item.Advance = (glyph.Advance + 2 * item.Dilate + scale.CharacterSpacing * Hundredths) * item.Em;
    item.Offset = glyph.Offset * item.Em;
    // A no-break space is not marked, so it counts in the line's width like a letter.
    item.Space = IsWhiteSpace(codePoint) && !IsNoBreakSpace(codePoint);
    item.BreakAfter = BreaksAfter(codePoint);
    return item;
}

} // namespace

std::vector<Item> ShapeItems(const StyledText& text, Font& font, const Scale& scale)
{
    std::vector<Item> items;
    std::vector<ShapedGlyph> glyphs;
    const std::u32string_view characters = text.Characters;
    std::size_t start = 0;
    while (start < characters.size()) {
        const CharacterStyle& style = text.StyleAt(start);
        if (characters[start] == U'\n') {
            Item lineBreak;
            // The break draws nothing but keeps its character index, through which its style can
            // still be found.
            lineBreak.Character = static_cast<std::uint32_t>(start);
            lineBreak.Em = style.Size * scale.UnitsPerFontSize;
            lineBreak.LineBreak = true;
            items.push_back(lineBreak);
            ++start;
            continue;
        }
        FontFace* face = font.FaceFor(characters[start], style.Style);
        std::size_t end = start + 1;
        while (end < characters.size() && characters[end] != U'\n' && text.StyleOf[end] == text.StyleOf[start]
               && font.FaceFor(characters[end], style.Style) == face)
            ++end;
        // Characters for which the font has no face leave no item.
        if (face) {
            glyphs.clear();
            // The face gets the whole text and a range in it, and the clusters it returns index
            // the whole text.
            face->Shape(characters, start, end - start, glyphs);
            for (const ShapedGlyph& glyph : glyphs)
                items.push_back(MakeItem(glyph, face, style, characters[glyph.Cluster], scale));
        }
        start = end;
    }
    // Ideographs also allow a break before them.
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        if (!items[i + 1].LineBreak && IsIdeographic(characters[items[i + 1].Character]))
            items[i].BreakAfter = true;
    return items;
}

// Yields an item without face or advance when nothing can be shaped, and otherwise only the first
// glyph.
Item ShapeSingle(char32_t codePoint, std::uint32_t character, const CharacterStyle& style, Font& font,
                 const Scale& scale)
{
    FontFace* face = font.FaceFor(codePoint, style.Style);
    if (!face)
        return Item{};
    const std::u32string single(1, codePoint);
    std::vector<ShapedGlyph> glyphs;
    face->Shape(single, 0, 1, glyphs);
    if (glyphs.empty())
        return Item{};
    Item item = MakeItem(glyphs.front(), face, style, codePoint, scale);
    // The cluster refers to the one-character string, so it is replaced by the index in the styled
    // text.
    item.Character = character;
    return item;
}

} // namespace engine::layout
