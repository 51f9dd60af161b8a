#pragma once

#include "Render/Renderer.h"

namespace engine {

class Object;

/// Draws a mesh where its object is.
class MeshRenderer : public Renderer {
public:
    std::shared_ptr<engine::Mesh> Mesh;

    /// The object's mesh renderer, added when it has none, set up for what is lit by nothing around it (text,
    /// panels, overlays): it casts and receives no shadows and reads no probes.
    static MeshRenderer& EnsureFlat(engine::Object& object);

    engine::Bounds WorldBounds() const override;
    engine::Mesh* DrawMesh() override { return Mesh.get(); }
};

} // namespace engine
