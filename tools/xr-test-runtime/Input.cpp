// Actions, bindings and haptics of the test runtime. Controls read the script as it stood at the last sync.

#include "Runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace xrtest {

namespace {

// SuggestBindings stores bindings under these exact strings, and CurrentProfilePath gives them
// back as the lookup key in Read. Comparison is by whole string, so the two uses must keep the
// same spelling.
const char* const TouchProfile = "/interaction_profiles/oculus/touch_controller";
const char* const SimpleProfile = "/interaction_profiles/khr/simple_controller";

// The controls each profile has, below "/user/hand/<side>/".
const char* const TouchLeft[] = {
    "input/x/click",          "input/x/touch",       "input/y/click",       "input/y/touch",
    "input/menu/click",       "input/squeeze/value", "input/trigger/value", "input/trigger/touch",
    "input/thumbstick",       "input/thumbstick/x",  "input/thumbstick/y",  "input/thumbstick/click",
    "input/thumbstick/touch", "input/grip/pose",     "input/aim/pose",      "output/haptic"};
// The right hand has a, b and system where the left has x, y and menu; the other entries are the
// same. A binding of "input/x/click" is therefore accepted for the left hand and refused for the
// right.
const char* const TouchRight[] = {
    "input/a/click",          "input/a/touch",       "input/b/click",       "input/b/touch",
    "input/system/click",     "input/squeeze/value", "input/trigger/value", "input/trigger/touch",
    "input/thumbstick",       "input/thumbstick/x",  "input/thumbstick/y",  "input/thumbstick/click",
    "input/thumbstick/touch", "input/grip/pose",     "input/aim/pose",      "output/haptic"};
const char* const SimpleBoth[] = {"input/select/click", "input/menu/click", "input/grip/pose", "input/aim/pose",
                                  "output/haptic"};

// Taking the array by reference lets N be deduced, so a table can grow without a count being kept
// beside it. Only the whole control matches: "input/trigger" is not found although
// "input/trigger/value" is listed.
template <size_t N>
bool Listed(const char* const (&controls)[N], const std::string& control)
{
    return std::any_of(std::begin(controls), std::end(controls), [&](const char* c) { return control == c; });
}

// Splits the path into a hand and a control, then looks the control up in the table for that
// profile and hand. A path under neither hand is refused.
bool ValidBinding(const std::string& profile, const std::string& path)
{
    for (const char* side : {"/user/hand/left/", "/user/hand/right/"}) {
        if (!path.starts_with(side))
            continue;
        // For "/user/hand/left/input/x/click" this leaves "input/x/click", the form the tables
        // use.
        const std::string control = path.substr(std::strlen(side));
        // "/user/hand/" takes up indexes 0 to 10, so index 11 is the first letter of the side, 'l'
        // or 'r'. A change to the two prefixes above has to keep that position.
        const bool left = side[11] == 'l';
        if (profile == SimpleProfile)
            return Listed(SimpleBoth, control);
        // Whatever is not the simple profile is judged as touch. SuggestBindings has already
        // turned away other profiles by the time it calls this.
        return left ? Listed(TouchLeft, control) : Listed(TouchRight, control);
    }
    return false;
}

// Accepts lowercase letters, digits, '-', '_' and '.', and refuses an empty name. "grab_left"
// passes; "Grab" and "grab left" do not. The pointer must not be null, since the first character
// is read at once.
bool ValidName(const char* name)
{
    if (!name[0])
        return false;
    for (const char* c = name; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-' || *c == '_' || *c == '.'))
            return false;
    return true;
}

// Turns the script's short word for a profile into its full path. Any other word gives an empty
// string, which Read takes as no active controls and GetCurrentInteractionProfile reports as
// XR_NULL_PATH.
std::string CurrentProfilePath(const Session& session)
{
    if (session.Profile == "simple")
        return SimpleProfile;
    if (session.Profile == "touch")
        return TouchProfile;
    return {};
}

// Compares the handle with the address of each action still held by a set and never dereferences
// the handle itself. An unknown handle thus ends in nullptr rather than a read through a bad
// pointer. The action returned still belongs to its set.
Action* Checked(XrAction handle)
{
    Instance* instance = CurrentInstance();
    if (!instance)
        return nullptr;
    for (ActionSet* set : instance->ActionSets)
        for (Action* action : set->Actions)
            if (reinterpret_cast<XrAction>(action) == handle)
                return action;
    return nullptr;
}

// The cast comes before the lookup, but the pointer serves only as a search key until the instance
// is known to hold it.
ActionSet* CheckedSet(XrActionSet handle)
{
    Instance* instance = CurrentInstance();
    auto* set = reinterpret_cast<ActionSet*>(handle);
    return instance && instance->ActionSets.contains(set) ? set : nullptr;
}

// The value a control of the script has, with a bool click read as 1.
float ScriptValue(const ScriptHand& hand, const std::string& control)
{
    if (auto found = hand.Controls.find(control); found != hand.Controls.end())
        return found->second;
    // A control the script does not mention is at rest, so a script needs to list only what is
    // pressed or moved.
    return 0;
}

// What an action reads on one hand: the strongest of its bindings in the current profile.
struct Reading {
    // True once the hand has a matching input binding, whatever its value: an untouched trigger is
    // active and reads 0.
    bool Active = false;
    float X = 0;
    float Y = 0;
};

// Side 0 is the left hand and 1 the right. The result stays inactive and zero when the session is
// not focused, the profile is unknown, or no bindings were suggested for that profile. Values come
// from session.Synced, so repeated reads between two syncs agree.
Reading Read(const Session& session, const Action& action, int side)
{
    Reading reading;
    const std::string profile = CurrentProfilePath(session);
    if (!session.Focused || profile.empty())
        return reading;
    const auto found = session.Owner->Suggested.find(profile);
    if (found == session.Owner->Suggested.end())
        return reading;
    // Including "input/" does two jobs. It keeps "output/haptic" bindings from making an action
    // active, and it cuts "/user/hand/left/input/trigger/value" down to "trigger/value", the key
    // used to search the script's controls.
    const std::string prefix = side == 0 ? "/user/hand/left/input/" : "/user/hand/right/input/";
    const ScriptHand& hand = session.Synced.Hands[side];
    for (const Binding& binding : found->second) {
        // Bindings hold handles, so the action's address is turned back into one for the
        // comparison. The const_cast serves only that cast; the action is not modified.
        if (binding.Action != reinterpret_cast<XrAction>(const_cast<Action*>(&action))
            || !binding.Path.starts_with(prefix))
            continue;
        const std::string control = binding.Path.substr(prefix.size());
        // Set before the value is looked up, because a pose binding such as "grip/pose" needs only
        // this flag.
        reading.Active = true;
        // The bare stick has no value of its own in the script; it is put together from its two
        // axes. A binding of "thumbstick/x" alone does not come here and is read as a single value
        // below.
        if (control == "thumbstick") {
            const float x = ScriptValue(hand, "thumbstick/x");
            const float y = ScriptValue(hand, "thumbstick/y");
            // Strength is the sum of both magnitudes, and the axes are taken as a pair so they
            // never mix two sources. A stick at (-0.6, 0.2) has strength 0.8, beats the initial 0
            // and keeps its sign.
            if (std::abs(x) + std::abs(y) > std::abs(reading.X) + std::abs(reading.Y)) {
                reading.X = x;
                reading.Y = y;
            }
            continue;
        }
        // With "trigger/value" at 0.3 and "squeeze/value" at 0.8 bound to the same action, X ends
        // at 0.8 in either order.
        reading.X = std::max(reading.X, ScriptValue(hand, control));
    }
    return reading;
}

// With a subaction path only that hand is read. With XR_NULL_PATH both hands are read and merged
// into one result.
Reading ReadAction(const Session& session, const Action& action, XrPath subaction)
{
    if (subaction != XR_NULL_PATH) {
        const bool right = FromPath(*session.Owner, subaction) == "/user/hand/right";
        return Read(session, action, right ? 1 : 0);
    }
    Reading left = Read(session, action, 0);
    const Reading right = Read(session, action, 1);
    // Left (0.2, 0) against right (-0.7, 0.1) compares 0.2 with 0.8, so both axes come from the
    // right. On a tie the left hand stays.
    if (std::abs(right.X) + std::abs(right.Y) > std::abs(left.X) + std::abs(left.Y)) {
        left.X = right.X;
        left.Y = right.Y;
    }
    // Activity is joined apart from the values: an action bound only on the right is active even
    // while the right control rests at 0 and the left values are kept.
    left.Active = left.Active || right.Active;
    return left;
}

// The shared gate of the four state getters. It fills session and action for the caller, which may
// use them only after a result that is not a failure. The order matters: the session handle is
// checked before it is cast, and the action is found before its type, set and subactions are
// looked at.
XrResult CheckGet(XrSession sessionHandle, const XrActionStateGetInfo* info, XrActionType type, Session*& session,
                  Action*& action)
{
    if (!ValidSession(sessionHandle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_ACTION_STATE_GET_INFO)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "an action state read without its info");
    session = reinterpret_cast<Session*>(sessionHandle);
    action = Checked(info->action);
    if (!action)
        return Violation(XR_ERROR_HANDLE_INVALID, "an action state read of an unknown action");
    if (action->Type != type)
        return Violation(XR_ERROR_ACTION_TYPE_MISMATCH, "the action " + action->Name + " read as another type");
    if (!action->Set->Attached)
        return Violation(XR_ERROR_ACTIONSET_NOT_ATTACHED, "an action of a set that is not attached");
    // An action created without subaction paths can be read only with XR_NULL_PATH, because its
    // list is empty and no other path is found in it.
    if (info->subactionPath != XR_NULL_PATH
        && std::find(action->Subactions.begin(), action->Subactions.end(), info->subactionPath)
               == action->Subactions.end())
        return Violation(XR_ERROR_PATH_UNSUPPORTED,
                         "a subaction path the action " + action->Name + " was not made with");
    return XR_SUCCESS;
}

// ---- the calls -------------------------------------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL CreateActionSet(XrInstance handle, const XrActionSetCreateInfo* info, XrActionSet* out)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_ACTION_SET_CREATE_INFO || !out)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrCreateActionSet without its info");
    if (!ValidName(info->actionSetName))
        return Violation(XR_ERROR_PATH_FORMAT_INVALID, std::string("an action set named ") + info->actionSetName);
    if (info->localizedActionSetName[0] == '\0')
        return Violation(XR_ERROR_LOCALIZED_NAME_INVALID, "an action set without a localized name");
    // Used without a null check, relying on ValidInstance above having accepted the handle.
    Instance* instance = CurrentInstance();
    // Names need to be unique only among the sets that exist now; DestroyActionSet erases its set,
    // which frees the name.
    for (ActionSet* set : instance->ActionSets)
        if (set->Name == info->actionSetName)
            return XR_ERROR_NAME_DUPLICATED;
    auto* set = new ActionSet();
    set->Owner = instance;
    set->Name = info->actionSetName;
    // From here the instance holds the set, and DestroyActionSet is where it is taken out and
    // deleted.
    instance->ActionSets.insert(set);
    *out = reinterpret_cast<XrActionSet>(set);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyActionSet(XrActionSet handle)
{
    ActionSet* set = CheckedSet(handle);
    if (!set)
        return Violation(XR_ERROR_HANDLE_INVALID, "xrDestroyActionSet of an unknown set");
    // Spaces can outlive the action they were made from, so their pointers to this set's actions
    // are cleared first. This has to come before the deletes, as the test itself reads
    // PoseAction->Set. Live may be null when there is no session.
    if (Session* session = set->Owner->Live)
        for (Space* space : session->Spaces)
            if (space->PoseAction && space->PoseAction->Set == set)
                space->PoseAction = nullptr;
    for (Action* action : set->Actions)
        delete action;
    // The erase goes through set->Owner, so it must come before the delete.
    set->Owner->ActionSets.erase(set);
    delete set;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL CreateAction(XrActionSet setHandle, const XrActionCreateInfo* info, XrAction* out)
{
    ActionSet* set = CheckedSet(setHandle);
    if (!set)
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_ACTION_CREATE_INFO || !out)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrCreateAction without its info");
    // Attaching freezes a set: no further actions here, and no further bindings for its actions in
    // SuggestBindings.
    if (set->Attached)
        return Violation(XR_ERROR_ACTIONSETS_ALREADY_ATTACHED, "xrCreateAction in an attached set");
    if (!ValidName(info->actionName))
        return Violation(XR_ERROR_PATH_FORMAT_INVALID, std::string("an action named ") + info->actionName);
    for (Action* action : set->Actions)
        if (action->Name == info->actionName)
            return XR_ERROR_NAME_DUPLICATED;
    auto* action = new Action();
    action->Set = set;
    action->Name = info->actionName;
    action->Type = info->actionType;
    for (uint32_t i = 0; i < info->countSubactionPaths; ++i) {
        const std::string path = FromPath(*set->Owner, info->subactionPaths[i]);
        if (path != "/user/hand/left" && path != "/user/hand/right" && path != "/user/head"
            && path != "/user/gamepad") {
            // The action is not yet in set->Actions, so nothing else would release it on this way
            // out.
            delete action;
            return Violation(XR_ERROR_PATH_UNSUPPORTED, "a subaction path " + path);
        }
        action->Subactions.push_back(info->subactionPaths[i]);
    }
    // The set takes ownership here, and only now can Checked find the handle. The output is
    // written after every check has passed, so a failed call leaves it untouched.
    set->Actions.push_back(action);
    *out = reinterpret_cast<XrAction>(action);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyAction(XrAction handle)
{
    Action* action = Checked(handle);
    if (!action)
        return Violation(XR_ERROR_HANDLE_INVALID, "xrDestroyAction of an unknown action");
    // The action stays usable by spaces made from it; it goes with its set.
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL SuggestBindings(XrInstance handle, const XrInteractionProfileSuggestedBinding* info)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING || info->countSuggestedBindings == 0)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "bindings suggested without their info");
    Instance* instance = CurrentInstance();
    const std::string profile = FromPath(*instance, info->interactionProfile);
    if (profile != TouchProfile && profile != SimpleProfile)
        return Violation(XR_ERROR_PATH_UNSUPPORTED, "bindings for an unknown profile " + profile);
    // Collected in a local list first, so a bad entry halfway through leaves the earlier
    // suggestion for this profile as it was.
    std::vector<Binding> bindings;
    for (uint32_t i = 0; i < info->countSuggestedBindings; ++i) {
        Action* action = Checked(info->suggestedBindings[i].action);
        if (!action)
            return Violation(XR_ERROR_HANDLE_INVALID, "a binding of an unknown action");
        if (action->Set->Attached)
            return Violation(XR_ERROR_ACTIONSETS_ALREADY_ATTACHED, "bindings suggested after attaching");
        const std::string path = FromPath(*instance, info->suggestedBindings[i].binding);
        if (!ValidBinding(profile, path))
            return Violation(XR_ERROR_PATH_UNSUPPORTED, "the binding " + path + " is not in " + profile);
        bindings.push_back({info->suggestedBindings[i].action, path});
    }
    // A later suggestion for the same profile replaces the earlier one as a whole and is not
    // merged with it. Suggestions for the other profile are kept, and Read picks by the current
    // profile.
    instance->Suggested[profile] = std::move(bindings);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL AttachActionSets(XrSession handle, const XrSessionActionSetsAttachInfo* info)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO || info->countActionSets == 0)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrAttachSessionActionSets without its info");
    auto* session = reinterpret_cast<Session*>(handle);
    // A non-empty list doubles as the mark that attaching has taken place, which is why a count of
    // zero is refused above.
    if (!session->Attached.empty())
        return Violation(XR_ERROR_ACTIONSETS_ALREADY_ATTACHED, "action sets attached twice");
    for (uint32_t i = 0; i < info->countActionSets; ++i) {
        ActionSet* set = CheckedSet(info->actionSets[i]);
        if (!set)
            return Violation(XR_ERROR_HANDLE_INVALID, "an unknown action set attached");
        // This flag opens the set for SyncActions and the state getters, and closes it to new
        // actions and bindings.
        set->Attached = true;
        session->Attached.push_back(set);
    }
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetCurrentInteractionProfile(XrSession handle, XrPath topLevel,
                                                            XrInteractionProfileState* state)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!state || state->type != XR_TYPE_INTERACTION_PROFILE_STATE)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrGetCurrentInteractionProfile without a state to fill");
    auto* session = reinterpret_cast<Session*>(handle);
    if (session->Attached.empty())
        return Violation(XR_ERROR_ACTIONSET_NOT_ATTACHED, "xrGetCurrentInteractionProfile before attaching");
    const std::string hand = FromPath(*session->Owner, topLevel);
    if (hand != "/user/hand/left" && hand != "/user/hand/right")
        return Violation(XR_ERROR_PATH_UNSUPPORTED, "an interaction profile asked for " + hand);
    // Until the first sync with focus has announced a profile, the answer is XR_NULL_PATH, even if
    // the script already names one. Both hands get the same answer, since the session keeps a
    // single profile.
    const std::string profile = session->ProfileAnnounced ? CurrentProfilePath(*session) : std::string();
    state->interactionProfile = profile.empty() ? XR_NULL_PATH : ToPath(*session->Owner, profile);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL SyncActions(XrSession handle, const XrActionsSyncInfo* info)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_ACTIONS_SYNC_INFO)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrSyncActions without its info");
    auto* session = reinterpret_cast<Session*>(handle);
    // All listed sets are checked before the session is touched, so a refused sync leaves the
    // previous snapshot and focus in place.
    for (uint32_t i = 0; i < info->countActiveActionSets; ++i) {
        ActionSet* set = CheckedSet(info->activeActionSets[i].actionSet);
        if (!set || !set->Attached)
            return Violation(XR_ERROR_ACTIONSET_NOT_ATTACHED, "xrSyncActions with a set that is not attached");
    }
    // The whole script is copied into the session. Later edits to it stay invisible to the getters
    // until the next sync.
    session->Synced = ReadScript();
    const bool wasFocused = session->Focused;
    // Read and ApplyHaptic go by this flag and not by State, so it has to be refreshed before the
    // early return; without focus, actions then read as inactive.
    session->Focused = session->State == XR_SESSION_STATE_FOCUSED;
    // XR_SESSION_NOT_FOCUSED is a success code, so XR_FAILED is false for it. The profile is left
    // alone and a change is picked up by the next sync with focus.
    if (!session->Focused)
        return XR_SESSION_NOT_FOCUSED;
    const std::string wanted = session->Synced.Profile;
    if (!session->ProfileAnnounced || wanted != session->Profile || !wasFocused) {
        // Regaining focus enters the block but is not a change by itself. Coming back with "touch"
        // still in the script queues no event; coming back with "simple" instead queues one.
        const bool changed = !session->ProfileAnnounced || wanted != session->Profile;
        // Stored before the event is queued, so an application that answers the event with
        // xrGetCurrentInteractionProfile gets the new profile.
        session->Profile = wanted;
        session->ProfileAnnounced = true;
        if (changed) {
            // The event is written into the general buffer type that PushEvent takes. Assigning
            // the whole structure sets the type and zeroes the other fields, so the session has to
            // be filled in afterwards.
            XrEventDataBuffer buffer{};
            auto& event = reinterpret_cast<XrEventDataInteractionProfileChanged&>(buffer);
            event = {XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED};
            event.session = handle;
            PushEvent(*session->Owner, buffer);
        }
    }
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetBoolean(XrSession handle, const XrActionStateGetInfo* info,
                                          XrActionStateBoolean* state)
{
    Session* session = nullptr;
    Action* action = nullptr;
    if (const XrResult result = CheckGet(handle, info, XR_ACTION_TYPE_BOOLEAN_INPUT, session, action);
        XR_FAILED(result))
        return result;
    if (!state || state->type != XR_TYPE_ACTION_STATE_BOOLEAN)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "a boolean state without its type");
    const Reading reading = ReadAction(*session, *action, info->subactionPath);
    // Analog controls can drive a boolean action: a trigger at 0.5 counts as pressed and one at
    // 0.49 does not. An inactive action reads 0 and so gives false.
    const XrBool32 now = reading.X >= 0.5F;
    state->changedSinceLastSync = state->currentState != now;
    state->currentState = now;
    state->isActive = reading.Active;
    state->lastChangeTime = session->LastPredicted;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetFloat(XrSession handle, const XrActionStateGetInfo* info, XrActionStateFloat* state)
{
    Session* session = nullptr;
    Action* action = nullptr;
    if (const XrResult result = CheckGet(handle, info, XR_ACTION_TYPE_FLOAT_INPUT, session, action); XR_FAILED(result))
        return result;
    if (!state || state->type != XR_TYPE_ACTION_STATE_FLOAT)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "a float state without its type");
    const Reading reading = ReadAction(*session, *action, info->subactionPath);
    state->currentState = reading.X;
    state->isActive = reading.Active;
    state->changedSinceLastSync = XR_FALSE;
    state->lastChangeTime = session->LastPredicted;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetVector2f(XrSession handle, const XrActionStateGetInfo* info,
                                           XrActionStateVector2f* state)
{
    Session* session = nullptr;
    Action* action = nullptr;
    if (const XrResult result = CheckGet(handle, info, XR_ACTION_TYPE_VECTOR2F_INPUT, session, action);
        XR_FAILED(result))
        return result;
    if (!state || state->type != XR_TYPE_ACTION_STATE_VECTOR2F)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "a vector state without its type");
    const Reading reading = ReadAction(*session, *action, info->subactionPath);
    // An action bound only to single-value controls leaves Y at 0.
    state->currentState = {reading.X, reading.Y};
    state->isActive = reading.Active;
    state->changedSinceLastSync = XR_FALSE;
    state->lastChangeTime = session->LastPredicted;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetPose(XrSession handle, const XrActionStateGetInfo* info, XrActionStatePose* state)
{
    Session* session = nullptr;
    Action* action = nullptr;
    if (const XrResult result = CheckGet(handle, info, XR_ACTION_TYPE_POSE_INPUT, session, action); XR_FAILED(result))
        return result;
    if (!state || state->type != XR_TYPE_ACTION_STATE_POSE)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "a pose state without its type");
    // XrActionStatePose carries no pose, only whether one is available, so the values of the
    // reading are dropped.
    state->isActive = ReadAction(*session, *action, info->subactionPath).Active;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL CreateActionSpace(XrSession handle, const XrActionSpaceCreateInfo* info, XrSpace* out)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_ACTION_SPACE_CREATE_INFO || !out)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrCreateActionSpace without its info");
    Action* action = Checked(info->action);
    // An unknown action and one of another type get the same error here. The null test must stay
    // first, since the type is read through the pointer.
    if (!action || action->Type != XR_ACTION_TYPE_POSE_INPUT)
        return Violation(XR_ERROR_ACTION_TYPE_MISMATCH, "an action space of an action that is not a pose");
    auto* session = reinterpret_cast<Session*>(handle);
    auto* space = new Space();
    space->Owner = session;
    // DestroyActionSet resets this to null when the action's set goes, so code using a space has
    // to allow for a missing action.
    space->PoseAction = action;
    space->Subaction = info->subactionPath;
    space->Offset = info->poseInActionSpace;
    // DestroyActionSet walks this list to find the spaces to clear; a space left out of it would
    // keep a dangling action pointer.
    session->Spaces.insert(space);
    *out = reinterpret_cast<XrSpace>(space);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL ApplyHaptic(XrSession handle, const XrHapticActionInfo* info,
                                           const XrHapticBaseHeader* feedback)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_HAPTIC_ACTION_INFO || !feedback)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrApplyHapticFeedback without its info");
    Action* action = Checked(info->action);
    if (!action || action->Type != XR_ACTION_TYPE_VIBRATION_OUTPUT)
        return Violation(XR_ERROR_ACTION_TYPE_MISMATCH, "a vibration of an action that is not an output");
    // The header type must be known before the cast below, which reads fields that only
    // XrHapticVibration has.
    if (feedback->type != XR_TYPE_HAPTIC_VIBRATION)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "haptic feedback that is not a vibration");
    auto* session = reinterpret_cast<Session*>(handle);
    if (!session->Focused)
        return XR_SESSION_NOT_FOCUSED;
    const auto* vibration = reinterpret_cast<const XrHapticVibration*>(feedback);
    // An empty path means nothing is recorded, and the call still succeeds. The stream is a
    // temporary opened for appending, so each call adds one line and closes the file at the end of
    // the statement. Half strength for 20 ms at an unspecified frequency on the left hand gives
    // "/user/hand/left 0.5 20000000 0".
    if (const std::string path = OutputPath("haptics.txt"); !path.empty())
        std::ofstream(path, std::ios::app)
            << FromPath(*session->Owner, info->subactionPath) << " " << vibration->amplitude << " "
            << vibration->duration << " " << vibration->frequency << "\n";
    return XR_SUCCESS;
}

