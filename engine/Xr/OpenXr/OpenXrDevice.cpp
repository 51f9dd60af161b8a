/*
 * Drives a headset through OpenXR, drawing with OpenGL ES over EGL. `Start` builds a complete
 * session or keeps none. Each frame then runs `BeginFrame`, which polls events, waits for the
 * runtime and commits the input, and `EndFrame`, which hands over the views. The runtime's events
 * decide when the session begins and ends, so frames flow only while it is `Running`. The handles
 * live in one `Session`; a null `_session` means there is nothing to drive. A `CallFailed` during
 * a frame drops the session and asks to quit, while one from haptics is only logged.
 */
#include "Xr/OpenXr/OpenXrDevice.h"

#include "Core/Log.h"
#include "Xr/OpenXr/OpenXrEyes.h"
#include "Xr/OpenXr/OpenXrHandles.h"
#include "Xr/OpenXr/OpenXrInput.h"
#include "Xr/OpenXr/OpenXrSpace.h"

#define XR_USE_GRAPHICS_API_OPENGL_ES
#define XR_USE_PLATFORM_EGL
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// OpenXR's structures are filled as {XR_TYPE_...}: the type first and every other field zero.
#pragma clang diagnostic ignored "-Wmissing-field-initializers"

namespace engine {

using openxr::CallFailed;
using openxr::Check;

namespace {

constexpr const char* GlesExtension = XR_KHR_OPENGL_ES_ENABLE_EXTENSION_NAME;
constexpr const char* EglExtension = XR_MNDX_EGL_ENABLE_EXTENSION_NAME;
constexpr const char* HandTrackingExtension = XR_EXT_HAND_TRACKING_EXTENSION_NAME;
// Where the floor is assumed to be under the local space's origin, which starts at the user's eyes.
constexpr float LocalFloorDepth = 1.6F;

std::vector<std::string> OfferedExtensions()
{
    // OpenXR lists are read in two calls: the first asks for the count, the second fills an array
    // of that size.
    std::uint32_t count = 0;
    Check(XR_NULL_HANDLE, xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr),
          "xrEnumerateInstanceExtensionProperties");
    // The runtime checks the type field of each element it fills, so all of them are set
    // beforehand.
    std::vector<XrExtensionProperties> properties(count, {XR_TYPE_EXTENSION_PROPERTIES});
    Check(XR_NULL_HANDLE, xrEnumerateInstanceExtensionProperties(nullptr, count, &count, properties.data()),
          "xrEnumerateInstanceExtensionProperties");
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i)
        names.emplace_back(properties[i].extensionName);
    return names;
}

bool Offers(const std::vector<std::string>& offered, const char* name)
{
    // Compares the text, since the list holds strings and not the constants' pointers.
    return std::find(offered.begin(), offered.end(), name) != offered.end();
}

XrInstance CreateInstance(const std::string& applicationName, const std::vector<const char*>& extensions)
{
    XrInstanceCreateInfo info{XR_TYPE_INSTANCE_CREATE_INFO};
    // The structure starts zeroed and the last byte is left alone, so a longer name is cut but
    // still terminated.
    std::strncpy(info.applicationInfo.applicationName, applicationName.c_str(), XR_MAX_APPLICATION_NAME_SIZE - 1);
    info.applicationInfo.applicationVersion = 1;
    std::strncpy(info.applicationInfo.engineName, "engine", XR_MAX_ENGINE_NAME_SIZE - 1);
    info.applicationInfo.engineVersion = 1;
    info.applicationInfo.apiVersion = XR_CURRENT_API_VERSION;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.enabledExtensionNames = extensions.data();
    XrInstance instance = XR_NULL_HANDLE;
    Check(XR_NULL_HANDLE, xrCreateInstance(&info, &instance), "xrCreateInstance");
    return instance;
}

XrSystemId HeadsetSystem(XrInstance instance)
{
    XrSystemGetInfo info{XR_TYPE_SYSTEM_GET_INFO};
    info.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    // Throws when no headset is available, even though the runtime itself works; `RuntimeAnswers`
    // turns that into false.
    Check(instance, xrGetSystem(instance, &info, &system), "xrGetSystem");
    return system;
}

