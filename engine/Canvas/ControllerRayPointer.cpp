#include "Canvas/ControllerRayPointer.h"

#include "Canvas/KeyboardPanel.h"
#include "Render/Layers.h"
#include "Render/LineRenderer.h"
#include "Render/Material.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/XrDevice.h"

namespace engine::ui {
namespace {

/// Pointer ids of the controllers, clear of those that other pointers (the mouse, hands) take.
constexpr int FirstControllerPointerId = 100;

} // namespace

int ControllerRayPointer::PointerId() const
{
    return FirstControllerPointerId + static_cast<int>(Hand);
}

void ControllerRayPointer::OnCreated()
{
    // Where rays point at panels, the system keyboard is a panel of keys that they press.
    KeyboardPanel::Attach();
    auto& ray = Object().World().Create("Ray", &Object().Transform);
    ray.SetLayer(Layers::Overlay);
    auto& line = ray.AddComponent<engine::LineRenderer>();
    line.CastShadows = ShadowCasting::Off;
    line.ReceiveShadows = false;
    // Blended, so that the ray fades towards its far end over what lies behind it.
    if (const auto material = line.SharedMaterial()) {
        material->SetFloat("_Surface", 1);
        material->SetFloat("_SrcBlend", RenderState::BlendSrcAlpha);
        material->SetFloat("_DstBlend", RenderState::BlendOneMinusSrcAlpha);
        material->SetFloat("_ZWrite", 0);
        material->SetRenderQueue(RenderState::QueueTransparent);
    }
    line.SetEnabled(false);
    _line = &line;
}

void ControllerRayPointer::OnUpdate()
{
    const XrDevice* device = XrDevice::Current();
    const bool tracked = device && device->Controller(Hand).Active && device->Controller(Hand).AimTracked;
    if (!tracked) {
        End();
        return;
    }

    UiPointer pointer;
    pointer.Id = PointerId();
    pointer.Origin = Transform().Position();
    pointer.Direction = Transform().Forward();
    pointer.Pressed = device->Controller(Hand).Pressed(XrButton::Trigger);
    pointer.MaxDistance = MaxDistance;
    _hit = EventSystem::Current().Process(pointer);
    _live = true;

    if (engine::LineRenderer* line = _line.Get()) {
        const glm::vec3 end = _hit ? _hit->WorldPoint : pointer.Origin + pointer.Direction * DefaultLength;
        line->SetPositions({pointer.Origin, end});
        line->StartWidth = line->EndWidth = Width;
        line->StartColor = NearColor;
        line->EndColor = FarColor;
        line->SetEnabled(true);
    }
}

void ControllerRayPointer::OnDisabled()
{
    End();
}

void ControllerRayPointer::End()
{
    if (_live)
        EventSystem::Current().Release(PointerId());
    _live = false;
    _hit.reset();
    if (engine::LineRenderer* line = _line.Get())
        line->SetEnabled(false);
}

} // namespace engine::ui
