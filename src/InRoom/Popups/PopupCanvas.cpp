/*
 * Shows and hides one floating panel by switching its object, canvas group, colliders and position
 * together. Showing activates the object before anything else is set up and ends with the subclass
 * hook and then the event; hiding goes through the matching steps and may deactivate the object
 * before its hook and event run. Whether the popup counts as shown depends on both the last
 * request and what the canvas really displays.
 */
#include "InRoom/Popups/PopupCanvas.h"

#include "Canvas/CanvasGroup.h"
#include "Core/Log.h"
#include "Physics/Collider.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "UI/PopupAnimator.h"

#include <glm/geometric.hpp>

#include <exception>
#include <vector>

namespace quamel {
namespace {

/// Where hidden popups wait, far below anything a user can reach.
constexpr glm::vec3 ParkedPosition{0, -1000, 0};
constexpr float VisibleAlpha = 0.01F;
/// A camera looking nearly straight up or down has no level forward of its own.
constexpr float LevelForwardMinSquared = 1e-4F;

} // namespace

void PopupCanvas::OnCreated()
{
    if (!Group)
        Group = Object().GetComponent<engine::ui::CanvasGroup>();
    if (!Object().GetComponent<PopupAnimator>())
        Object().AddComponent<PopupAnimator>();
}

bool PopupCanvas::IsShown() const
{
    // Both are needed: a popup asked to show may still sit under an inactive parent or be faded
    // out.
    return _shown && IsCanvasActuallyVisible();
}

void PopupCanvas::Show()
{
    _shown = true;
    if (!Object().ActiveSelf())
        Object().SetActive(true);
    if (engine::ui::CanvasGroup* group = Group.Get()) {
        group->Alpha = 1;
        group->Interactable = true;
        group->BlocksRaycasts = true;
    }
    SetCollidersEnabled(true);
    // A popup under a camera already moves with the view, so it keeps its local place.
    if (!IsParentedToCamera())
        PoseInFrontOfCamera(ShowDistance, ShowHeight);
    OnShown();
    RaiseGuarded(OnShownEvent);
}

void PopupCanvas::Hide()
{
    _shown = false;
    if (engine::ui::CanvasGroup* group = Group.Get()) {
        group->Alpha = 0;
        group->Interactable = false;
        group->BlocksRaycasts = false;
    }
    SetCollidersEnabled(false);
    if (!IsParentedToCamera())
        Transform().SetPosition(ParkedPosition);
    // From here the object may be inactive, so OnHidden and the listeners must not count on an
    // active one.
    if (KeepAliveMode() == PopupKeepAlive::Hidden_Deactivated)
        Object().SetActive(false);
    OnHidden();
    RaiseGuarded(OnHiddenEvent);
}

void PopupCanvas::PoseInFrontOfCamera(float distance, float yOffset)
{
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera)
        return;
    const engine::Transform& eye = camera->Transform();
    glm::vec3 level = eye.Forward();
    level.y = 0;
    // The limit is on the squared length, so it applies when the level part is shorter than 0.01.
    // Normalizing a zero vector would give NaN, hence world +Z instead. A forward of (0, -0.6,
    // 0.8) flattens to (0, 0, 0.8) and becomes (0, 0, 1).
    level = glm::dot(level, level) < LevelForwardMinSquared ? glm::vec3(0, 0, 1) : glm::normalize(level);
    Transform().SetPositionAndRotation(eye.Position() + level * distance + glm::vec3(0, yOffset, 0),
                                       engine::Rotation::LookRotation(level));
}

bool PopupCanvas::IsCanvasActuallyVisible() const
{
    if (!Object().ActiveInHierarchy())
        return false;
    const engine::ui::CanvasGroup* group = Group.Get();
    // A popup without a canvas group is visible whenever its object is active.
    return !group || group->Alpha >= VisibleAlpha;
}

void PopupCanvas::SetCollidersEnabled(bool on)
{
    std::vector<engine::Collider*> colliders;
    Object().GetComponentsInChildren(colliders, /*includeInactive=*/true);
    for (engine::Collider* collider : colliders)
        collider->SetEnabled(on);
}

bool PopupCanvas::IsParentedToCamera() const
{
    for (const engine::Transform* walk = Transform().Parent(); walk; walk = walk->Parent())
        if (walk->Owner().GetComponent<engine::Camera>())
            return true;
    return false;
}

void PopupCanvas::RaiseGuarded(engine::Event<>& event)
{
    try {
        event.Raise();
    } catch (...) {
        // Catches whatever a listener throws, so it does not reach the caller of Show or Hide. The
        // OnShown and OnHidden hooks run outside this guard.
        engine::Log::Exception(std::current_exception(), "  at a popup's listener");
    }
}

} // namespace quamel