// Sends standard error to nowhere while it lives.
class QuietStandardError {
public:
    // Keeps a duplicate of the descriptor to put back later. The redirection holds for the whole
    // process, so what other threads write to standard error meanwhile is lost too.
    QuietStandardError()
        : _saved(dup(STDERR_FILENO))
    {
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // If the null device cannot be opened, standard error stays as it was.
        if (nowhere >= 0) {
            dup2(nowhere, STDERR_FILENO);
            close(nowhere);
        }
    }
    ~QuietStandardError()
    {
        if (_saved < 0)
            return;
        dup2(_saved, STDERR_FILENO);
        close(_saved);
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int _saved;
};

XrPosef IdentityPose()
{
    XrPosef pose{};
    // An all-zero quaternion is no rotation, and OpenXR rejects such a pose.
    pose.orientation.w = 1;
    return pose;
}

} // namespace

// Owns what OpenXR handed out. Resetting the pointer to it is how the device ends a session,
// whether it is running, over or only half made by `Start`.
struct OpenXrDevice::Session {
    XrInstance Instance = XR_NULL_HANDLE;
    XrSystemId System = XR_NULL_SYSTEM_ID;
    XrSession Handle = XR_NULL_HANDLE;
    XrSpace AppSpace = XR_NULL_HANDLE;
    XrSpace ViewSpace = XR_NULL_HANDLE;
    XrReferenceSpaceType AppSpaceType = XR_REFERENCE_SPACE_TYPE_STAGE;
    ::XrSessionState RuntimeState = XR_SESSION_STATE_UNKNOWN;
    // Needs both: the extension offered by the runtime and support in the headset's system.
    bool HandTracking = false;
    // True from `xrBeginSession` to `xrEndSession`, the span in which frames may be waited for.
    bool Running = false;
    // A frame was begun and still has to be ended.
    bool FrameBegun = false;
    bool EyesLocated = false;
    // Kept from `BeginFrame` so that `EndFrame` submits for the same predicted display time.
    XrFrameState Frame{XR_TYPE_FRAME_STATE};
    openxr::OpenXrInput Input;
    openxr::OpenXrEyes Eyes;
    std::array<EyeView, 2> Views{};

    ~Session() { Destroy(); }

    // Children go before their parents: input, eyes and spaces before the session, the session
    // before the instance. Null handles are skipped, so this also clears up after a `Start` that
    // stopped halfway.
    void Destroy()
    {
        Input.Destroy();
        Eyes.Destroy();
        for (XrSpace* space : {&AppSpace, &ViewSpace})
            if (*space != XR_NULL_HANDLE)
                xrDestroySpace(*space);
        AppSpace = ViewSpace = XR_NULL_HANDLE;
        if (Handle != XR_NULL_HANDLE)
            xrDestroySession(Handle);
        Handle = XR_NULL_HANDLE;
        if (Instance != XR_NULL_HANDLE)
            xrDestroyInstance(Instance);
        Instance = XR_NULL_HANDLE;
        Running = FrameBegun = false;
    }
};

OpenXrDevice::OpenXrDevice(GpuHandles gpu, std::string applicationName)
    : _gpu(gpu)
    , _applicationName(std::move(applicationName))
{
}

OpenXrDevice::~OpenXrDevice() = default;

bool OpenXrDevice::RuntimeAnswers()
{
    // Without a runtime the loader writes several lines of its own to standard error; the caller says it once.
    QuietStandardError quiet;
    try {
        const auto offered = OfferedExtensions();
        if (!Offers(offered, GlesExtension) || !Offers(offered, EglExtension))
            return false;
        // A throwaway instance that leaves `_session` alone; asking it for a headset takes no
        // graphics context.
        XrInstance instance = CreateInstance("quamel-probe", {GlesExtension, EglExtension});
        bool found = true;
        // Caught here and not by the outer handler, so that the instance is destroyed even when
        // there is no headset.
        try {
            HeadsetSystem(instance);
        } catch (const CallFailed&) {
            found = false;
        }
        xrDestroyInstance(instance);
        return found;
    } catch (const CallFailed&) {
        return false;
    }
}

