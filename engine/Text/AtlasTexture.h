#pragma once

#include <memory>

namespace engine {

class Texture;

/// The GPU copy of the running engine's glyph atlas, which every text material samples: the field in all four
/// channels, linear, clamped and bilinear. It has no mipmaps: averaging a field thins its strokes, and text seen
/// from afar or at a slant lost its thin letters to them. Main thread only.
class AtlasTexture {
public:
    /// The texture, brought up to date with the atlas first when glyphs were added since the last call.
    static const std::shared_ptr<Texture>& Current();
};

} // namespace engine
