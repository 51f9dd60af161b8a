/*
 * Turns the aim and buttons of the right controller, and the left grip, into mouse operations for
 * the host PC, one pass per frame. `OnUpdate` runs the gates, casts the aim, poses the visuals and
 * then sends moves, buttons and wheel steps, so the sending code runs with a valid aim on the
 * screen. `_armed` decides whether input goes out, while the held flags, `_sentDown` and
 * `_lastOpUV` remember what was pressed and what the host was last told. Each operation leaves
 * through `SendOp`. `OnCreated` has to run before the other callbacks, which use the actions
 * without a null check.
 */
#include "InRoom/HostLink/HostInputClient.h"

#include "Auth/TokenStore.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "Home/Rig/Locomotion.h"
#include "Home/Rig/PlayerRig.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/HostLink/HostCursorReticle.h"
#include "InRoom/HostLink/HostSystemKeyboard.h"
#include "InRoom/Popups/PopupController.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/QuamelChannel.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Render/Material.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Xr/InputAction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace quamel {

namespace {

// Frames from one search for the pointer pose to the next; a search at frame 100 that finds
// nothing is repeated at frame 160.
constexpr std::int64_t PointerPoseSearchFrames = 60;

std::unique_ptr<engine::InputAction> Action(const char* name, engine::InputAction::Type type, const char* binding)
{
    return std::make_unique<engine::InputAction>(name, type, std::vector<std::string>{binding});
}

// A missing action counts as not pressed.
bool Pressed(const std::unique_ptr<engine::InputAction>& action)
{
    return action && action->IsPressed();
}

/// Equal within the rounding of single precision, so that a laser held still sends nothing.
bool SameValue(float a, float b)
{
    // The tolerance grows with the values: around 0.5 it is 5e-7. The tiny second term matters
    // when both are 0, because the strict comparison would otherwise call 0 and 0 different.
    const float scale = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) < std::max(1e-6F * scale, 8 * std::numeric_limits<float>::denorm_min());
}

} // namespace

HostInputClient::HostInputClient() = default;

HostInputClient::~HostInputClient() = default;

void HostInputClient::OnCreated()
{
    using Type = engine::InputAction::Type;
    _rightTrigger = Action("HostRightTrigger", Type::Button, "/user/hand/right/input/trigger/value");
    _rightGrip = Action("HostRightGrip", Type::Button, "/user/hand/right/input/squeeze/value");
    _leftGrip = Action("HostLeftGrip", Type::Button, "/user/hand/left/input/squeeze/value");
    _rightStick = Action("HostRightStick", Type::Vector2, "/user/hand/right/input/thumbstick");
    _buttonA = Action("HostA", Type::Button, "/user/hand/right/input/a/click");
    _buttonB = Action("HostB", Type::Button, "/user/hand/right/input/b/click");
    BuildVisuals();
}

void HostInputClient::OnEnabled()
{
    for (auto* action : {&_rightTrigger, &_rightGrip, &_leftGrip, &_rightStick, &_buttonA, &_buttonB})
        (*action)->Enable();
}

void HostInputClient::OnDisabled()
{
    for (auto* action : {&_rightTrigger, &_rightGrip, &_leftGrip, &_rightStick, &_buttonA, &_buttonB})
        (*action)->Disable();
    // Switched off mid-press, the host would never hear the release.
    ReleaseHeldButtons();
}

void HostInputClient::OnDestroyed()
{
    for (engine::Object* part : {_laserGo.Get(), _cursorDot.Get(), _hint.Get()})
        if (part)
            engine::Destroy(part);
    _cursorArrowTex.reset();
}

bool HostInputClient::IsLocalUserHost() const
{
    // Asked afresh on each call and not cached, so a change of host takes effect at the next
    // frame's gate.
    return RoomStateSync::IsLocalHost(RoomState, TokenStore.get());
}

