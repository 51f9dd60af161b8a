#pragma once

#include "Core/Lifetime.h"
#include "InRoom/Popups/PopupCanvas.h"

#include <glm/glm.hpp>

#include <string>

namespace engine {
class World;
} // namespace engine

namespace engine::ui {
class Label;
} // namespace engine::ui

namespace quamel {

/// The panel that covers a join: the room session shows it when it starts, and while it is shown it holds the
/// loading curtain up and plays the loading hum. It ticks once for each join step, and shows a failure in red until
/// the session leaves for Home. Nothing here hides it on success: whoever puts the room's world in place
/// deactivates it, which lets go of the curtain and the hum. The lowest popup of all, so any popup opened through
/// the controller during the join hides it, and with it lets the curtain go.
class ConnectingOverlay : public PopupCanvas {
public:
    static constexpr const char* CurtainTicketKey = "ConnectingOverlay";
    /// sRGB.
    static constexpr glm::vec4 ErrorColor{1.0F, 0.45F, 0.4F, 1.0F};

    /// Hidden until a failure; without one, failures are not shown here.
    engine::Ref<engine::ui::Label> ErrorLabel;
    /// Says which join step is under way; optional.
    engine::Ref<engine::ui::Label> StepLabel;

    PopupPriority Priority() const override { return PopupPriority::ConnectingOverlay; }
    PopupKeepAlive KeepAliveMode() const override { return PopupKeepAlive::Hidden_Deactivated; }

    /// Join step `index` is done: 0 the ticket is being fetched, 1 signaling is connected. Pulses that letter of the
    /// curtain's loader and plays the step tick.
    void TickStep(int index);
    /// The host is connected: the step line says that the room itself is on its way. No tick, no letter.
    void ShowConnected();
    /// Brings the overlay back, through the popup controller where there is one, with the message in red.
    void ShowError(const std::string& message);
    void HideError();
    /// Hides the overlay, through the popup controller where there is one.
    void Complete();

    /// The overlay with its panel, title, step line and error label, as the room scene holds it: hidden until
    /// the session shows it.
    static ConnectingOverlay& Build(engine::World& world);

protected:
    void OnCreated() override;
    void OnStart() override;
    void OnShown() override;
    void OnDisabled() override;
};

} // namespace quamel
