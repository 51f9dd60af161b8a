/*
 * Lays out a marked-up text in a box centred on the origin, y up, and returns one textured quad
 * for each visible glyph. The text is parsed, shaped, broken into lines and measured; the lines
 * are then placed, cut to the box and placed again before quads are made. Making quads can render
 * new glyphs and so grow the atlas, in which case all quads are made a second time. Until the
 * quads are made, y = 0 is the top of the text and lines lie below it.
 */
#include "Text/TextLayout.h"

#include "Text/Font.h"
#include "Text/GlyphAtlas.h"
#include "Text/LayoutItems.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <limits>

namespace engine {
namespace {

using layout::Item;
using layout::Line;

constexpr char32_t Ellipsis = U'\u2026';
constexpr float Hundredths = 0.01F;

// Zero, negative, infinite and NaN extents all mean that the box sets no limit in that direction.
bool Limited(float extent)
{
    return extent > 0 && std::isfinite(extent);
}

/// Places the baselines from the top of the text down, each line below the gap of the one above.
float PlaceBaselines(std::vector<Line>& lines, float lineSpacing)
{
    // Returns the bottom of the last line, which is zero or negative. Two lines with ascent 8,
    // descent 2 and gap 1, without extra spacing, get baselines at -8 and -19, and the result is
    // -21.
    float top = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            top -= lines[i - 1].Descent + lines[i - 1].Gap + lineSpacing;
        lines[i].Baseline = top - lines[i].Ascent;
        top = lines[i].Baseline;
    }
    return lines.empty() ? 0 : lines.back().Baseline - lines.back().Descent;
}

/// Ends the line with "…", taking items off its end until the ellipsis fits the width.
void EndWithEllipsis(Line& line, const StyledText& text, Font& font, const layout::Scale& scale, float width)
{
    // Line breaks go first, so that the style below comes from the last item before them.
    while (!line.Items.empty() && line.Items.back().LineBreak)
        line.Items.pop_back();
    // Picked before anything is cut: the ellipsis keeps the style of the line's original end. An
    // empty line falls back to character 0, which is why a text without characters must leave
    // before the style is read.
    const std::uint32_t styleSource = line.Items.empty() ? 0 : line.Items.back().Character;
    if (text.Characters.empty())
        return;
    const Item ellipsis = layout::ShapeSingle(Ellipsis, styleSource, text.StyleAt(styleSource), font, scale);
    const auto fits = [&] {
        float pen = 0;
        for (const Item& item : line.Items)
            pen += item.Advance;
        return pen + ellipsis.Advance <= width;
    };
    // Spaces go even when the ellipsis fits, so that it follows a word directly. With a width of
    // 30, an ellipsis of 8 and three items of 10, one item goes and 28 is used. If nothing is
    // left, the ellipsis is added even when it is wider than the box.
    while (!line.Items.empty() && (line.Items.back().Space || !fits()))
        line.Items.pop_back();
    line.Items.push_back(ellipsis);
}

/// Drops the items whose advance passes the width.
void CutAt(Line& line, float width)
{
    // White space past the width does not stop the scan, but the first other item that passes it
    // goes, together with all that follows.
    float pen = 0;
    std::size_t keep = 0;
    for (; keep < line.Items.size(); ++keep) {
        pen += line.Items[keep].Advance;
        if (pen > width && !line.Items[keep].Space)
            break;
    }
    line.Items.resize(keep);
}

// Carries one layout from text to quads. It refers to the settings and the atlas without copying
// them, so both must outlive it.
class Builder {
public:
    Builder(const TextSettings& settings, GlyphAtlas& atlas)
        : _settings(settings)
        , _atlas(atlas)
        , _font(settings.Font ? *settings.Font : *Font::Default())
        , _scale{settings.UnitsPerFontSize, settings.CharacterSpacing}
    {
    }