void HostInputClient::OnUpdate()
{
    // The keyboard's buttons answer whatever the laser does, so that B closes a keyboard that hides the laser.
    if (_buttonA->WasPressedThisFrame())
        OnButtonA();
    if (_buttonB->WasPressedThisFrame())
        OnButtonB();

    // A gate that fails has already hidden the visuals and disarmed, so there is nothing left to
    // undo here.
    if (!PassesGates())
        return;
    const engine::Transform& pose = _rightPointerPose->Transform;
    const glm::vec3 origin = pose.Position();
    const glm::vec3 direction = pose.Forward();
    const Aim aim = CastAim(origin, direction);
    const bool onScreen = aim.Surface != nullptr;
    const glm::vec3 eye = CameraTransform ? CameraTransform->Transform.Position() : origin;
    // Off the screen the centre is just a filler: the sending code below is not reached, and a
    // miss is logged without it.
    const glm::vec2 aimedUV = onScreen ? ScreenAimToCursorUV(aim.Surface, aim.Point, eye) : glm::vec2(0.5F);
    LogAim(aim, origin, direction, aimedUV);

    if (HostCursorReticle* reticle = Reticle.Get()) {
        reticle->SetVisible(onScreen);
        // A hit found through the bounds fallback has no normal, so the reticle then faces back
        // along the ray.
        if (onScreen)
            reticle->SetWorldPosition(aim.Point, aim.HasNormal ? aim.Normal : -direction);
    }
    if (onScreen)
        _offScreenSince = -1;
    else
        TrackOffScreen();

    if (onScreen) {
        PoseLaserCylinder(origin, aim.Point);
        if (_laserGo)
            _laserGo->SetActive(true);
        if (_laserMat) {
            // Opacity shows who has control: 0.55 when armed, 0.28 when a click is still needed.
            const glm::vec4 colour = _armed ? LaserHoverColor : LaserIdleColor;
            _laserMat->SetColor("_Color", colour);
            _laserMat->SetColor("_BaseColor", colour);
        }
    } else if (_laserGo) {
        _laserGo->SetActive(false);
    }
    ShowCursorAndHint(aim, eye, aimedUV);
    // On the screen the right stick is the wheel, so walking is held back there even before
    // control is taken.
    SetWalkSuppress(onScreen);
    if (!onScreen)
        return;

    // Tested before the move below, so the frame that crosses the threshold can already send one.
    // From (0.500, 0.500) to (0.509, 0.509) is about 0.0127, which is over 0.012 and makes the
    // press a drag.
    if (_clickStabilizing) {
        const float dist = glm::distance(_clickStartUV, aimedUV);
        if (dist > DragThresholdUV) {
            _clickStabilizing = false;
            engine::Log::Info("[HostInputClient] drag threshold crossed (dist={:.4f}) — leaving stabilization, "
                              "resuming moves",
                              dist);
        }
    }
    const double now = engine::Time::Unscaled();
    // At 90 frames a second, 11.1 ms after a move is too soon and 22.2 ms is not, so a move goes
    // out every second frame. The slot is used up even when `SendMove` finds the point unchanged.
    if (_armed && !_clickStabilizing && now >= _nextMoveAt) {
        SendMove(aimedUV);
        _nextMoveAt = now + MouseMoveSendIntervalSeconds;
    }
    // Arming comes before the buttons are handled, so the press that takes control is also sent as
    // the first click. `_triggerHeld` keeps a trigger that was already down when the laser slid
    // onto the screen from arming.
    if (Pressed(_rightTrigger) && !_armed && !_triggerHeld)
        Arm();
    UpdateButton(_triggerHeld, _rightTrigger.get(), 0, aimedUV, _armed);
    UpdateButton(_gripHeld, _rightGrip.get(), 1, aimedUV, _armed);
    UpdateButton(_leftGripHeld, _leftGrip.get(), 2, aimedUV, _armed);
    UpdateWheel(_armed);
}

// Checks host, overlay, channel and pose in that order and stops at the first failure, hiding the
// visuals and disarming on the way out. The order spares the search for the pose while input could
// not be sent anyway.
bool HostInputClient::PassesGates()
{
    if (!IsLocalUserHost()) {
        HideAndRelease();
        Disarm("not local host");
        if (LogDiagnosticDue()) {
            // The shared pointer keeps the state alive until the log line has read `host_id` from
            // it.
            const std::shared_ptr<const quamel::RoomState> state = RoomState ? RoomState->Current() : nullptr;
            engine::Log::Info("[HostInputClient:diag] not local-host (myId={} hostId={}) — laser hidden, no input.",
                              TokenStore ? TokenStore->UserID() : "<null>", state ? state->host_id : "<null>");
        }
        return false;
    }
    bool keyboardOpen = false;
    if (OverlayOpen(keyboardOpen)) {
        HideAndRelease();
        Disarm(keyboardOpen ? "keyboard opened" : "menu opened");
        return false;
    }
    const QuamelChannel* channel = Channel.Get();
    if (!channel || !channel->IsOpen()) {
        HideAndRelease();
        Disarm("DC closed");
        if (LogDiagnosticDue())
            engine::Log::Info("[HostInputClient:diag] DC not open (channel={}) — laser hidden.",
                              channel ? "False" : "null");
        return false;
    }
    EnsureRightPointerPoseCached();
    if (!_rightPointerPose) {
        HideAndRelease();
        Disarm("no controller pose");
        if (LogDiagnosticDue())
            engine::Log::Info("[HostInputClient:diag] ControllerPointerPose not found yet — laser hidden.");
        return false;
    }
    return true;
}

