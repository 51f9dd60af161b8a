#pragma once

#include "Core/Event.h"
#include "InRoom/Popups/IPopup.h"
#include "Scene/Component.h"

namespace engine::ui {
class CanvasGroup;
} // namespace engine::ui

namespace quamel {

/// Base of every panel that floats in front of the user: the Home menu, the room's quick menu, the pickers, the
/// catalogue and the connecting overlay. Show and hide it through `PopupController` where the scene has one, so
/// that only the wanted popup of highest priority is on show. Showing poses it in front of the camera, hiding
/// parks it out of sight at (0, -1000, 0), except for a popup that hangs under a camera; in either case its
/// colliders follow. Every popup gets a `PopupAnimator` unless its object already carries one.
class PopupCanvas : public engine::Component, public IPopup {
public:
    /// Fades and gates the popup; the canvas group on the popup's own object when unset at creation.
    engine::Ref<engine::ui::CanvasGroup> Group;

    /// Raised at the end of `Show` and `Hide`; a listener's exception is logged, the popup's state already set.
    engine::Event<> OnShownEvent;
    engine::Event<> OnHiddenEvent;

    /// Shown, and its object active with its canvas at alpha 0.01 or more.
    bool IsShown() const final;
    void Show() final;
    /// Runs in full also when the popup is already hidden.
    void Hide() final;
    void PoseInFrontOfCamera(float distance, float yOffset) final;
    PopupKeepAlive KeepAliveMode() const override { return PopupKeepAlive::Hidden_Deactivated; }
    const std::shared_ptr<engine::LifeToken>& Token() const final { return Component::Token(); }

    /// False when the object is inactive in the hierarchy or the group's alpha is below 0.01.
    bool IsCanvasActuallyVisible() const;
    /// Enables or disables every collider of the popup and its descendants, inactive ones too.
    void SetCollidersEnabled(bool on);
    /// Whether an ancestor (not the popup itself) carries a camera.
    bool IsParentedToCamera() const;

    /// Where `Show` puts a popup in front of the camera when it is not under one.
    static constexpr float ShowDistance = 1.1F;
    static constexpr float ShowHeight = 0.05F;

protected:
    /// A subclass that overrides it calls this first.
    void OnCreated() override;
    virtual void OnShown() {}
    virtual void OnHidden() {}

private:
    void RaiseGuarded(engine::Event<>& event);

    bool _shown = false;
};

} // namespace quamel
