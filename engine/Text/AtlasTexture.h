#pragma once

#include <memory>

namespace engine {

class Texture;

/// The GPU copy of the running engine's glyph atlas, which every text material samples: the field in all four
/// channels, linear, clamped, with mipmaps for text seen from afar. Main thread only.
class AtlasTexture {
public:
    /// The texture, brought up to date with the atlas first when glyphs were added since the last call.
    static const std::shared_ptr<Texture>& Current();
};

} // namespace engine