    TextGeometry Build(std::string_view source)
    {
        const CharacterStyle base{_settings.Style, _settings.FontSize, _settings.Color};
        _text = ParseRichText(source, base, _settings.RichText);
        // Without wrapping or a limited width, only line breaks in the text end a line.
        const float wrapWidth =
            _settings.WordWrap && Limited(_settings.BoxSize.x) ? _settings.BoxSize.x : layout::Unlimited;
        std::vector<Line> lines = layout::BreakLines(layout::ShapeItems(_text, _font, _scale), wrapWidth);
        for (Line& line : lines)
            layout::Measure(line, _text, _font, _scale);

        TextGeometry geometry;
        // Read before any glyph is requested, so that the comparison at the end notices growth
        // during `Emit`.
        geometry.AtlasLayout = _atlas.Layout();
        if (lines.empty())
            return geometry;
        // Line spacing is in hundredths of the text's own font size, whatever size tags say: 10 at
        // size 36 and one unit per size adds 3.6.
        const float lineSpacing = _settings.LineSpacing * Hundredths * _settings.FontSize * _settings.UnitsPerFontSize;
        // `FitBox` needs baselines to see which lines fit. It may then drop lines or change their
        // heights, so they are placed a second time afterwards.
        PlaceBaselines(lines, lineSpacing);
        geometry.Truncated = FitBox(lines);
        const float bottom = PlaceBaselines(lines, lineSpacing);
        Emit(lines, bottom, geometry);
        // Glyphs drawn into the atlas while emitting may have grown it and moved every UV.
        if (geometry.AtlasLayout != _atlas.Layout())
            Reemit(lines, bottom, geometry);
        return geometry;
    }

private:
    /// Cuts what the overflow mode cuts; true when something went.
    bool FitBox(std::vector<Line>& lines)
    {
        if (_settings.Overflow == TextOverflow::Overflow)
            return false;
        const bool ellipsis = _settings.Overflow == TextOverflow::Ellipsis;
        const float width = Limited(_settings.BoxSize.x) ? _settings.BoxSize.x : layout::Unlimited;
        bool cut = false;

        if (Limited(_settings.BoxSize.y)) {
            // The first line is kept even when it is taller than the box. The box spans 0 down to
            // minus its height here: with a height of 20, a second line that ends at -21 is
            // dropped.
            std::size_t keep = 1;
            while (keep < lines.size() && lines[keep].Baseline - lines[keep].Descent >= -_settings.BoxSize.y)
                ++keep;
            if (keep < lines.size()) {
                lines.resize(keep);
                cut = true;
                if (ellipsis) {
                    // The ellipsis also cuts the line to the width, so the check below must see its new width.
                    EndWithEllipsis(lines.back(), _text, _font, _scale, width);
                    layout::Measure(lines.back(), _text, _font, _scale);
                }
            }
        }
        // `Width` leaves out white space at the end, so spaces that hang past the box do not cause
        // a cut.
        for (Line& line : lines) {
            if (line.Width <= width)
                continue;
            cut = true;
            if (ellipsis)
                EndWithEllipsis(line, _text, _font, _scale, width);
            else
                CutAt(line, width);
        }
        // Cut lines have new widths, which centre and right alignment depend on.
        for (Line& line : lines)
            layout::Measure(line, _text, _font, _scale);
        return cut;
    }

    void Emit(const std::vector<Line>& lines, float bottom, TextGeometry& geometry)
    {
        // An unlimited side counts as 0, so the text is aligned to the origin itself: left-aligned
        // lines start at x = 0.
        const float boxWidth = Limited(_settings.BoxSize.x) ? _settings.BoxSize.x : 0;
        const float boxHeight = Limited(_settings.BoxSize.y) ? _settings.BoxSize.y : 0;
        const float blockHeight = -bottom;
        float shiftY = 0;
        // The shift moves the text's top from 0 to its place in the box. For a box height of 40
        // and a block of 21, Top shifts by 20, Bottom by 1 so that the text ends at -20, and
        // Middle by 10.5.
        switch (_settings.Vertical) {
        case VerticalAlignment::Top:
            shiftY = boxHeight / 2;
            break;
        case VerticalAlignment::Bottom:
            shiftY = -boxHeight / 2 + blockHeight;
            break;
        case VerticalAlignment::Middle:
        case VerticalAlignment::Midline:
            shiftY = blockHeight / 2;
            break;
        }

        // Cleared so that a second pass replaces the quads of the first instead of adding to them.
        geometry.Quads.clear();
        geometry.LineCount = static_cast<int>(lines.size());
        // The bounds start inside out, so the first line sets both. They come from line widths and
        // heights, not from the quads, which also contain the spread of the fields.
        geometry.Min = glm::vec2(std::numeric_limits<float>::max());
        geometry.Max = glm::vec2(std::numeric_limits<float>::lowest());
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const Line& line = lines[index];
            float left = -boxWidth / 2;
            if (_settings.Alignment == HorizontalAlignment::Center)
                left = -line.Width / 2;
            else if (_settings.Alignment == HorizontalAlignment::Right)
                left = boxWidth / 2 - line.Width;
            const float baseline = line.Baseline + shiftY;
            geometry.Min = glm::min(geometry.Min, glm::vec2(left, baseline - line.Descent));
            geometry.Max = glm::max(geometry.Max, glm::vec2(left + line.Width, baseline + line.Ascent));
            EmitLine(line, static_cast<int>(index), glm::vec2(left, baseline), geometry);
        }
        // Midline is placed like Middle first and corrected here, because the correction needs the
        // finished quads.
        if (_settings.Vertical == VerticalAlignment::Midline)
            CentreInk(geometry);
    }

