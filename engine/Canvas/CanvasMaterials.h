#pragma once

#include "Canvas/CanvasMeshBuilder.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Material;
class Mesh;
class TextureBase;
} // namespace engine

namespace engine::ui {

/// The materials that draw the batches of a canvas's quads: one for flat images, one for each texture of textured
/// images (made when first asked for, and let go once no batch uses it), and one for text, which follows the glyph
/// atlas when its texture is replaced. They blend over what is behind them without writing depth.
class CanvasMaterials {
public:
    /// `owner` names what draws with them in the error logged when a shader is missing.
    explicit CanvasMaterials(std::string_view owner);

    std::shared_ptr<Material> For(const CanvasMeshBuilder::Batch& batch);
    /// Writes the built quads into the mesh, positions times `scale`, one submesh a batch, and gives the materials
    /// in submesh order; textured materials that no batch uses any more are let go.
    std::vector<std::shared_ptr<Material>> Write(const CanvasMeshBuilder& built, float scale, Mesh& mesh);

    /// The flat image material, which the textured ones copy when they are made, and the text material: callers
    /// may change their queue or depth test.
    const std::shared_ptr<Material>& Image() const { return _image; }
    const std::shared_ptr<Material>& Text() const { return _text; }

private:
    std::shared_ptr<Material> _image;
    std::shared_ptr<Material> _text;
    std::vector<std::pair<std::shared_ptr<TextureBase>, std::shared_ptr<Material>>> _textured;
};

} // namespace engine::ui
