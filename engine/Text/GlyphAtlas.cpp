/*
 * Packs glyph distance fields into one growing single-channel image and remembers where each
 * landed. Glyph renders a field on first request, lets Place find room on a shelf, and has Copy
 * write the pixels there. Place calls Grow when no shelf fits, which keeps pixel positions but
 * changes the size that UvMin and UvMax divide by. The layout and revision counters record these
 * changes.
 */
#include "Text/GlyphAtlas.h"

#include "Core/Context.h"
#include "Core/Log.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

/// Keeps bilinear sampling of one field from reaching its neighbour.
constexpr int Gap = 1;
/// A glyph may take a shelf up to this much taller than itself, so that shelves are shared without wasting rows.
constexpr float ShelfSlack = 1.25F;

struct AtlasSlot {
    GlyphAtlas Atlas;
};

std::uint64_t GlyphKey(const FontFace& face, std::uint32_t glyphIndex)
{
    // The face id fills the upper 32 bits and the glyph index the lower, so equal indices in
    // different faces stay apart.
    return (static_cast<std::uint64_t>(face.Id()) << 32) | glyphIndex;
}

} // namespace

GlyphAtlas::GlyphAtlas()
    : _pixels(static_cast<std::size_t>(InitialSize) * InitialSize, 0)
{
}

GlyphAtlas& GlyphAtlas::Shared()
{
    return Context::Current().Slot<AtlasSlot>().Atlas;
}

const AtlasGlyph& GlyphAtlas::Glyph(const FontFace& face, std::uint32_t glyphIndex)
{
    const std::uint64_t key = GlyphKey(face, glyphIndex);
    if (const auto found = _glyphs.find(key); found != _glyphs.end())
        return found->second;

    AtlasGlyph glyph;
    const GlyphField field = face.RenderField(glyphIndex, PixelsPerEm, SpreadPixels);
    glm::ivec2 at{0};
    if (field.Width > 0 && field.Height > 0) {
        if (Place(field.Width, field.Height, at)) {
            Copy(field, at);
            constexpr float toEm = 1.0F / static_cast<float>(PixelsPerEm);
            glyph.PixelMin = at;
            glyph.PixelMax = at + glm::ivec2(field.Width, field.Height);
            // The field's Top is its upper edge with y up, so the lower edge is Top - Height.
            // Dividing by the pixels per em gives a quad that scales with any text size.
            glyph.PlaneMin =
                glm::vec2(static_cast<float>(field.Left), static_cast<float>(field.Top - field.Height)) * toEm;
            glyph.PlaneMax =
                glm::vec2(static_cast<float>(field.Left + field.Width), static_cast<float>(field.Top)) * toEm;
            glyph.Empty = false;
        } else if (!_warnedFull) {
            _warnedFull = true;
            Log::Warning("[Text] the glyph atlas is full at {} x {}; further glyphs are left out", _width, _height);
        }
    }
    // Glyphs without a field and glyphs that found no room are stored too, so they are neither
    // rendered nor placed again.
    return _glyphs.emplace(key, glyph).first->second;
}

bool GlyphAtlas::Place(int width, int height, glm::ivec2& at)
{
    // The gap is added on the right and above only, which is enough to separate neighbours on a
    // shelf and shelves from each other.
    const int needWidth = width + Gap;
    const int needHeight = height + Gap;
    for (;;) {
        for (Shelf& shelf : _shelves) {
            // A field 20 high needs 21 rows and accepts shelves from 21 to 26 rows, as 21 * 1.25 =
            // 26.25. A lower field does not fill up a much taller shelf.
            const bool tallEnough = shelf.Height >= needHeight
                                    && static_cast<float>(shelf.Height) <= static_cast<float>(needHeight) * ShelfSlack;
            if (tallEnough && shelf.Filled + needWidth <= _width) {
                at = {shelf.Filled, shelf.Bottom};
                shelf.Filled += needWidth;
                return true;
            }
        }
        // Shelves are stacked upwards without holes, so the last one marks where free space
        // begins.
        const int top = _shelves.empty() ? 0 : _shelves.back().Bottom + _shelves.back().Height;
        if (top + needHeight <= _height && needWidth <= _width) {
            _shelves.push_back({top, needHeight, needWidth});
            at = {0, top};
            return true;
        }
        // After growing, the search starts over, since a wider atlas may have given existing
        // shelves room. It ends when the atlas is at its maximum.
        if (!Grow())
            return false;
    }
}

bool GlyphAtlas::Grow()
{
    if (_width >= MaximumSize && _height >= MaximumSize)
        return false;
    // A square atlas doubles its width first and then its height, for example 512 x 512, 1024 x
    // 512, 1024 x 1024. Added height leaves row offsets alone, so a resize is enough.
    if (_height < _width) {
        _height *= 2;
        _pixels.resize(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height), 0);
    } else {
        const int oldWidth = _width;
        _width *= 2;
        // A new width moves the start of every row after the first, so the rows are copied one by
        // one into a cleared image.
        std::vector<std::uint8_t> wider(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height), 0);
        for (int row = 0; row < _height; ++row)
            std::memcpy(wider.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(_width),
                        _pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(oldWidth),
                        static_cast<std::size_t>(oldWidth));
        _pixels = std::move(wider);
    }
    // Texture coordinates computed before this point no longer fit the new size, although the
    // pixel positions still do.
    ++_layout;
    ++_revision;
    return true;
}

void GlyphAtlas::Copy(const GlyphField& field, glm::ivec2 at)
{
    // Fields come top row first and the atlas keeps the bottom row first.
    for (int row = 0; row < field.Height; ++row) {
        // For a field 3 high placed at y = 10, row 0 goes to 12 and row 2 to 10.
        const int y = at.y + field.Height - 1 - row;
        std::memcpy(_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(_width)
                        + static_cast<std::size_t>(at.x),
                    field.Pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(field.Width),
                    static_cast<std::size_t>(field.Width));
    }
    ++_revision;
}

std::uint8_t GlyphAtlas::At(int x, int y) const
{
    // Outside the image reads as 0, the same value as unused atlas pixels.
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        return 0;
    return _pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)];
}

glm::vec2 GlyphAtlas::UvMin(const AtlasGlyph& glyph) const
{
    // Computed from the current size on each call, so the result holds only until the atlas grows.
    return glm::vec2(glyph.PixelMin) / glm::vec2(static_cast<float>(_width), static_cast<float>(_height));
}

glm::vec2 GlyphAtlas::UvMax(const AtlasGlyph& glyph) const
{
    return glm::vec2(glyph.PixelMax) / glm::vec2(static_cast<float>(_width), static_cast<float>(_height));
}

} // namespace engine
