#pragma once

#include "Text/GlyphAtlas.h"
#include "Text/TextLayout.h"

#include <cstdint>
#include <filesystem>
#include <vector>

/// A grey picture of laid-out text, shaded from the atlas on the CPU the way the text shader does it: the field's
/// distance against the size of one pixel. Rows run top first. For looking at layouts and measuring their edges.
struct TextPicture {
    int Width = 0;
    int Height = 0;
    /// 0 for empty, 255 for fully inside a glyph.
    std::vector<std::uint8_t> Coverage;

    /// Draws the geometry with `pixelsPerUnit` pixels to one layout unit, the text's
    /// bounds centred in the picture.
    static TextPicture Draw(const engine::TextGeometry& geometry, const engine::GlyphAtlas& atlas, int width,
                            int height, float pixelsPerUnit);

    std::uint8_t At(int x, int y) const { return Coverage[static_cast<std::size_t>(y * Width + x)]; }
    /// Share of the inked pixels that are neither empty nor full: low for crisp edges, high for a blur.
    double SoftShare() const;
    bool WritePng(const std::filesystem::path& path) const;
};
