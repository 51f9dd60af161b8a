#pragma once

#include "Render/Renderer.h"

namespace engine {

/// Draws a mesh where its object is.
class MeshRenderer : public Renderer {
public:
    std::shared_ptr<engine::Mesh> Mesh;

    engine::Bounds WorldBounds() const override;
    engine::Mesh* DrawMesh() override { return Mesh.get(); }
};

} // namespace engine
