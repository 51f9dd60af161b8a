#pragma once

#include "Text/FontFace.h"

#include <cstdint>
#include <vector>

namespace engine {

/// A glyph's coverage as drawn `Oversampling` times larger than its field: one byte a pixel, top row first, and where
/// its top left corner sits against the pen, in those pixels, y up.
struct GlyphCoverage {
    int Width = 0;
    int Height = 0;
    int Left = 0;
    int Top = 0;
    std::vector<std::uint8_t> Pixels;
};

/// Turns coverage drawn at `oversampling` times the field's size into a signed distance field reaching `spread`
/// field pixels beyond the outline, by exact Euclidean distance transforms of the inside and the outside. FreeType's
/// own distance renderers take several milliseconds a glyph at this reach; this takes a fraction of one.
GlyphField MakeDistanceField(const GlyphCoverage& coverage, int oversampling, int spread);

} // namespace engine
