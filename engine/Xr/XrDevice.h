#pragma once

#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Render/RenderTarget.h"
#include "Xr/XrTypes.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

/// Draws into a target: one eye of the headset (with its view), or a flat picture (a window or a small
/// off-screen frame) when the view is null and the camera's own pose applies.
using EyeDrawer = std::function<void(const RenderTarget& target, const EyeView* eye)>;

/// Everything the headset reported for one frame, in the engine's space.
struct XrFrameInput {
    /// When the frame being prepared will reach the eyes, in seconds on the device's clock.
    double PredictedDisplayTime = 0;
    Pose Head;
    bool HeadTracked = false;
    std::array<EyeView, 2> Eyes{};
    std::array<ControllerState, 2> Controllers{};
    std::array<HandTrackingState, 2> Hands{};
    /// The interaction profile each hand is bound to ("/interaction_profiles/..."), or "" when none.
    std::array<std::string, 2> Profiles{};
};

/// The headset, or what plays it: one interface with an OpenXR back end and simulated ones (a window, or none).
/// Poses are in the floor-level tracking space. A frame runs `BeginFrame` at the input stage and `EndFrame` at
/// the draw stage; between them `Input()` holds this frame's poses and buttons. Main thread only.
class XrDevice : public Lifetime {
public:
    ~XrDevice() override;

    /// "openxr", "window" or "none".
    virtual std::string_view Kind() const = 0;
    /// Connects to the device and begins its session. False, with one logged reason, when nothing answers.
    virtual bool Start() = 0;
    /// Asks the session to end in order; `WantsQuit` turns true once it has.
    virtual void RequestExit() = 0;
    /// Reads events, waits for the device's frame when it paces frames, and reads poses and input.
    virtual void BeginFrame() = 0;
    /// Draws and hands the frame to the device. Every begun frame must be ended, drawn or not.
    virtual void EndFrame(const EyeDrawer& draw) = 0;
    virtual void SendHaptic(XrHand hand, HapticImpulse impulse) = 0;
    /// True when `BeginFrame` waits for the display, so the loop must not sleep as well.
    virtual bool PacesFrames() const { return false; }
    /// The GL context that the device draws with (empty for a device that draws nothing).
    virtual GpuHandles Gpu() const { return {}; }

    XrSessionState State() const { return _state; }
    bool Focused() const { return _state == XrSessionState::Focused; }
    /// The session has ended or the window was closed: the application should quit.
    bool WantsQuit() const { return _wantsQuit; }

    const XrFrameInput& Input() const { return _input; }
    /// The frame before this one, for edges.
    const XrFrameInput& PreviousInput() const { return _previous; }
    const ControllerState& Controller(XrHand hand) const { return _input.Controllers[static_cast<int>(hand)]; }
    bool WentDown(XrHand hand, XrButton button) const;
    bool WentUp(XrHand hand, XrButton button) const;

    Event<XrSessionState> OnStateChanged;
    /// False when another application or the system takes the input; true when it is back.
    Event<bool> OnFocusChanged;
    /// False when the user takes the headset off (nothing is shown any more); true when it is worn again.
    Event<bool> OnPresenceChanged;
    /// The tracking origin moved, as after a recentre: poses jump.
    Event<> OnTrackingOriginChanged;

    /// The device of the running engine, or null.
    static XrDevice* Current();
    void MakeCurrent();

protected:
    void SetState(XrSessionState state);
    /// Stores this frame's input; the last frame's becomes `PreviousInput`.
    void CommitInput(XrFrameInput input);
    void RaiseTrackingOriginChanged();
    void SetWantsQuit() { _wantsQuit = true; }

private:
    XrSessionState _state = XrSessionState::Idle;
    bool _focused = false;
    bool _present = false;
    bool _wantsQuit = false;
    XrFrameInput _input;
    XrFrameInput _previous;
};

} // namespace engine
