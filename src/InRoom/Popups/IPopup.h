#pragma once

#include "Core/Lifetime.h"

#include <cstdint>

namespace quamel {

/// Which popup wins when several are wanted: the higher value is the one on show.
enum class PopupPriority : std::int32_t {
    ConnectingOverlay = 10,
    /// The room's quick menu, and the Home menu in the other scene.
    QuickMenu = 30,
    Modal = 50,
    ModalWorldPicker = 51,
    ModalAvatarPicker = 52,
    ModalOverlay = 55,
    HostKeyboard = 70,
    Debug = 99,
};

/// What becomes of a popup while it is hidden.
enum class PopupKeepAlive : std::int32_t {
    /// Its object is deactivated.
    Hidden_Deactivated = 0,
    /// Its object stays active, and its canvas group makes it invisible and lets pointer rays through.
    Hidden_CanvasGroup = 1,
};

/// What the popup stack works against. Implemented by `PopupCanvas`; held by `Ref`, so a destroyed popup reads as
/// gone.
class IPopup {
public:
    virtual ~IPopup() = default;

    virtual PopupPriority Priority() const = 0;
    virtual PopupKeepAlive KeepAliveMode() const = 0;
    virtual bool IsShown() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    /// Puts the popup `distance` metres ahead along the camera's level forward and `yOffset` metres above it,
    /// facing the way the camera looks.
    virtual void PoseInFrontOfCamera(float distance, float yOffset) = 0;

    /// The liveness flag of the component behind the interface, for `Ref<IPopup>`.
    virtual const std::shared_ptr<engine::LifeToken>& Token() const = 0;
};

} // namespace quamel
