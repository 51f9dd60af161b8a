/*
 * Builds a seat's diamond and keeps its look in step with two independent inputs, occupancy and
 * hover. Occupancy picks the base tint and switches renderer and collider together, so a taken
 * seat neither shows nor catches the seat ray; hover changes the scale and lightens whatever base
 * tint is current. Both end in `ApplyTint`, so they may come in either order. Occupancy set before
 * `BuildVisuals` is ignored, which is why building ends by asking the controller for it.
 */
#include "InRoom/Seats/SitMarker.h"

#include "Core/Time.h"
#include "InRoom/Seats/SitController.h"
#include "Physics/SphereCollider.h"
#include "Render/Layers.h"
#include "Render/Material.h"
#include "Render/Mesh.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <array>
#include <cstdint>

namespace quamel {

namespace {

/// In the diamond's own units: 0.15 m at the base scale, a little more than the diamond, so that it is easy to hit.
constexpr float PickRadius = 1.5F;
constexpr float HoverLighten = 0.5F;

/// A regular octahedron of radius 1, its faces outwards.
std::shared_ptr<engine::Mesh> DiamondMesh()
{
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->Name = "QUAMEL_SeatDiamond";
    mesh->Positions = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    // Clockwise as seen from outside, as the platform's fronts are.
    mesh->Indices = {0, 4, 2, 0, 3, 4, 0, 5, 3, 0, 2, 5, 1, 2, 4, 1, 4, 3, 1, 3, 5, 1, 5, 2};
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return mesh;
}

glm::vec4 Lightened(glm::vec4 tint)
{
    // Moves a channel halfway to 1: 0.4 becomes 0.7, and 1 stays 1. Alpha is kept.
    const auto lift = [](float c) { return c + (1 - c) * HoverLighten; };
    return {lift(tint.r), lift(tint.g), lift(tint.b), tint.a};
}

} // namespace

void SitMarker::IdleSpin::OnUpdate()
{
    // Scaling by the frame time keeps the speed independent of the frame rate: at 12 degrees a
    // second, a full turn takes 30 seconds.
    Transform().SetLocalRotation(Transform().LocalRotation()
                                 * engine::Rotation::Yaw(DegPerSec * engine::Time::DeltaTime()));
}

void SitMarker::BuildVisuals()
{
    if (_diamond)
        return;
    const int layer = engine::Layers::NameToLayer(SeatLayerName);

    engine::Object& diamond = Object().World().Create(DiamondName, &Transform());
    diamond.Transform.SetLocalPosition(DiamondOffset);
    diamond.Transform.SetLocalScale(glm::vec3(DiamondScale));
    diamond.SetLayer(layer >= 0 ? layer : engine::Layers::Default);
    _baseScale = glm::vec3(DiamondScale);

    auto& renderer = diamond.AddComponent<engine::MeshRenderer>();
    renderer.Mesh = DiamondMesh();
    renderer.CastShadows = engine::ShadowCasting::Off;
    renderer.ReceiveShadows = false;
    _material = engine::Primitives::UnlitMaterial(VacantColor);
    _material->Name = "QUAMEL_SeatDiamond";
    renderer.SetMaterial(_material);

    auto& collider = diamond.AddComponent<engine::SphereCollider>();
    collider.Radius = PickRadius;
    diamond.AddComponent<IdleSpin>();

    // These references must be set before the controller is asked below, because its answer
    // arrives through `SetOccupancy`, which returns at once without a diamond.
    _diamond = &diamond;
    _renderer = &renderer;
    _collider = &collider;
    _baseTint = VacantColor;
    ApplyTint();

    if (SitController* controller = Object().World().FindFirst<SitController>())
        controller->PaintLateMarker(*this);
}

void SitMarker::SetOccupancy(const std::string& occupantDisplay, bool occupiedByLocal)
{
    if (!_diamond)
        return;
    const bool vacant = occupantDisplay.empty();
    _occupant = occupantDisplay;
    if (engine::MeshRenderer* renderer = _renderer.Get())
        renderer->SetEnabled(vacant);
    if (engine::SphereCollider* collider = _collider.Get())
        collider->SetEnabled(vacant);
    // The tint is kept up to date even while the diamond is hidden, so `ShownTint` still tells the
    // local user's seat from another's.
    _baseTint = vacant ? VacantColor : occupiedByLocal ? LocalOccupiedColor : OccupiedColor;
    ApplyTint();
}

void SitMarker::SetHovered(bool hovered)
{
    if (hovered == _hovered)
        return;
    _hovered = hovered;
    // Scaled from the stored base, not the current scale, so repeated hovers do not add up: 0.1
    // becomes 0.16 and returns to 0.1. The pick sphere is in the diamond's units and grows with
    // it, which helps an aim near the edge to stay on.
    if (engine::Object* diamond = _diamond.Get())
        diamond->Transform.SetLocalScale(hovered ? _baseScale * HoverScaleMul : _baseScale);
    ApplyTint();
}

glm::vec3 SitMarker::PickPoint() const
{
    if (const engine::Object* diamond = _diamond.Get())
        return diamond->Transform.Position();
    return Transform().TransformPoint(DiamondOffset);
}

bool SitMarker::IsSelectable() const
{
    // The renderer's enabled flag doubles as the record of vacancy, so hiding the diamond for
    // another reason would also make the seat unselectable.
    const engine::MeshRenderer* renderer = _renderer.Get();
    return _diamond && renderer && renderer->Enabled();
}

glm::vec4 SitMarker::ShownTint() const
{
    return _hovered ? Lightened(_baseTint) : _baseTint;
}

void SitMarker::ApplyTint()
{
    if (_material)
        _material->SetColor("_BaseColor", ShownTint());
}

} // namespace quamel
