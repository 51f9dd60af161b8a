#pragma once

#include "Text/FontFace.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

/// Where a glyph's distance field sits in the atlas and where it goes around the pen.
struct AtlasGlyph {
    /// The field's rectangle in atlas pixels, x from the left and y from the bottom row.
    glm::ivec2 PixelMin{0};
    glm::ivec2 PixelMax{0};
    /// The same rectangle around the pen position on the baseline, in em units, y up; it includes the spread.
    glm::vec2 PlaneMin{0};
    glm::vec2 PlaneMax{0};
    /// Nothing to draw: a space, or a glyph that did not fit.
    bool Empty = true;
};

/// The distance fields of every glyph drawn so far, packed into one 8-bit picture kept on the CPU. A glyph is
/// rendered the first time someone asks for it. A full atlas doubles, which moves every glyph's UVs: `Layout`
/// counts those moves, so that a mesh built before one knows to be built again; `Revision` counts every change of
/// the pixels, so that an uploaded copy knows it is stale. Main thread only.
class GlyphAtlas {
public:
    /// Fields are drawn at this size, and reach this far to each side of the outline. The reach bounds the outline
    /// and the synthetic bold that a shader can draw: `SpreadEm`.
    static constexpr int PixelsPerEm = 64;
    static constexpr int SpreadPixels = 16;
    static constexpr float SpreadEm = static_cast<float>(SpreadPixels) / static_cast<float>(PixelsPerEm);
    static constexpr int InitialSize = 512;
    static constexpr int MaximumSize = 4096;

    GlyphAtlas();

    /// The running engine's atlas, which every text shares.
    static GlyphAtlas& Shared();

    /// The glyph, rendered into the atlas when it is new. A glyph that no longer fits in an atlas of the maximum
    /// size comes back empty, with one warning.
    const AtlasGlyph& Glyph(const FontFace& face, std::uint32_t glyphIndex);

    int Width() const { return _width; }
    int Height() const { return _height; }
    /// `Width` x `Height` bytes, bottom row first as textures expect.
    const std::vector<std::uint8_t>& Pixels() const { return _pixels; }
    /// The field value at a pixel, 0 outside the atlas.
    std::uint8_t At(int x, int y) const;

    /// The glyph's rectangle in texture coordinates, v = 0 at the bottom.
    glm::vec2 UvMin(const AtlasGlyph& glyph) const;
    glm::vec2 UvMax(const AtlasGlyph& glyph) const;

    std::uint64_t Revision() const { return _revision; }
    std::uint64_t Layout() const { return _layout; }
    std::size_t GlyphCount() const { return _glyphs.size(); }

private:
    bool Place(int width, int height, glm::ivec2& at);
    bool Grow();
    void Copy(const GlyphField& field, glm::ivec2 at);

    int _width = InitialSize;
    int _height = InitialSize;
    std::vector<std::uint8_t> _pixels;
    std::unordered_map<std::uint64_t, AtlasGlyph> _glyphs;
    /// Shelves of the packer: each has a bottom, a height and how far it is filled.
    struct Shelf {
        int Bottom = 0;
        int Height = 0;
        int Filled = 0;
    };
    std::vector<Shelf> _shelves;
    std::uint64_t _revision = 1;
    std::uint64_t _layout = 1;
    bool _warnedFull = false;
};

} // namespace engine