bool HostInputClient::OverlayOpen(bool& keyboardOpen)
{
    if (!_kbd)
        _kbd = Object().World().FindFirst<HostSystemKeyboard>();
    // The caller uses this flag to tell a keyboard from a popup in the disarm reason; both block
    // the laser alike.
    keyboardOpen = _kbd && _kbd->IsOpen();
    if (keyboardOpen)
        return true;
    const PopupController* popups = PopupController::Instance();
    return popups && popups->TopMostVisible();
}

void HostInputClient::EnsureRightPointerPoseCached()
{
    if (_rightPointerPose)
        return;
    const std::int64_t frame = engine::Time::FrameCount();
    if (frame - _rightPointerPoseLastSearchFrame < PointerPoseSearchFrames)
        return;
    _rightPointerPoseLastSearchFrame = frame;
    if (engine::Object* pose = PlayerRig::FindPointerPose(Object().World(), engine::XrHand::Right)) {
        _rightPointerPose = pose;
        engine::Log::Info("[HostInputClient] bound to live ControllerPointerPose at {}", pose->Path());
    }
}

// Runs on frames whose ray misses the screen. A fresh press disarms at once, whereas a drag that
// merely strays out has 0.35 s to come back: leaving at 10.00 s, it loses control on the first
// frame after 10.35 s. A disarm clears `_sentDown`, so the trigger's release below is not sent a
// second time.
void HostInputClient::TrackOffScreen()
{
    const double now = engine::Time::Unscaled();
    if (_offScreenSince < 0)
        _offScreenSince = now;
    const bool pressed = Pressed(_rightTrigger);
    if (_armed && pressed && !_triggerHeld)
        Disarm("clicked off screen");
    else if (_armed && now - _offScreenSince > DisarmOffScreenSeconds)
        Disarm("laser left screen");
    // A trigger let go off the screen is let go on the host too, where the cursor last was.
    if (!pressed && _triggerHeld && _sentDown[0])
        SendRelease(0);
    // Has to come last, since the tests above compare with the previous frame. It also lets
    // `OnUpdate` tell an old press from a new one when the laser returns.
    _triggerHeld = pressed;
}

void HostInputClient::SendMove(glm::vec2 uv)
{
    // Both stored values start at -1, outside the 0 to 1 range of screen coordinates, so the first
    // move is not mistaken for a repeat.
    if (SameValue(uv.x, _lastSentU) && SameValue(uv.y, _lastSentV))
        return;
    SendOp(MoveOp(uv.x, uv.y));
    _lastSentU = uv.x;
    _lastSentV = uv.y;
    _lastOpUV = uv;
    ++_moveSendCount;
}

void HostInputClient::UpdateButton(bool& held, engine::InputAction* action, int button, glm::vec2 uv, bool armed)
{
    if (!action)
        return;
    const bool pressed = action->IsPressed();
    // Without control the state is merely followed, so a grip already held when control is taken
    // does not count as a new press.
    if (!armed) {
        held = pressed;
        return;
    }
    // One start point serves the three buttons: a later press replaces it and begins stabilization
    // again.
    if (pressed && !held) {
        _clickStartUV = uv;
        _clickStabilizing = true;
        engine::Log::Info("[HostInputClient:click] btn={} DOWN — sending DC op=b action=d uv=({:.4f},{:.4f}); enter "
                          "click-stabilization",
                          button, uv.x, uv.y);
        SendOp(ButtonOp(button, true, uv.x, uv.y));
        _lastOpUV = uv;
        _sentDown[static_cast<std::size_t>(button)] = true;
        held = true;
    } else if (!pressed && held) {
        // A press at (0.500, 0.400) let go at (0.505, 0.403) has moved about 0.006, below the
        // threshold, so the release goes to (0.500, 0.400) as well.
        const glm::vec2 at = _clickStabilizing ? _clickStartUV : uv;
        engine::Log::Info("[HostInputClient:click] btn={} UP — sending DC op=b action=u uv=({:.4f},{:.4f}) "
                          "(stabilizing={})",
                          button, at.x, at.y, _clickStabilizing ? "True" : "False");
        SendOp(ButtonOp(button, false, at.x, at.y));
        _lastOpUV = at;
        _sentDown[static_cast<std::size_t>(button)] = false;
        held = false;
        // `held` refers to one of these three flags and must be cleared first. Stabilization lasts
        // until the last button is up.
        if (!_triggerHeld && !_gripHeld && !_leftGripHeld)
            _clickStabilizing = false;
    }
}

