#pragma once

// The state of the test runtime: one instance, one system, at most one session, in plain structs. Every handle
// given out is a pointer to one of these objects and is checked against the live set before use.

#define XR_USE_GRAPHICS_API_OPENGL_ES
#define XR_USE_PLATFORM_EGL
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include "Script.h"

// OpenXR's structures are filled as {XR_TYPE_...}: the type first and every other field zero.
#pragma clang diagnostic ignored "-Wmissing-field-initializers"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace xrtest {

struct Instance;
struct Session;

struct ActionSet;
struct Action {
    ActionSet* Set = nullptr;
    std::string Name;
    XrActionType Type = XR_ACTION_TYPE_BOOLEAN_INPUT;
    std::vector<XrPath> Subactions;
};

struct ActionSet {
    Instance* Owner = nullptr;
    std::string Name;
    std::vector<Action*> Actions;
    bool Attached = false;
};

struct Space {
    Session* Owner = nullptr;
    XrReferenceSpaceType Reference = XR_REFERENCE_SPACE_TYPE_STAGE;
    Action* PoseAction = nullptr;
    XrPath Subaction = XR_NULL_PATH;
    XrPosef Offset{};
};

struct Swapchain {
    Session* Owner = nullptr;
    std::vector<GLuint> Images;
    int Width = 0;
    int Height = 0;
    std::int64_t Format = 0;
    std::deque<std::uint32_t> Acquired;
    bool Waited = false;
    std::uint32_t NextIndex = 0;
    int LastReleased = -1;
};

struct HandTracker {
    Session* Owner = nullptr;
    int Side = 0;
};

struct Session {
    Instance* Owner = nullptr;
    XrGraphicsBindingEGLMNDX Binding{};
    XrSessionState State = XR_SESSION_STATE_UNKNOWN;
    bool Running = false;
    bool ExitRequested = false;
    bool Waited = false;
    bool FrameBegun = false;
    std::set<XrTime> PredictedTimes;
    XrTime LastPredicted = 0;
    std::int64_t FramesEnded = 0;
    std::vector<ActionSet*> Attached;
    std::string Profile;
    bool ProfileAnnounced = false;
    int RecentresSeen = 0;
    // The script as it stood at the last xrSyncActions: the actions read that snapshot until the next sync.
    Script Synced;
    bool Focused = false;
    std::set<Space*> Spaces;
    std::set<Swapchain*> Swapchains;
    std::set<HandTracker*> Trackers;
    GLuint ReadFramebuffer = 0;
};

struct Binding {
    XrAction Action;
    std::string Path;
};

struct Instance {
    std::set<std::string> Extensions;
    std::deque<XrEventDataBuffer> Events;
    std::vector<std::string> Paths{""};
    std::map<std::string, XrPath> PathIds;
    std::map<std::string, std::vector<Binding>> Suggested;
    std::set<ActionSet*> ActionSets;
    Session* Live = nullptr;
    bool GraphicsRequirementsQueried = false;
};

// Reports a rule the application broke: to standard error and to "errors.txt" in the output folder, where the
// tests look for it. Returns the result to give back.
XrResult Violation(XrResult result, const std::string& what);

XrPath ToPath(Instance& instance, const std::string& text);
std::string FromPath(const Instance& instance, XrPath path);

void PushEvent(Instance& instance, const XrEventDataBuffer& event);
void ChangeState(Session& session, XrSessionState state);

// Everything the runtime hands to the loader, by name.
PFN_xrVoidFunction Lookup(const char* name, bool instanceCreated);
PFN_xrVoidFunction LookupInput(const std::string& name);
PFN_xrVoidFunction LookupFrame(const std::string& name);

// The pose (in stage space) of a space at a time, and a pose expressed in another space.
XrPosef StagePose(const Space& space);
XrPosef Relative(const XrPosef& base, const XrPosef& pose);
XrPosef PoseFromScript(const ScriptPose& pose);

Instance* CurrentInstance();
bool ValidInstance(XrInstance instance);
std::string OutputPath(const char* name);
bool ValidSession(XrSession session);
bool ValidSpace(XrSpace space);

} // namespace xrtest
