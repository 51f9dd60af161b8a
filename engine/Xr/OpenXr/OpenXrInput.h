#pragma once

#include "Xr/OpenXr/OpenXrHandles.h"
#include "Xr/XrDevice.h"

#include <array>
#include <cstdint>
#include <string>

namespace engine::openxr {

/// The controllers and hands through OpenXR actions: one action set that covers every control of both hands,
/// with suggested bindings for the Touch controller and the Khronos simple controller, attached to the session
/// once. The engine's `InputAction`s then read the state it fills in, by binding path.
class OpenXrInput {
public:
    OpenXrInput() = default;
    ~OpenXrInput();
    OpenXrInput(const OpenXrInput&) = delete;
    OpenXrInput& operator=(const OpenXrInput&) = delete;

    /// Creates the actions, suggests the bindings and attaches the set; hand trackers when `handTracking`.
    void Create(XrInstance instance, XrSession session, bool handTracking);
    void Destroy();

    /// Syncs the actions and reads both controllers (and hands) at `time` into `frame`, in the engine's space.
    void Read(XrSpace baseSpace, std::int64_t time, bool focused, XrFrameInput& frame);
    /// Reads which interaction profile each hand is bound to, after the runtime says it changed.
    void ReadProfiles();
    void Vibrate(XrHand hand, HapticImpulse impulse);

private:
    enum Kind : int {
        GripPose,
        AimPose,
        TriggerValue,
        TriggerTouch,
        SqueezeValue,
        Thumbstick,
        ThumbstickClick,
        ThumbstickTouch,
        PrimaryClick,
        PrimaryTouch,
        SecondaryClick,
        SecondaryTouch,
        SelectClick,
        MenuClick,
        Haptic,
        KindCount,
    };

    void CreateActions();
    void SuggestBindings();
    void ReadController(int side, XrSpace baseSpace, std::int64_t time, ControllerState& state);
    void ReadHand(int side, XrSpace baseSpace, std::int64_t time, HandTrackingState& state);
    bool ReadBool(Kind kind, int side);
    float ReadFloat(Kind kind, int side);
    std::uint64_t Path(const char* text);

    XrInstance _instance = nullptr;
    XrSession _session = nullptr;
    XrActionSet _set = nullptr;
    std::array<XrAction, KindCount> _actions{};
    std::array<std::uint64_t, 2> _handPaths{};
    std::array<XrSpace, 2> _gripSpaces{};
    std::array<XrSpace, 2> _aimSpaces{};
    std::array<XrHandTrackerEXT, 2> _handTrackers{};
    std::array<std::string, 2> _profiles;
    void (*_locateHandJoints)() = nullptr;
    void (*_destroyHandTracker)() = nullptr;
};

} // namespace engine::openxr