void HostInputClient::UpdateWheel(bool armed)
{
    const glm::vec2 stick = _rightStick ? _rightStick->ReadVector2() : glm::vec2(0);
    // A step needs a push deeper than in the previous reading: 0.5, 0.7, 0.9, 0.9, 0.8 gives two
    // steps, at 0.7 and at the first 0.9.
    if (armed && std::fabs(stick.y) > WheelThreshold && std::fabs(stick.y) > std::fabs(_lastStick.y))
        SendOp(WheelOp(stick.y > 0 ? WheelStep : -WheelStep));
    _lastStick = stick;
}

void HostInputClient::Arm()
{
    _armed = true;
    engine::Log::Info("[HostInputClient:focus] ARMED — host clicked on screen; mouse control active");
}

void HostInputClient::DebugArm()
{
    Arm();
}

void HostInputClient::DebugDisarm(std::string_view reason)
{
    Disarm(reason.empty() ? "debug" : reason);
}

// Does nothing more than reset the off-screen clock when not armed, so the gates can call it every
// frame without repeating the log line. The held flags stay as they are, so a trigger still down
// from before is not taken for a new click.
void HostInputClient::Disarm(std::string_view reason)
{
    _offScreenSince = -1;
    if (!_armed)
        return;
    _armed = false;
    _clickStabilizing = false;
    ReleaseHeldButtons();
    engine::Log::Info("[HostInputClient:focus] DISARMED ({}) — mouse control released; click the screen again to "
                      "re-arm",
                      reason);
}

void HostInputClient::ReleaseHeldButtons()
{
    for (int button = 0; button < ButtonCount; ++button)
        if (_sentDown[static_cast<std::size_t>(button)])
            SendRelease(button);
}

void HostInputClient::SendRelease(int button)
{
    // Cleared before sending, so another call to `ReleaseHeldButtons` does not repeat the release.
    _sentDown[static_cast<std::size_t>(button)] = false;
    engine::Log::Info("[HostInputClient:click] btn={} UP — released on the host at the last sent position "
                      "uv=({:.4f},{:.4f})",
                      button, _lastOpUV.x, _lastOpUV.y);
    SendOp(ButtonOp(button, false, _lastOpUV.x, _lastOpUV.y));
}

// What is released here is walking; the mouse buttons are let go by `Disarm`, which each caller
// runs next.
void HostInputClient::HideAndRelease()
{
    HideLaser();
    if (HostCursorReticle* reticle = Reticle.Get())
        reticle->SetVisible(false);
    SetWalkSuppress(false);
}

void HostInputClient::SetWalkSuppress(bool suppress)
{
    if (!_locomotion)
        _locomotion = Object().World().FindFirst<quamel::Locomotion>();
    if (quamel::Locomotion* locomotion = _locomotion.Get())
        locomotion->ScrollModeSuppressWalk = suppress;
}

// Needs neither control nor an aim, because the gates disarm the mouse while the keyboard is open.
void HostInputClient::SendKey(int vk, bool down, int mods)
{
    if (!IsLocalUserHost())
        return;
    SendOp(KeyOp(vk, down, mods));
}

void HostInputClient::SendOp(const std::string& text)
{
    const QuamelChannel* channel = Channel.Get();
    if (!channel || !channel->IsOpen())
        return;
    // The limit itself is refused, so the longest text that goes out is 65535 bytes.
    if (text.size() >= MaxPayloadBytes) {
        engine::Log::Warning("[HostInputClient] payload too large: {}", text.size());
        return;
    }
    channel->Send(PacketFrame::Write(KindHostInput, text), true);
}

// One throttle is shared by the gate messages and `LogAim`. A true answer uses up the slot, so ask
// only when a line will be written. Once a frame is stamped, the next line waits 600 frames, about
// 6.7 s at 90 frames a second.
bool HostInputClient::LogDiagnosticDue()
{
    if (!_logBootSnapshotDone) {
        _logBootSnapshotDone = true;
        return true;
    }
    const std::int64_t frame = engine::Time::FrameCount();
    if (frame - _lastLoggedDiagFrame < DiagnosticThrottleFrames)
        return false;
    _lastLoggedDiagFrame = frame;
    return true;
}

// Raised ahead of the gates, so subscribers hear it whether or not the local user is the host.
void HostInputClient::OnButtonA()
{
    OnSummonKeyboard.Raise();
}

void HostInputClient::OnButtonB()
{
    OnDismissKeyboard.Raise();
}

} // namespace quamel
