#pragma once

#include "Canvas/CanvasMaterials.h"
#include "Canvas/CanvasMeshBuilder.h"
#include "Canvas/UiRect.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace engine {
class Material;
class Mesh;
class MeshRenderer;
class Object;
} // namespace engine

namespace engine::ui {

/// A panel in the world that draws the UI elements below it. Its rectangle is `Size` canvas units centred on its
/// object, in the object's XY plane, `Scale` metres to the unit; like a quad it reads correctly seen along its
/// +z, its front facing -z. Elements draw in hierarchy order, each later one over those before it. An element's
/// local scale (x and y) scales it and everything below it about its pivot, as drawn and as hit; the layout of
/// rects (`RectTransform::CanvasRect`) does not see it.
///
/// Before each frame is drawn the canvas gathers the quads of its elements; only when they differ from the last
/// frame's does it rebuild its one mesh, one submesh for each run of quads with one material. It draws through the
/// `MeshRenderer` of its object, added when missing, and moves a Default-layer object to the UI layer, so that
/// panels come after post-processing. A canvas inside another canvas draws itself.
class Canvas : public Component {
public:
    glm::vec2 Size{800, 600};
    float Scale = 0.001F;

    /// What a pointer's ray can land on: an element with a graphic that is a raycast target, in drawing order,
    /// with its rectangle as cut by the masks above it.
    /// An element destroyed since the last gathering reads as none until the next.
    struct Element {
        Ref<engine::Object> Object;
        UiRect Rect;
        bool BlocksRaycasts = true;
        bool Interactable = true;
    };

    /// Where a ray meets the canvas's plane from the front, in canvas units, and how far along it.
    struct PlaneHit {
        glm::vec2 Point{0};
        float Distance = 0;
        glm::vec3 WorldPoint{0};
    };

    UiRect Rect() const { return {-Size * 0.5F, Size * 0.5F}; }
    /// The ray's hit on the canvas's plane, inside its rectangle unless `insideRect` is off, nearer than
    /// `maxDistance`; none when it misses, runs parallel, points away or comes from behind.
    std::optional<PlaneHit> RaycastPlane(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                         bool insideRect = true) const;
    glm::vec3 CanvasToWorld(glm::vec2 point) const;
    /// The canvas point that a world point lies over, its distance from the plane dropped.
    glm::vec2 WorldToCanvas(glm::vec3 world) const;
    /// The topmost element under a canvas point that takes the ray (its groups block raycasts and are
    /// interactable), or null.
    engine::Object* ElementAt(glm::vec2 point) const;

    /// Gathers the elements now and rebuilds the mesh if they changed, rather than before the next drawing.
    void ForceUpdate();
    const std::vector<Element>& Elements() const { return _elements; }

    const std::shared_ptr<engine::Mesh>& Mesh() const { return _mesh; }
    engine::MeshRenderer* Renderer() const { return _renderer.Get(); }
    /// The material of flat and textured images without their texture, and that of text; callers may change
    /// their queue or depth test for this canvas alone.
    const std::shared_ptr<Material>& ImageMaterial() const { return _materials->Image(); }
    const std::shared_ptr<Material>& TextMaterial() const { return _materials->Text(); }

    /// Every enabled canvas of the running engine.
    static const std::vector<Canvas*>& Active();

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    /// How an element's layout rect lands on the canvas: scaled by the elements above it about their pivots.
    struct Placement {
        glm::vec2 Scale{1};
        glm::vec2 Offset{0};
        UiRect Apply(const UiRect& rect) const;
    };

    void Gather(engine::Object& object, const UiRect& parentRect, float parentAlpha, const UiRect* clip,
                Placement placement);
    void Upload();

    std::shared_ptr<engine::Mesh> _mesh;
    Ref<engine::MeshRenderer> _renderer;
    std::unique_ptr<CanvasMaterials> _materials;
    CanvasMeshBuilder _building;
    CanvasMeshBuilder _built;
    std::vector<Element> _elements;
    SubscriptionId _subscription = 0;
    bool _uploaded = false;
};

} // namespace engine::ui
