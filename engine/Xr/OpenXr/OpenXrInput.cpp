/*
 * Turns controllers and tracked hands into the engine's frame input and sends vibration the other
 * way. Create builds one action set with an action per kind, suggests bindings for two controller
 * profiles, attaches the set and makes the pose spaces and optional hand trackers. Read then syncs
 * the actions once a frame and fills in both sides, with hand 0 the left and 1 the right
 * throughout. Profile names are cached by ReadProfiles and merely copied by Read. Destroy must run
 * before the session is destroyed, since the spaces and trackers are its children.
 */
#include "Xr/OpenXr/OpenXrInput.h"

#include "Core/Log.h"
#include "Xr/OpenXr/OpenXrSpace.h"

#include <cmath>
#include <cstring>
#include <openxr/openxr.h>
#include <vector>

// OpenXR's structures are filled as {XR_TYPE_...}: the type first and every other field zero.
#pragma clang diagnostic ignored "-Wmissing-field-initializers"

namespace engine::openxr {

namespace {

// The index is the side number used for every per-hand array here.
constexpr const char* HandPaths[2] = {"/user/hand/left", "/user/hand/right"};
constexpr const char* TouchProfile = "/interaction_profiles/oculus/touch_controller";
constexpr const char* SimpleProfile = "/interaction_profiles/khr/simple_controller";
// Analogue values count as pressed from here on, inclusive: a trigger at 0.5 sets its button bit,
// one at 0.49 does not.
constexpr float PressedFrom = 0.5F;
constexpr double MicrosecondsPerSecond = 1e6;
constexpr XrDuration NanosecondsPerMicrosecond = 1000;

// Name is the identifier given to the runtime, which accepts only lower-case letters, digits and a
// few signs such as the underscore; Localized is the text a runtime may show to the user.
struct ActionSpec {
    const char* Name;
    const char* Localized;
    XrActionType Type;
};

// In the order of OpenXrInput::Kind.
constexpr ActionSpec Specs[] = {
    {"grip_pose", "Grip pose", XR_ACTION_TYPE_POSE_INPUT},
    {"aim_pose", "Aim pose", XR_ACTION_TYPE_POSE_INPUT},
    {"trigger_value", "Trigger", XR_ACTION_TYPE_FLOAT_INPUT},
    {"trigger_touch", "Trigger touch", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"squeeze_value", "Grip", XR_ACTION_TYPE_FLOAT_INPUT},
    {"thumbstick", "Thumbstick", XR_ACTION_TYPE_VECTOR2F_INPUT},
    {"thumbstick_click", "Thumbstick click", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"thumbstick_touch", "Thumbstick touch", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"primary_click", "Primary button", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"primary_touch", "Primary button touch", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"secondary_click", "Secondary button", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"secondary_touch", "Secondary button touch", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"select_click", "Select", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"menu_click", "Menu", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"haptic", "Vibration", XR_ACTION_TYPE_VIBRATION_OUTPUT},
};
// Catches a missing or extra row but not a swapped one. CreateActions looks rows up by kind, so a
// row out of place would create an action of the wrong type, and the runtime would refuse to read
// it.
static_assert(std::size(Specs) == 15);

// Kind indexes both Specs and _actions; Path is the full input or output path, hand included.
struct Binding {
    int Kind;
    const char* Path;
};

// An all-zero quaternion is not a rotation and the runtime rejects it, so w has to be 1.
XrPosef Identity()
{
    XrPosef pose{};
    pose.orientation.w = 1;
    return pose;
}

// Takes the handle by reference and nulls it, so that a second call does nothing.
void SafeDestroy(XrSpace& space)
{
    if (space != XR_NULL_HANDLE)
        xrDestroySpace(space);
    space = XR_NULL_HANDLE;
}

} // namespace

OpenXrInput::~OpenXrInput()
{
    Destroy();
}

// Paths are numbers valid for this instance alone, so _instance must be set first. A malformed
// string throws CallFailed.
std::uint64_t OpenXrInput::Path(const char* text)
{
    XrPath path = XR_NULL_PATH;
    Check(_instance, xrStringToPath(_instance, text, &path), "xrStringToPath");
    return path;
}

// The order is fixed by the runtime: hand paths first, as the actions are created with them, then
// actions, then bindings, then the attach. Once attached, the set can take no more actions or
// suggestions. Pass `handTracking` as true only if the instance was created with the hand tracking
// extension enabled; otherwise the function lookup fails and throws.
void OpenXrInput::Create(XrInstance instance, XrSession session, bool handTracking)
{
    _instance = instance;
    _session = session;
    for (int side = 0; side < 2; ++side)
        _handPaths[side] = Path(HandPaths[side]);

    CreateActions();
    SuggestBindings();

    XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
    attach.countActionSets = 1;
    attach.actionSets = &_set;
    Check(_instance, xrAttachSessionActionSets(_session, &attach), "xrAttachSessionActionSets");

    for (int side = 0; side < 2; ++side) {
        // One action serves both hands, and the subaction path narrows each space to one of them.
        // Without it the left and right spaces could not be told apart.
        XrActionSpaceCreateInfo spaceInfo{XR_TYPE_ACTION_SPACE_CREATE_INFO};
        spaceInfo.subactionPath = _handPaths[side];
        spaceInfo.poseInActionSpace = Identity();
        spaceInfo.action = _actions[GripPose];
        Check(_instance, xrCreateActionSpace(_session, &spaceInfo, &_gripSpaces[side]), "xrCreateActionSpace");
        spaceInfo.action = _actions[AimPose];
        Check(_instance, xrCreateActionSpace(_session, &spaceInfo, &_aimSpaces[side]), "xrCreateActionSpace");
    }

    if (!handTracking)
        return;
    // Extension functions are not exported by the loader and must be looked up for the instance.
    // The create function is needed just here; the other two are kept for ReadHand and Destroy.
    PFN_xrCreateHandTrackerEXT createHandTracker = nullptr;
    Check(_instance,
          xrGetInstanceProcAddr(_instance, "xrCreateHandTrackerEXT",
                                reinterpret_cast<PFN_xrVoidFunction*>(&createHandTracker)),
          "xrGetInstanceProcAddr(xrCreateHandTrackerEXT)");
    Check(_instance, xrGetInstanceProcAddr(_instance, "xrLocateHandJointsEXT", &_locateHandJoints),
          "xrGetInstanceProcAddr(xrLocateHandJointsEXT)");
    Check(_instance, xrGetInstanceProcAddr(_instance, "xrDestroyHandTrackerEXT", &_destroyHandTracker),
          "xrGetInstanceProcAddr(xrDestroyHandTrackerEXT)");
    for (int side = 0; side < 2; ++side) {
        XrHandTrackerCreateInfoEXT trackerInfo{XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT};
        trackerInfo.hand = side == 0 ? XR_HAND_LEFT_EXT : XR_HAND_RIGHT_EXT;
        trackerInfo.handJointSet = XR_HAND_JOINT_SET_DEFAULT_EXT;
        Check(_instance, createHandTracker(_session, &trackerInfo, &_handTrackers[side]), "xrCreateHandTrackerEXT");
    }
}

// Each action is declared for both hands, so a single action can later be read or driven per hand
// through its subaction path.
void OpenXrInput::CreateActions()
{
    XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
    // The structure starts zeroed and at most size minus one characters are copied, so the text
    // always ends in a zero, even when cut short.
    std::strncpy(setInfo.actionSetName, "controllers", XR_MAX_ACTION_SET_NAME_SIZE - 1);
    std::strncpy(setInfo.localizedActionSetName, "Controllers", XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE - 1);
    Check(_instance, xrCreateActionSet(_instance, &setInfo, &_set), "xrCreateActionSet");

    for (int kind = 0; kind < KindCount; ++kind) {
        XrActionCreateInfo actionInfo{XR_TYPE_ACTION_CREATE_INFO};
        std::strncpy(actionInfo.actionName, Specs[kind].Name, XR_MAX_ACTION_NAME_SIZE - 1);
        std::strncpy(actionInfo.localizedActionName, Specs[kind].Localized, XR_MAX_LOCALIZED_ACTION_NAME_SIZE - 1);
        actionInfo.actionType = Specs[kind].Type;
        actionInfo.countSubactionPaths = 2;
        actionInfo.subactionPaths = _handPaths.data();
        Check(_instance, xrCreateAction(_set, &actionInfo, &_actions[kind]), "xrCreateAction");
    }
}

// Suggestions are offers: the runtime picks the profile that suits the connected controller and
// may remap it. Actions a profile does not bind read as inactive, which ReadBool and ReadFloat
// turn into false and 0.
void OpenXrInput::SuggestBindings()
{
    // The left controller has X and Y where the right has A and B, so primary means X or A and
    // secondary Y or B. Menu is bound on the left only, so with this profile the right hand never
    // reports it.
    const std::vector<Binding> touch = {
        {GripPose, "/user/hand/left/input/grip/pose"},
        {GripPose, "/user/hand/right/input/grip/pose"},
        {AimPose, "/user/hand/left/input/aim/pose"},
        {AimPose, "/user/hand/right/input/aim/pose"},
        {TriggerValue, "/user/hand/left/input/trigger/value"},
        {TriggerValue, "/user/hand/right/input/trigger/value"},
        {TriggerTouch, "/user/hand/left/input/trigger/touch"},
        {TriggerTouch, "/user/hand/right/input/trigger/touch"},
        {SqueezeValue, "/user/hand/left/input/squeeze/value"},
        {SqueezeValue, "/user/hand/right/input/squeeze/value"},
        {Thumbstick, "/user/hand/left/input/thumbstick"},
        {Thumbstick, "/user/hand/right/input/thumbstick"},
        {ThumbstickClick, "/user/hand/left/input/thumbstick/click"},
        {ThumbstickClick, "/user/hand/right/input/thumbstick/click"},
        {ThumbstickTouch, "/user/hand/left/input/thumbstick/touch"},
        {ThumbstickTouch, "/user/hand/right/input/thumbstick/touch"},
        {PrimaryClick, "/user/hand/left/input/x/click"},
        {PrimaryClick, "/user/hand/right/input/a/click"},
        {PrimaryTouch, "/user/hand/left/input/x/touch"},
        {PrimaryTouch, "/user/hand/right/input/a/touch"},
        {SecondaryClick, "/user/hand/left/input/y/click"},
        {SecondaryClick, "/user/hand/right/input/b/click"},
        {SecondaryTouch, "/user/hand/left/input/y/touch"},
        {SecondaryTouch, "/user/hand/right/input/b/touch"},
        {MenuClick, "/user/hand/left/input/menu/click"},
        {Haptic, "/user/hand/left/output/haptic"},
        {Haptic, "/user/hand/right/output/haptic"},
    };
    // This controller has no analogue trigger, squeeze or stick. Its select button stands in for
    // the trigger in ReadController.
    const std::vector<Binding> simple = {
        {GripPose, "/user/hand/left/input/grip/pose"},       {GripPose, "/user/hand/right/input/grip/pose"},
        {AimPose, "/user/hand/left/input/aim/pose"},         {AimPose, "/user/hand/right/input/aim/pose"},
        {SelectClick, "/user/hand/left/input/select/click"}, {SelectClick, "/user/hand/right/input/select/click"},
        {MenuClick, "/user/hand/left/input/menu/click"},     {MenuClick, "/user/hand/right/input/menu/click"},
        {Haptic, "/user/hand/left/output/haptic"},           {Haptic, "/user/hand/right/output/haptic"},
    };

    // The bindings of a profile go in a single call, because a later suggestion for the same
    // profile replaces the earlier one instead of adding to it.
    const auto suggest = [&](const char* profile, const std::vector<Binding>& bindings) {
        std::vector<XrActionSuggestedBinding> suggested;
        suggested.reserve(bindings.size());
        for (const auto& binding : bindings)
            suggested.push_back({_actions[binding.Kind], Path(binding.Path)});
        XrInteractionProfileSuggestedBinding info{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
        info.interactionProfile = Path(profile);
        info.countSuggestedBindings = static_cast<std::uint32_t>(suggested.size());
        info.suggestedBindings = suggested.data();
        Check(_instance, xrSuggestInteractionProfileBindings(_instance, &info), "xrSuggestInteractionProfileBindings");
    };
    suggest(TouchProfile, touch);
    suggest(SimpleProfile, simple);
}

// Handles are nulled as they go, so calling this again, or after a Create that threw halfway,
// releases just what is left. The null session also makes Vibrate do nothing from here on.
void OpenXrInput::Destroy()
{
    if (_destroyHandTracker) {
        // The pointer is stored as a generic function and must be cast back to its real signature
        // before the call.
        const auto destroy = reinterpret_cast<PFN_xrDestroyHandTrackerEXT>(_destroyHandTracker);
        for (auto& tracker : _handTrackers)
            if (tracker != XR_NULL_HANDLE)
                destroy(tracker);
    }
    _handTrackers = {};
    for (int side = 0; side < 2; ++side) {
        SafeDestroy(_gripSpaces[side]);
        SafeDestroy(_aimSpaces[side]);
    }
    // Destroying the set destroys its actions too.
    if (_set != XR_NULL_HANDLE)
        xrDestroyActionSet(_set);
    _set = XR_NULL_HANDLE;
    _actions = {};
    _session = XR_NULL_HANDLE;
}

// Reports the value caught by the latest xrSyncActions, not the live one. An action with no bound
// or connected source is inactive and reads as false.
bool OpenXrInput::ReadBool(Kind kind, int side)
{
    XrActionStateGetInfo info{XR_TYPE_ACTION_STATE_GET_INFO};
    info.action = _actions[kind];
    info.subactionPath = _handPaths[side];
    XrActionStateBoolean state{XR_TYPE_ACTION_STATE_BOOLEAN};
    Check(_instance, xrGetActionStateBoolean(_session, &info, &state), "xrGetActionStateBoolean");
    return state.isActive && state.currentState;
}

// Same snapshot as ReadBool; an inactive action reads as 0, so an absent control looks like one at
// rest.
float OpenXrInput::ReadFloat(Kind kind, int side)
{
    XrActionStateGetInfo info{XR_TYPE_ACTION_STATE_GET_INFO};
    info.action = _actions[kind];
    info.subactionPath = _handPaths[side];
    XrActionStateFloat state{XR_TYPE_ACTION_STATE_FLOAT};
    Check(_instance, xrGetActionStateFloat(_session, &info, &state), "xrGetActionStateFloat");
    return state.isActive ? state.currentState : 0.0F;
}

void OpenXrInput::Read(XrSpace baseSpace, std::int64_t time, bool focused, XrFrameInput& frame)
{
    frame.Profiles = _profiles;
    if (focused) {
        // The null path activates the set for both hands. This sync must come before the reads
        // below, which otherwise return old values. If focus was lost in the meantime, the call
        // returns a success code and the actions turn inactive, so nothing throws.
        XrActiveActionSet active{_set, XR_NULL_PATH};
        XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
        sync.countActiveActionSets = 1;
        sync.activeActionSets = &active;
        Check(_instance, xrSyncActions(_session, &sync), "xrSyncActions");
    }
    for (int side = 0; side < 2; ++side) {
        // Input belongs to the focused application only; without focus the controllers read as idle.
        if (focused)
            ReadController(side, baseSpace, time, frame.Controllers[side]);
        ReadHand(side, baseSpace, time, frame.Hands[side]);
    }
}

// The grip pose decides whether the hand has a controller at all. When it is inactive, Active is
// set to false and the other fields stay as they came in.
void OpenXrInput::ReadController(int side, XrSpace baseSpace, std::int64_t time, ControllerState& state)
{
    XrActionStateGetInfo info{XR_TYPE_ACTION_STATE_GET_INFO};
    info.action = _actions[GripPose];
    info.subactionPath = _handPaths[side];
    XrActionStatePose pose{XR_TYPE_ACTION_STATE_POSE};
    Check(_instance, xrGetActionStatePose(_session, &info, &pose), "xrGetActionStatePose");
    state.Active = pose.isActive;
    if (!state.Active)
        return;

    const auto locate = [&](XrSpace space, Pose& out, bool& tracked) {
        XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
        Check(_instance, xrLocateSpace(space, baseSpace, time, &location), "xrLocateSpace");
        // These are the valid bits, not the tracked ones, so a pose the runtime merely estimates,
        // as when a controller is briefly out of sight, is accepted too. When either bit is
        // missing `out` keeps its former value.
        constexpr XrSpaceLocationFlags valid =
            XR_SPACE_LOCATION_POSITION_VALID_BIT | XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;
        tracked = (location.locationFlags & valid) == valid;
        if (tracked)
            out = FromRuntimePose(&location.pose.position.x, &location.pose.orientation.x);
    };
    locate(_gripSpaces[side], state.Grip, state.GripTracked);
    locate(_aimSpaces[side], state.Aim, state.AimTracked);

    XrActionStateVector2f stick{XR_TYPE_ACTION_STATE_VECTOR2F};
    // Reuses `info`: the subaction path still names this side, and just the action changes.
    info.action = _actions[Thumbstick];
    Check(_instance, xrGetActionStateVector2f(_session, &info, &stick), "xrGetActionStateVector2f");
    state.Thumbstick = stick.isActive ? glm::vec2(stick.currentState.x, stick.currentState.y) : glm::vec2(0);

    // Select is bound in the simple profile alone. Pressed there, it gives a trigger value of 1,
    // which passes the threshold and sets the Trigger button. With the touch profile it is
    // inactive, so the analogue value is read: 0.3 stays 0.3 and sets no button.
    const bool select = ReadBool(SelectClick, side);
    state.TriggerValue = select ? 1.0F : ReadFloat(TriggerValue, side);
    state.GripValue = ReadFloat(SqueezeValue, side);

    // Yields the flag's bit or 0, so the results can be joined with a plain or.
    const auto bit = [](bool on, auto flag) { return on ? static_cast<std::uint32_t>(flag) : 0U; };
    state.Buttons = bit(state.TriggerValue >= PressedFrom, XrButton::Trigger)
                    | bit(state.GripValue >= PressedFrom, XrButton::Grip)
                    | bit(ReadBool(PrimaryClick, side), XrButton::Primary)
                    | bit(ReadBool(SecondaryClick, side), XrButton::Secondary)
                    | bit(ReadBool(ThumbstickClick, side), XrButton::ThumbstickClick)
                    | bit(ReadBool(MenuClick, side), XrButton::Menu);
    state.Touches =
        bit(ReadBool(TriggerTouch, side), XrTouch::Trigger) | bit(ReadBool(ThumbstickTouch, side), XrTouch::Thumbstick)
        | bit(ReadBool(PrimaryTouch, side), XrTouch::Primary) | bit(ReadBool(SecondaryTouch, side), XrTouch::Secondary);
}

// Tracked is cleared first, so both early returns, for no tracker and for a hand not in view,
// report an untracked hand while leaving the joints and radii as they were.
void OpenXrInput::ReadHand(int side, XrSpace baseSpace, std::int64_t time, HandTrackingState& state)
{
    state.Tracked = false;
    if (_handTrackers[side] == XR_NULL_HANDLE)
        return;
    // The runtime wants exactly its own joint count for the default set, and writes the joints in
    // its fixed order. The loop below keeps that order, and HandJointCount must not exceed this
    // array's size.
    std::array<XrHandJointLocationEXT, XR_HAND_JOINT_COUNT_EXT> joints{};
    XrHandJointLocationsEXT locations{XR_TYPE_HAND_JOINT_LOCATIONS_EXT};
    locations.jointCount = XR_HAND_JOINT_COUNT_EXT;
    locations.jointLocations = joints.data();
    XrHandJointsLocateInfoEXT locateInfo{XR_TYPE_HAND_JOINTS_LOCATE_INFO_EXT};
    locateInfo.baseSpace = baseSpace;
    locateInfo.time = time;
    const auto locateJoints = reinterpret_cast<PFN_xrLocateHandJointsEXT>(_locateHandJoints);
    Check(_instance, locateJoints(_handTrackers[side], &locateInfo, &locations), "xrLocateHandJointsEXT");
    if (!locations.isActive)
        return;
    state.Tracked = true;
    for (int joint = 0; joint < HandJointCount; ++joint) {
        const auto& location = joints[static_cast<std::size_t>(joint)];
        state.Joints[static_cast<std::size_t>(joint)] =
            FromRuntimePose(&location.pose.position.x, &location.pose.orientation.x);
        state.Radii[static_cast<std::size_t>(joint)] = location.radius;
    }
}

// Needs the attached action set, so call it after Create. Read hands out these cached names, so a
// change of controller shows up only once this has run again.
void OpenXrInput::ReadProfiles()
{
    for (int side = 0; side < 2; ++side) {
        XrInteractionProfileState profile{XR_TYPE_INTERACTION_PROFILE_STATE};
        Check(_instance, xrGetCurrentInteractionProfile(_session, _handPaths[side], &profile),
              "xrGetCurrentInteractionProfile");
        // Cleared before the check, so a hand with no bound controller ends up with an empty name
        // rather than its last one.
        _profiles[side].clear();
        if (profile.interactionProfile == XR_NULL_PATH)
            continue;
        std::uint32_t length = 0;
        Check(_instance, xrPathToString(_instance, profile.interactionProfile, 0, &length, nullptr), "xrPathToString");
        // The length includes the closing zero. Assigning from the pointer stops at that zero and
        // keeps it out of the string.
        std::vector<char> text(length);
        Check(_instance, xrPathToString(_instance, profile.interactionProfile, length, &length, text.data()),
              "xrPathToString");
        _profiles[side].assign(text.data());
        Log::Info("[Xr] {} hand bound to {}", side == 0 ? "left" : "right", _profiles[side]);
    }
}

// Does nothing once Destroy has cleared the session. The hand's value is used as an index, so left
// must be 0 and right 1.
void OpenXrInput::Vibrate(XrHand hand, HapticImpulse impulse)
{
    if (_session == XR_NULL_HANDLE)
        return;
    XrHapticActionInfo info{XR_TYPE_HAPTIC_ACTION_INFO};
    info.action = _actions[Haptic];
    info.subactionPath = _handPaths[static_cast<int>(hand)];
    // As an example of the duration, 0.1F is really about 0.1000000015 s. Scaled straight to
    // nanoseconds that would give 100000001; rounded to 100000 microseconds first, it gives
    // 100000000.
    XrHapticVibration vibration{XR_TYPE_HAPTIC_VIBRATION};
    vibration.amplitude = impulse.Amplitude;
    // Whole microseconds: finer than any motor, and free of the float's rounding.
    vibration.duration = std::llround(impulse.DurationSeconds * MicrosecondsPerSecond) * NanosecondsPerMicrosecond;
    // Zero or a negative frequency means no preference, and the runtime then picks one that suits
    // the motor.
    vibration.frequency = impulse.FrequencyHz > 0 ? impulse.FrequencyHz : XR_FREQUENCY_UNSPECIFIED;
    Check(_instance, xrApplyHapticFeedback(_session, &info, reinterpret_cast<const XrHapticBaseHeader*>(&vibration)),
          "xrApplyHapticFeedback");
}

} // namespace engine::openxr
