#pragma once

#include "Render/Renderer.h"

#include <vector>

namespace engine {

/// A flat strip through points, facing the camera that draws it, `Width` wide (from `StartWidth` to
/// `EndWidth` along the line), coloured from `StartColor` to `EndColor` (sRGB). Points are in world space unless
/// `UseWorldSpace` is false. Drawn with its material (an unlit one by default).
class LineRenderer : public Renderer {
public:
    LineRenderer();

    std::vector<glm::vec3> Positions;
    float StartWidth = 0.01F;
    float EndWidth = 0.01F;
    glm::vec4 StartColor{1};
    glm::vec4 EndColor{1};
    bool UseWorldSpace = true;

    void SetPositions(std::vector<glm::vec3> points) { Positions = std::move(points); }

    engine::Bounds WorldBounds() const override;
    engine::Mesh* DrawMesh() override { return _mesh.get(); }
    glm::mat4 DrawMatrix() const override { return glm::mat4(1); }
    /// Builds the strip for a camera at `eye`; the renderer calls it before drawing.
    void BuildFor(glm::vec3 eye);

private:
    std::shared_ptr<engine::Mesh> _mesh;
};

} // namespace engine
