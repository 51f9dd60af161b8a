/*
 * Resolves binding paths against the controller state of a frame. `ReadPath` strips an optional
 * profile and the hand from a path and passes the rest to `ReadControl`, which turns a button,
 * touch or axis into a `Reading`. Value reads take the strongest of an action's bindings, while
 * the press queries ask whether one of them is pressed. Edges come from comparing the device's
 * current and previous input, so an action keeps no history of its own.
 */
#include "Xr/InputAction.h"

#include "Core/Log.h"
#include "Xr/XrDevice.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

namespace engine {

namespace {

constexpr float PressThreshold = 0.5F;
constexpr std::string_view ProfilePrefix = "/interaction_profiles/";
constexpr std::string_view LeftHandPath = "/user/hand/left/input/";
constexpr std::string_view RightHandPath = "/user/hand/right/input/";

using Reading = InputAction::Reading;

Reading Digital(bool pressed)
{
    return {glm::vec2(pressed ? 1.0F : 0.0F, 0), pressed};
}

Reading Analogue(float value)
{
    // Only the positive side presses: a stick axis at -0.9 keeps its value but is not pressed.
    return {glm::vec2(value, 0), value >= PressThreshold};
}

Reading Stick(glm::vec2 axes)
{
    // The distance from the centre counts, in whichever direction: (0.4, 0.4) has length 0.57 and
    // is pressed, though neither axis reaches the threshold.
    return {axes, glm::length(axes) >= PressThreshold};
}

// The face buttons keep their labels per hand: A and B on the right, X and Y on the left.
std::optional<XrButton> FaceButton(std::string_view name, XrHand hand)
{
    const bool right = hand == XrHand::Right;
    // A label from the other hand matches nothing, so "x/click" on the right hand reads zero.
    if (name == (right ? "a" : "x"))
        return XrButton::Primary;
    if (name == (right ? "b" : "y"))
        return XrButton::Secondary;
    return std::nullopt;
}

std::optional<XrTouch> FaceTouch(std::string_view name, XrHand hand)
{
    const bool right = hand == XrHand::Right;
    if (name == (right ? "a" : "x"))
        return XrTouch::Primary;
    if (name == (right ? "b" : "y"))
        return XrTouch::Secondary;
    return std::nullopt;
}

Reading ReadControl(std::string_view control, XrHand hand, const ControllerState& state)
{
    if (control == "thumbstick")
        return Stick(state.Thumbstick);
    if (control == "thumbstick/x")
        return Analogue(state.Thumbstick.x);
    if (control == "thumbstick/y")
        return Analogue(state.Thumbstick.y);
    if (control == "thumbstick/click")
        return Digital(state.Pressed(XrButton::ThumbstickClick));
    if (control == "thumbstick/touch")
        return Digital(state.Touched(XrTouch::Thumbstick));
    if (control == "trigger/value")
        return Analogue(state.TriggerValue);
    if (control == "trigger/click" || control == "select/click")
        return Digital(state.Pressed(XrButton::Trigger));
    if (control == "trigger/touch")
        return Digital(state.Touched(XrTouch::Trigger));
    if (control == "squeeze/value")
        return Analogue(state.GripValue);
    if (control == "squeeze/click")
        return Digital(state.Pressed(XrButton::Grip));
    if (control == "menu/click")
        return Digital(state.Pressed(XrButton::Menu));

    // What remains is a face button and its feature: "a/click" splits into "a" and "click".
    const auto slash = control.find('/');
    if (slash == std::string_view::npos)
        return {};
    const std::string_view button = control.substr(0, slash);
    const std::string_view feature = control.substr(slash + 1);
    if (feature == "click")
        if (const auto face = FaceButton(button, hand))
            return Digital(state.Pressed(*face));
    if (feature == "touch")
        if (const auto touch = FaceTouch(button, hand))
            return Digital(state.Touched(*touch));
    return {};
}

float Strength(const Reading& reading)
{
    // The sum of both axes, not the length: a stick at (0.6, 0.6) has strength 1.2 and beats a
    // full trigger at 1.
    return std::fabs(reading.Axes.x) + std::fabs(reading.Axes.y);
}

} // namespace

InputAction::InputAction(std::string name, Type type, std::vector<std::string> bindings)
    : _name(std::move(name))
    , _type(type)
    , _bindings(std::move(bindings))
{
}

Reading InputAction::ReadPath(const std::string& path, const XrFrameInput& frame)
{
    std::string_view rest = path;
    std::string_view profile;
    if (rest.starts_with(ProfilePrefix)) {
        // The profile ends where "/user/" begins. With
        // "/interaction_profiles/oculus/touch_controller/user/hand/right/input/a/click", `profile`
        // becomes the part up to "touch_controller" and `rest` starts at "/user/hand/right".
        const auto user = rest.find("/user/");
        if (user == std::string_view::npos)
            return {};
        profile = rest.substr(0, user);
        rest = rest.substr(user);
    }

    XrHand hand = XrHand::Left;
    if (rest.starts_with(LeftHandPath)) {
        rest.remove_prefix(LeftHandPath.size());
    } else if (rest.starts_with(RightHandPath)) {
        hand = XrHand::Right;
        rest.remove_prefix(RightHandPath.size());
    } else {
        return {};
    }

    const int side = static_cast<int>(hand);
    // Without a profile in the path, the binding reads whatever profile the hand has.
    if (!profile.empty() && frame.Profiles[side] != profile)
        return {};
    const ControllerState& state = frame.Controllers[side];
    // An inactive controller reads zero, whatever values its state still holds.
    if (!state.Active)
        return {};
    return ReadControl(rest, hand, state);
}

Reading InputAction::Strongest(const XrFrameInput& frame) const
{
    Reading best;
    for (const auto& binding : _bindings) {
        const Reading reading = ReadPath(binding, frame);
        // A pressed reading also replaces a stronger one that is not pressed: a trigger at 0.5
        // takes over from a stick axis at -0.9. With equal strength and press state the earlier
        // binding stays.
        if (Strength(reading) > Strength(best) || (reading.Pressed && !best.Pressed))
            best = reading;
    }
    return best;
}

bool InputAction::PressedIn(const XrFrameInput& frame) const
{
    for (const auto& binding : _bindings)
        if (ReadPath(binding, frame).Pressed)
            return true;
    return false;
}

float InputAction::ReadValue() const
{
    const XrDevice* device = XrDevice::Current();
    if (!_enabled || !device)
        return 0;
    return Strongest(device->Input()).Axes.x;
}

glm::vec2 InputAction::ReadVector2() const
{
    const XrDevice* device = XrDevice::Current();
    if (!_enabled || !device)
        return glm::vec2(0);
    return Strongest(device->Input()).Axes;
}

bool InputAction::IsPressed() const
{
    const XrDevice* device = XrDevice::Current();
    return _enabled && device && PressedIn(device->Input());
}

bool InputAction::WasPressedThisFrame() const
{
    const XrDevice* device = XrDevice::Current();
    // The bindings count as one button: while one is held, pressing a second gives no new edge.
    // Both frames are read at the time of the call, so enabling an action while its button is
    // already held does not report a press either.
    return _enabled && device && PressedIn(device->Input()) && !PressedIn(device->PreviousInput());
}

bool InputAction::WasReleasedThisFrame() const
{
    const XrDevice* device = XrDevice::Current();
    // Reports once the last pressed binding has let go, not when the first of several does.
    return _enabled && device && !PressedIn(device->Input()) && PressedIn(device->PreviousInput());
}

} // namespace engine
