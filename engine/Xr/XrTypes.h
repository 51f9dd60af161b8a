#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>

namespace engine {

/// A place and a facing in the engine's left-handed space (tracking space: metres from the floor-level origin).
struct Pose {
    glm::vec3 Position{0};
    glm::quat Rotation{1, 0, 0, 0};
};

enum class XrHand { Left = 0, Right = 1 };

/// The session's place in the headset's life cycle. The application draws while `Synchronized` or later, shows
/// while `Visible` or later and takes input only while `Focused`. `Exiting` asks the application to quit.
enum class XrSessionState { Idle, Ready, Synchronized, Visible, Focused, Stopping, Lost, Exiting };

std::string_view SessionStateName(XrSessionState state);

/// A controller's digital inputs, one bit each.
enum class XrButton : std::uint32_t {
    Trigger = 1U << 0,
    Grip = 1U << 1,
    Primary = 1U << 2,
    Secondary = 1U << 3,
    ThumbstickClick = 1U << 4,
    Menu = 1U << 5,
};

/// What the thumb or the index finger rests on without pressing.
enum class XrTouch : std::uint32_t {
    Trigger = 1U << 0,
    Thumbstick = 1U << 1,
    Primary = 1U << 2,
    Secondary = 1U << 3,
};

/// One controller as the runtime sees it this frame. Poses are in tracking space; a pose whose tracked flag is
/// false holds its last known value (or the origin) and must not be shown as a hand.
struct ControllerState {
    /// The runtime reports the controller at all (it is on and bound to an interaction profile).
    bool Active = false;
    Pose Grip;
    bool GripTracked = false;
    /// The pointing ray: +z of this pose is the ray's direction.
    Pose Aim;
    bool AimTracked = false;
    std::uint32_t Buttons = 0;
    std::uint32_t Touches = 0;
    glm::vec2 Thumbstick{0};
    float TriggerValue = 0;
    float GripValue = 0;

    bool Pressed(XrButton button) const { return (Buttons & static_cast<std::uint32_t>(button)) != 0; }
    bool Touched(XrTouch touch) const { return (Touches & static_cast<std::uint32_t>(touch)) != 0; }
};

/// The 26 joints of a tracked hand, in the order of the runtime's hand-tracking extension (palm, wrist, then
/// thumb to little finger, each from metacarpal to tip).
inline constexpr int HandJointCount = 26;

struct HandTrackingState {
    /// False when the runtime offers no hand tracking, or the hand is not seen this frame.
    bool Tracked = false;
    std::array<Pose, HandJointCount> Joints{};
    std::array<float, HandJointCount> Radii{};
};

/// One vibration of a controller. A frequency of 0 lets the runtime choose.
struct HapticImpulse {
    float Amplitude = 0;
    float DurationSeconds = 0;
    float FrequencyHz = 0;
};

} // namespace engine