    // The first pass has already requested these glyphs, so this one reads their rectangles as
    // they are after the growth. The layout count is stored again first, to match the new UVs.
    void Reemit(const std::vector<Line>& lines, float bottom, TextGeometry& geometry)
    {
        geometry.AtlasLayout = _atlas.Layout();
        Emit(lines, bottom, geometry);
    }

    void EmitLine(const Line& line, int lineIndex, glm::vec2 pen, TextGeometry& geometry)
    {
        for (const Item& item : line.Items) {
            if (item.Face) {
                const AtlasGlyph& glyph = _atlas.Glyph(*item.Face, item.GlyphIndex);
                if (!glyph.Empty)
                    geometry.Quads.push_back(MakeQuad(item, glyph, pen, lineIndex));
            }
            // The pen moves for items that draw nothing too, or spaces would have no width.
            pen.x += item.Advance;
        }
    }

    // The plane rectangle is in em, so it is scaled by the item's own em: a left edge of -0.25 at
    // an em of 20 lies 5 units left of the origin. Corners run bottom left, bottom right, top
    // right, top left; `CentreInk` relies on that order.
    GlyphQuad MakeQuad(const Item& item, const AtlasGlyph& glyph, glm::vec2 pen, int lineIndex) const
    {
        const glm::vec2 origin = pen + item.Offset;
        const glm::vec2 low = origin + glyph.PlaneMin * item.Em;
        const glm::vec2 high = origin + glyph.PlaneMax * item.Em;
        GlyphQuad quad;
        quad.Corners = {glm::vec2(low.x, low.y), glm::vec2(high.x, low.y), glm::vec2(high.x, high.y),
                        glm::vec2(low.x, high.y)};
        // Shears around the baseline: a corner 10 above it moves 2 to the right, one below it
        // moves left, and heights stay the same.
        if (item.Slant)
            for (glm::vec2& corner : quad.Corners)
                corner.x += (corner.y - pen.y) * layout::SyntheticSlant;
        // These depend on the atlas's size at this moment, so a later growth makes them stale.
        quad.UvMin = _atlas.UvMin(glyph);
        quad.UvMax = _atlas.UvMax(glyph);
        const CharacterStyle& style = _text.StyleAt(item.Character);
        quad.Color = style.Color;
        quad.OwnColor = style.OwnColor;
        quad.Dilate = item.Dilate;
        quad.CodePoint = item.CodePoint;
        quad.Line = lineIndex;
        return quad;
    }

    /// Moves everything so that the drawn glyphs are centred on y = 0; their fields reach as far above as below.
    static void CentreInk(TextGeometry& geometry)
    {
        // Without quads there are no extremes to centre, and the starting values must not reach
        // the shift.
        if (geometry.Quads.empty())
            return;
        float low = std::numeric_limits<float>::max();
        float high = std::numeric_limits<float>::lowest();
        for (const GlyphQuad& quad : geometry.Quads) {
            low = std::min(low, quad.Corners[0].y);
            high = std::max(high, quad.Corners[2].y);
        }
        // Quads from -4 to 10 are shifted by -3 and then span -7 to 7.
        const float shift = -(low + high) / 2;
        for (GlyphQuad& quad : geometry.Quads)
            for (glm::vec2& corner : quad.Corners)
                corner.y += shift;
        geometry.Min.y += shift;
        geometry.Max.y += shift;
    }

    const TextSettings& _settings;
    GlyphAtlas& _atlas;
    Font& _font;
    layout::Scale _scale;
    // Kept for the whole build, because items refer to their style by character index.
    StyledText _text;
};

} // namespace

// A null `atlas` selects the shared one.
TextGeometry LayoutText(std::string_view text, const TextSettings& settings, GlyphAtlas* atlas)
{
    return Builder(settings, atlas ? *atlas : GlyphAtlas::Shared()).Build(text);
}

} // namespace engine