bool OpenXrDevice::Start()
{
    // Built in a local pointer: when a step throws, leaving the function releases whatever was
    // made up to then, and `_session` is untouched.
    auto session = std::make_unique<Session>();
    try {
        const auto offered = OfferedExtensions();
        // Checked before the instance is made, so that the log names the missing extension and not
        // just a failed `xrCreateInstance`.
        for (const char* required : {GlesExtension, EglExtension})
            if (!Offers(offered, required))
                throw CallFailed(fmt::format("the OpenXR runtime does not offer {}", required),
                                 XR_ERROR_EXTENSION_NOT_PRESENT);
        std::vector<const char*> extensions = {GlesExtension, EglExtension};
        const bool handTrackingOffered = Offers(offered, HandTrackingExtension);
        if (handTrackingOffered)
            extensions.push_back(HandTrackingExtension);

        session->Instance = CreateInstance(_applicationName, extensions);
        XrInstanceProperties instanceProperties{XR_TYPE_INSTANCE_PROPERTIES};
        Check(session->Instance, xrGetInstanceProperties(session->Instance, &instanceProperties),
              "xrGetInstanceProperties");
        _runtimeName = fmt::format(
            "{} {}.{}.{}", instanceProperties.runtimeName, XR_VERSION_MAJOR(instanceProperties.runtimeVersion),
            XR_VERSION_MINOR(instanceProperties.runtimeVersion), XR_VERSION_PATCH(instanceProperties.runtimeVersion));
        session->System = HeadsetSystem(session->Instance);

        XrSystemHandTrackingPropertiesEXT handTracking{XR_TYPE_SYSTEM_HAND_TRACKING_PROPERTIES_EXT};
        XrSystemProperties systemProperties{XR_TYPE_SYSTEM_PROPERTIES};
        // Chained only with the extension enabled, as OpenXR accepts no structure of an extension
        // that is not. Otherwise `supportsHandTracking` stays zero.
        if (handTrackingOffered)
            systemProperties.next = &handTracking;
        Check(session->Instance, xrGetSystemProperties(session->Instance, session->System, &systemProperties),
              "xrGetSystemProperties");
        session->HandTracking = handTrackingOffered && handTracking.supportsHandTracking;

        // An extension's function has to be fetched through the instance. The call is also
        // required: OpenXR refuses to create a session before the graphics requirements have been
        // asked for.
        PFN_xrGetOpenGLESGraphicsRequirementsKHR graphicsRequirements = nullptr;
        Check(session->Instance,
              xrGetInstanceProcAddr(session->Instance, "xrGetOpenGLESGraphicsRequirementsKHR",
                                    reinterpret_cast<PFN_xrVoidFunction*>(&graphicsRequirements)),
              "xrGetInstanceProcAddr(xrGetOpenGLESGraphicsRequirementsKHR)");
        XrGraphicsRequirementsOpenGLESKHR requirements{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_ES_KHR};
        Check(session->Instance, graphicsRequirements(session->Instance, session->System, &requirements),
              "xrGetOpenGLESGraphicsRequirementsKHR");
        // Asks the current context, so `Start` has to run on the thread where the OpenGL ES
        // context is current.
        GLint major = 0;
        GLint minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        const XrVersion have = XR_MAKE_VERSION(major, minor, 0);
        // The major number sits in the highest bits, so packed versions compare as integers: 3.1
        // is below a required 3.2 and fails.
        if (have < requirements.minApiVersionSupported)
            throw CallFailed(fmt::format("the runtime needs OpenGL ES {}.{}, the context has {}.{}",
                                         XR_VERSION_MAJOR(requirements.minApiVersionSupported),
                                         XR_VERSION_MINOR(requirements.minApiVersionSupported), major, minor),
                             XR_ERROR_GRAPHICS_DEVICE_INVALID);

        // Passes on the engine's own EGL display, config and context, chained to the session's
        // description.
        XrGraphicsBindingEGLMNDX binding{XR_TYPE_GRAPHICS_BINDING_EGL_MNDX};
        binding.getProcAddress = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(_gpu.GetProcAddress);
        binding.display = _gpu.Display;
        binding.config = _gpu.Config;
        binding.context = _gpu.Context;
        XrSessionCreateInfo sessionInfo{XR_TYPE_SESSION_CREATE_INFO};
        sessionInfo.next = &binding;
        sessionInfo.systemId = session->System;
        Check(session->Instance, xrCreateSession(session->Instance, &sessionInfo, &session->Handle), "xrCreateSession");

        std::uint32_t spaceCount = 0;
        Check(session->Instance, xrEnumerateReferenceSpaces(session->Handle, 0, &spaceCount, nullptr),
              "xrEnumerateReferenceSpaces");
        std::vector<XrReferenceSpaceType> spaces(spaceCount);
        Check(session->Instance, xrEnumerateReferenceSpaces(session->Handle, spaceCount, &spaceCount, spaces.data()),
              "xrEnumerateReferenceSpaces");
        const bool stage = std::find(spaces.begin(), spaces.end(), XR_REFERENCE_SPACE_TYPE_STAGE) != spaces.end();
        XrReferenceSpaceCreateInfo spaceInfo{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
        spaceInfo.referenceSpaceType = stage ? XR_REFERENCE_SPACE_TYPE_STAGE : XR_REFERENCE_SPACE_TYPE_LOCAL;
        spaceInfo.poseInReferenceSpace = IdentityPose();
        // The stage has its origin on the floor, the local space at the eyes. Lowering the origin
        // makes up for it: eyes at height 0 in local space read 1.6 in the app space, about as
        // they would on a stage.
        if (!stage)
            spaceInfo.poseInReferenceSpace.position.y = -LocalFloorDepth;
        // Remembered so that `PollEvents` can tell changes of this space from those of others.
        session->AppSpaceType = spaceInfo.referenceSpaceType;
        Check(session->Instance, xrCreateReferenceSpace(session->Handle, &spaceInfo, &session->AppSpace),
              "xrCreateReferenceSpace");
        spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
        // Set afresh, since the local fallback may have lowered the pose; the view space would
        // otherwise lie 1.6 m below the head.
        spaceInfo.poseInReferenceSpace = IdentityPose();
        Check(session->Instance, xrCreateReferenceSpace(session->Handle, &spaceInfo, &session->ViewSpace),
              "xrCreateReferenceSpace");

        session->Input.Create(session->Instance, session->Handle, session->HandTracking);
        session->Eyes.Create(session->Instance, session->System, session->Handle);
    } catch (const CallFailed& error) {
        Log::Error("[Xr] OpenXR could not start: {}", error.what());
        return false;
    }
    // Stored only when complete, so the other methods need no check for single missing handles.
    _session = std::move(session);
    Log::Info("[Xr] OpenXR runtime {}; {} space; hand tracking {}", _runtimeName,
              _session->AppSpaceType == XR_REFERENCE_SPACE_TYPE_STAGE ? "stage" : "local",
              _session->HandTracking ? "on" : "off");
    MakeCurrent();
    return true;
}

bool OpenXrDevice::HandTrackingOffered() const
{
    return _session && _session->HandTracking;
}

// While the session runs, `xrWaitFrame` in `BeginFrame` blocks to the display's rhythm, so the
// loop needs no pacing of its own.
bool OpenXrDevice::PacesFrames() const
{
    return _session && _session->Running;
}

// Destroys the session, so references into it are dead afterwards; the callers do nothing more
// with theirs.
void OpenXrDevice::Fail(const std::exception& error)
{
    Log::Error("[Xr] OpenXR failed: {}", error.what());
    _session.reset();
    SetState(XrSessionState::Lost);
    SetWantsQuit();
}

void OpenXrDevice::RequestExit()
{
    if (!_session) {
        SetWantsQuit();
        return;
    }
    try {
        // The runtime answers a running session's request with events: stopping, then exiting.
        // `PollEvents` does the rest, so nothing is torn down here.
        if (_session->Running) {
            Check(_session->Instance, xrRequestExitSession(_session->Handle), "xrRequestExitSession");
            return;
        }
    } catch (const CallFailed& error) {
        // A refused request falls through and the session is ended from this side.
        Log::Warning("[Xr] {}", error.what());
    }
    // A session that never began, or has already ended, has nothing to hand back.
    _session.reset();
    SetState(XrSessionState::Exiting);
    SetWantsQuit();
}

// Follows the runtime's state and makes the calls that two of the states demand. A failing call
// throws to `BeginFrame`, which drops the session.
void OpenXrDevice::OnSessionState(int state)
{
    _session->RuntimeState = static_cast<::XrSessionState>(state);
    switch (_session->RuntimeState) {
    case XR_SESSION_STATE_IDLE:
        SetState(engine::XrSessionState::Idle);
        break;
    // OpenXR lets a session begin only in this state; from here on `BeginFrame` waits for frames.
    case XR_SESSION_STATE_READY: {
        XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
        begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        Check(_session->Instance, xrBeginSession(_session->Handle, &begin), "xrBeginSession");
        _session->Running = true;
        SetState(engine::XrSessionState::Ready);
        break;
    }
    case XR_SESSION_STATE_SYNCHRONIZED:
        SetState(engine::XrSessionState::Synchronized);
        break;
    case XR_SESSION_STATE_VISIBLE:
        SetState(engine::XrSessionState::Visible);
        break;
    case XR_SESSION_STATE_FOCUSED:
        SetState(engine::XrSessionState::Focused);
        break;
    // The one state in which a session may be ended. The handle stays, so the session can begin
    // again if the runtime returns to ready.
    case XR_SESSION_STATE_STOPPING:
        Check(_session->Instance, xrEndSession(_session->Handle), "xrEndSession");
        _session->Running = false;
        SetState(engine::XrSessionState::Stopping);
        break;
    case XR_SESSION_STATE_LOSS_PENDING:
        SetState(engine::XrSessionState::Lost);
        break;
    case XR_SESSION_STATE_EXITING:
        SetState(engine::XrSessionState::Exiting);
        break;
    default:
        break;
    }
}

void OpenXrDevice::PollEvents()
{
    bool ended = false;
    XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
    while (!ended && _session) {
        // The last event overwrote the type, and `xrPollEvent` expects the buffer's own type
        // again.
        event = {XR_TYPE_EVENT_DATA_BUFFER};
        const XrResult result = xrPollEvent(_session->Instance, &event);
        // An empty queue is a success code, so `Check` would let it pass; it has to be told apart
        // first.
        if (result == XR_EVENT_UNAVAILABLE)
            break;
        Check(_session->Instance, result, "xrPollEvent");
        switch (event.type) {
        case XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED: {
            // The buffer is large enough for every event; its type field says which structure it
            // really holds.
            const auto& changed = reinterpret_cast<const XrEventDataSessionStateChanged&>(event);
            OnSessionState(changed.state);
            // Later events stay unread, because the instance they would come from is about to be
            // destroyed.
            ended = changed.state == XR_SESSION_STATE_EXITING || changed.state == XR_SESSION_STATE_LOSS_PENDING;
            break;
        }
        case XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING:
            SetState(engine::XrSessionState::Lost);
            ended = true;
            break;
        case XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED:
            _session->Input.ReadProfiles();
            break;
        case XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING: {
            const auto& changed = reinterpret_cast<const XrEventDataReferenceSpaceChangePending&>(event);
            // A recentred local space means nothing to an app that tracks in the stage space, so
            // only a change of the space in use is passed on.
            if (changed.referenceSpaceType == _session->AppSpaceType)
                RaiseTrackingOriginChanged();
            break;
        }
        case XR_TYPE_EVENT_DATA_EVENTS_LOST: {
            const auto& lost = reinterpret_cast<const XrEventDataEventsLost&>(event);
            Log::Warning("[Xr] the runtime dropped {} events", lost.lostEventCount);
            break;
        }
        default:
            break;
        }
    }
    // Done after the loop, whose cases still use the session.
    if (ended) {
        // The session is over for good (exit or loss): give everything back to the runtime.
        _session.reset();
        SetWantsQuit();
    }
}

void OpenXrDevice::BeginFrame()
{
    if (!_session)
        return;
    try {
        // Polled even while the session is not running, since that is how the ready event arrives.
        // It may also stop or drop the session, hence the second check.
        PollEvents();
        if (!_session || !_session->Running)
            return;

        Session& session = *_session;
        XrFrameWaitInfo waitInfo{XR_TYPE_FRAME_WAIT_INFO};
        session.Frame = {XR_TYPE_FRAME_STATE};
        // Blocks until the runtime wants the next frame and gives the time at which it will be
        // shown; head, eyes and input are all read for that time.
        Check(session.Instance, xrWaitFrame(session.Handle, &waitInfo, &session.Frame), "xrWaitFrame");
        XrFrameBeginInfo beginInfo{XR_TYPE_FRAME_BEGIN_INFO};
        Check(session.Instance, xrBeginFrame(session.Handle, &beginInfo), "xrBeginFrame");
        // Set only once the frame has really begun, so `EndFrame` does nothing after a frame that
        // was skipped.
        session.FrameBegun = true;

        const XrTime time = session.Frame.predictedDisplayTime;
        XrFrameInput frame;
        // OpenXR counts time in nanoseconds: 2,500,000,000 becomes 2.5 seconds.
        frame.PredictedDisplayTime = static_cast<double>(time) * 1e-9;
        XrSpaceLocation head{XR_TYPE_SPACE_LOCATION};
        Check(session.Instance, xrLocateSpace(session.ViewSpace, session.AppSpace, time, &head), "xrLocateSpace");
        constexpr XrSpaceLocationFlags valid =
            XR_SPACE_LOCATION_POSITION_VALID_BIT | XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;
        constexpr XrSpaceLocationFlags tracked =
            XR_SPACE_LOCATION_POSITION_TRACKED_BIT | XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT;
        // Both position and orientation have to be valid, or the head keeps its last pose and does
        // not jump to the origin.
        frame.Head = (head.locationFlags & valid) == valid
                         ? openxr::FromRuntimePose(&head.pose.position.x, &head.pose.orientation.x)
                         : Input().Head;
        // One tracked part is enough: a headset that follows only rotation still counts as
        // tracked.
        frame.HeadTracked = (head.locationFlags & tracked) != 0;
        session.EyesLocated = session.Eyes.Locate(session.AppSpace, time, session.Views);
        frame.Eyes = session.Views;
        session.Input.Read(session.AppSpace, time, Focused(), frame);
        // Committed last, so a call that fails on the way leaves the previous input in place.
        CommitInput(std::move(frame));
    } catch (const CallFailed& error) {
        Fail(error);
    }
}

void OpenXrDevice::EndFrame(const EyeDrawer& draw)
{
    if (!_session || !_session->FrameBegun)
        return;
    Session& session = *_session;
    // Cleared before the work, so that a frame is not ended twice even if drawing throws.
    session.FrameBegun = false;
    try {
        // Called also when the runtime wants no picture, because OpenXR requires each begun frame
        // to be ended.
        session.Eyes.EndFrame(session.AppSpace, session.Frame.predictedDisplayTime,
                              session.Frame.shouldRender != XR_FALSE, session.Views, draw);
    } catch (const CallFailed& error) {
        Fail(error);
    }
}

void OpenXrDevice::SendHaptic(XrHand hand, HapticImpulse impulse)
{
    if (!_session || !_session->Running)
        return;
    try {
        _session->Input.Vibrate(hand, impulse);
    } catch (const CallFailed& error) {
        // A lost vibration is no reason to end the session, so it is only logged.
        Log::Warning("[Xr] {}", error.what());
    }
}

} // namespace engine