// Only checks its arguments. A stop leaves no line in haptics.txt, so the record shows the
// vibrations that were started and their durations.
XRAPI_ATTR XrResult XRAPI_CALL StopHaptic(XrSession handle, const XrHapticActionInfo* info)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_HAPTIC_ACTION_INFO)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrStopHapticFeedback without its info");
    return XR_SUCCESS;
}

} // namespace

// Maps an OpenXR name to its implementation here, or gives nullptr when the name is not one of
// these. The functions above are local to this file, so a new one is reachable from outside only
// once it has an entry in this list.
PFN_xrVoidFunction LookupInput(const std::string& n)
{
// Each use expands to an if that returns, and relies on the parameter being called n. The cast
// drops the signature, so the compiler cannot notice a function paired with the wrong name; the
// caller casts back to the type belonging to that name.
#define XRTEST_FN(entry, fn)                                                                                           \
    if (n == entry)                                                                                                    \
        return reinterpret_cast<PFN_xrVoidFunction>(fn);
    XRTEST_FN("xrCreateActionSet", CreateActionSet)
    XRTEST_FN("xrDestroyActionSet", DestroyActionSet)
    XRTEST_FN("xrCreateAction", CreateAction)
    XRTEST_FN("xrDestroyAction", DestroyAction)
    XRTEST_FN("xrSuggestInteractionProfileBindings", SuggestBindings)
    XRTEST_FN("xrAttachSessionActionSets", AttachActionSets)
    XRTEST_FN("xrGetCurrentInteractionProfile", GetCurrentInteractionProfile)
    XRTEST_FN("xrSyncActions", SyncActions)
    XRTEST_FN("xrGetActionStateBoolean", GetBoolean)
    XRTEST_FN("xrGetActionStateFloat", GetFloat)
    XRTEST_FN("xrGetActionStateVector2f", GetVector2f)
    XRTEST_FN("xrGetActionStatePose", GetPose)
    XRTEST_FN("xrCreateActionSpace", CreateActionSpace)
    XRTEST_FN("xrApplyHapticFeedback", ApplyHaptic)
    XRTEST_FN("xrStopHapticFeedback", StopHaptic)
#undef XRTEST_FN
    return nullptr;
}

} // namespace xrtest
