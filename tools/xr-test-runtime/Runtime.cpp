// The test runtime's entry point, instance, system, session life cycle, events and spaces.

#include "Runtime.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <openxr/openxr_reflection.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

// The loader's negotiation structures, as its documentation defines them (Debian's headers do not ship them).
enum XrLoaderInterfaceStructs {
    XR_LOADER_INTERFACE_STRUCT_UNINTIALIZED = 0,
    XR_LOADER_INTERFACE_STRUCT_LOADER_INFO,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST,
    XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST,
};

// Filled by the loader and only read here. The two sides share nothing but the memory layout, so
// field order and types must stay as they are; the negotiation compares structSize with sizeof to
// catch a mismatch.
struct XrNegotiateLoaderInfo {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t minInterfaceVersion;
    uint32_t maxInterfaceVersion;
    XrVersion minApiVersion;
    XrVersion maxApiVersion;
};

// The loader fills in the first three fields to say which layout it expects, and the runtime
// answers through the last three. The same layout rule applies as for the loader info.
struct XrNegotiateRuntimeRequest {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t runtimeInterfaceVersion;
    XrVersion runtimeApiVersion;
    PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

namespace xrtest {

namespace {

// The two structure versions must match the loader's exactly, while the interface version only has
// to lie within the range the loader offers.
constexpr uint32_t LoaderInfoVersion = 1;
constexpr uint32_t RuntimeRequestVersion = 1;
constexpr uint32_t RuntimeInterfaceVersion = 1;
// The one system id handed out. It must not be 0, which OpenXR reserves for the null system.
constexpr XrSystemId TheSystem = 1;
// Distance between the eyes in metres. LocateViews puts each eye half of it, 0.032, to its side of
// the head.
constexpr float Ipd = 0.064F;
// Height in metres of the local space's origin above the stage's origin, which is the common
// origin for every pose in StagePose.
constexpr float LocalOriginHeight = 1.6F;

// The single instance, owned here from CreateInstance to DestroyInstance and null outside that
// time. Handles are this pointer cast to the OpenXR type, and the live session and its spaces are
// reached through it.
Instance* theInstance = nullptr;

// Candidates only: hand tracking is listed here but is offered just when the script allows it, so
// go through Offered instead of reading this table alone.
const char* const OfferedExtensions[] = {
    XR_KHR_OPENGL_ES_ENABLE_EXTENSION_NAME,
    XR_MNDX_EGL_ENABLE_EXTENSION_NAME,
    XR_EXT_HAND_TRACKING_EXTENSION_NAME,
};

// Shared by enumeration and instance creation, so an application is refused exactly those
// extensions it would not be shown under the same script.
bool Offered(const std::string& name)
{
    // This has to come before the loop, since the table also holds this name and would offer it
    // whatever the script says.
    if (name == XR_EXT_HAND_TRACKING_EXTENSION_NAME)
        return ReadScript().HandTracking;
    for (const char* offered : OfferedExtensions)
        if (name == offered)
            return true;
    return false;
}

// OpenXR's two-call pattern: the application first asks with capacity 0 for the count, then calls
// again with an array of that size. The count is written before any capacity check, so a caller
// whose array is too small still learns the size it needs. With two values, capacity 0 gives
// success and count 2, capacity 1 gives a size error and count 2, and capacity 2 copies both.
template <class T>
XrResult TwoCall(uint32_t capacity, uint32_t* count, T* out, const std::vector<T>& values)
{
    if (!count)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "a count output is null");
    *count = static_cast<uint32_t>(values.size());
    // A size query succeeds whether or not an array was passed, so out may be null here.
    if (capacity == 0)
        return XR_SUCCESS;
    // A short array is an ordinary outcome and not logged as a violation. Nothing is copied, not
    // even the part that would fit.
    if (capacity < values.size())
        return XR_ERROR_SIZE_INSUFFICIENT;
    if (!out)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "an array output is null");
    // Elements are assigned whole, their type fields included. Callers that demand typed output
    // structures must therefore check them before calling, as the application's values are gone
    // afterwards.
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = values[i];
    return XR_SUCCESS;
}

// OpenXR stores w last, while this glm constructor takes it first. Passing the members in storage
// order would compile and give a wrong rotation.
glm::quat Quat(const XrQuaternionf& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

XrQuaternionf Quat(const glm::quat& q)
{
    return {q.x, q.y, q.z, q.w};
}

glm::vec3 Vec(const XrVector3f& v)
{
    return {v.x, v.y, v.z};
}

XrVector3f Vec(const glm::vec3& v)
{
    return {v.x, v.y, v.z};
}

// Expresses a pose given in outer's frame in the frame outer itself is given in: the inner
// position is turned by outer's rotation, then moved by its position. With outer at (0, 1.6, 0)
// and turned 90 degrees about y, an inner position of (1, 0, 0) becomes (0, 1.6, -1). The order
// matters, as swapping the arguments gives another pose.
XrPosef Compose(const XrPosef& outer, const XrPosef& inner)
{
    XrPosef result;
    result.orientation = Quat(Quat(outer.orientation) * Quat(inner.orientation));
    result.position = Vec(Vec(outer.position) + Quat(outer.orientation) * Vec(inner.position));
    return result;
}

// A value-initialized pose has an all-zero quaternion, which is no rotation at all, so w must be
// set to 1.
XrPosef Identity()
{
    XrPosef pose{};
    pose.orientation.w = 1;
    return pose;
}

// ---- instance and system -------------------------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char* layerName, uint32_t capacity,
                                                                    uint32_t* count, XrExtensionProperties* out)
{
    // This runtime holds no API layers, so a query for any layer's extensions fails.
    if (layerName)
        return XR_ERROR_API_LAYER_NOT_PRESENT;
    std::vector<XrExtensionProperties> values;
    for (const char* name : OfferedExtensions) {
        if (!Offered(name))
            continue;
        // The remaining fields start at zero, so the name stays terminated after strncpy, which is
        // told to leave the last byte alone.
        XrExtensionProperties properties{XR_TYPE_EXTENSION_PROPERTIES};
        std::strncpy(properties.extensionName, name, XR_MAX_EXTENSION_NAME_SIZE - 1);
        properties.extensionVersion = 1;
        values.push_back(properties);
    }
    // Checks every element the application claims to have, even those beyond the number that will
    // be filled. A size query has capacity 0 and skips the loop.
    if (out)
        for (uint32_t i = 0; i < capacity; ++i)
            if (out[i].type != XR_TYPE_EXTENSION_PROPERTIES)
                return Violation(XR_ERROR_VALIDATION_FAILURE, "extension properties without their type");
    return TwoCall(capacity, count, out, values);
}

XRAPI_ATTR XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* out)
{
    if (!info || info->type != XR_TYPE_INSTANCE_CREATE_INFO || !out)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrCreateInstance without its create info");
    // One instance at a time. This is a refusal and not a violation, so nothing is logged, and
    // creation works again after xrDestroyInstance.
    if (theInstance)
        return XR_ERROR_LIMIT_REACHED;
    if (info->applicationInfo.applicationName[0] == '\0')
        return Violation(XR_ERROR_NAME_INVALID, "an empty application name");
    // Any 1.x version is accepted; the minor and patch numbers are not looked at.
    if (XR_VERSION_MAJOR(info->applicationInfo.apiVersion) != 1)
        return XR_ERROR_API_VERSION_UNSUPPORTED;
    // Held by a unique_ptr until every extension is accepted, so the early return below frees it
    // and leaves theInstance null for another attempt.
    auto instance = std::make_unique<Instance>();
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
        const std::string name = info->enabledExtensionNames[i];
        if (!Offered(name))
            return XR_ERROR_EXTENSION_NOT_PRESENT;
        instance->Extensions.insert(name);
    }
    // Ownership passes to the global here, and DestroyInstance deletes it. From this line on
    // ValidInstance accepts the handle.
    theInstance = instance.release();
    *out = reinterpret_cast<XrInstance>(theInstance);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyInstance(XrInstance handle)
{
    if (!ValidInstance(handle))
        return Violation(XR_ERROR_HANDLE_INVALID, "xrDestroyInstance of an unknown instance");
    // Logged for the test to see, but destruction goes on: the result passed to Violation is
    // ignored.
    if (theInstance->Live)
        Violation(XR_SUCCESS, "the instance was destroyed before its session");
    // The instance's sets and each set's actions are raw owning pointers, so the actions must go
    // before the set that lists them.
    for (ActionSet* set : theInstance->ActionSets) {
        for (Action* action : set->Actions)
            delete action;
        delete set;
    }
    delete theInstance;
    // Needed so that ValidInstance, ValidSession and ValidSpace reject old handles without
    // touching freed memory, and so that CreateInstance can run again.
    theInstance = nullptr;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProperties(XrInstance handle, XrInstanceProperties* properties)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!properties || properties->type != XR_TYPE_INSTANCE_PROPERTIES)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "instance properties without their type");
    properties->runtimeVersion = XR_MAKE_VERSION(0, 1, 0);
    std::strncpy(properties->runtimeName, "xr-test-runtime", XR_MAX_RUNTIME_NAME_SIZE - 1);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL ResultToString(XrInstance, XrResult value, char buffer[XR_MAX_RESULT_STRING_SIZE])
{
// Turns each entry of the reflection header's result list into a case that writes the enumerator's
// own name, so the names follow the headers the runtime is built with.
#define XRTEST_RESULT_CASE(name, number)                                                                               \
    case number:                                                                                                       \
        std::strncpy(buffer, #name, XR_MAX_RESULT_STRING_SIZE - 1);                                                    \
        return XR_SUCCESS;
    // The default label stands outside the list macro and catches values the headers do not know,
    // so 12345 becomes "XR_UNKNOWN_RESULT_12345".
    switch (value) {
        XR_LIST_ENUM_XrResult(XRTEST_RESULT_CASE) default
            : std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "XR_UNKNOWN_RESULT_%d", value);
    }
#undef XRTEST_RESULT_CASE
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL StructureTypeToString(XrInstance, XrStructureType value,
                                                     char buffer[XR_MAX_STRUCTURE_NAME_SIZE])
{
    // Prints the number for every type, known or not, so no table has to be kept.
    std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "XR_STRUCTURE_TYPE_%d", value);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetSystem(XrInstance handle, const XrSystemGetInfo* info, XrSystemId* system)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_SYSTEM_GET_INFO || !system)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrGetSystem without its info");
    // Only a head-mounted display is simulated; a handheld form factor gets a plain refusal, not a
    // violation.
    if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY)
        return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
    *system = TheSystem;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetSystemProperties(XrInstance handle, XrSystemId system, XrSystemProperties* properties)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (system != TheSystem)
        return XR_ERROR_SYSTEM_INVALID;
    if (!properties || properties->type != XR_TYPE_SYSTEM_PROPERTIES)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "system properties without their type");
    properties->systemId = TheSystem;
    properties->vendorId = 0;
    std::strncpy(properties->systemName, "test headset", XR_MAX_SYSTEM_NAME_SIZE - 1);
    properties->graphicsProperties.maxSwapchainImageWidth = 4096;
    properties->graphicsProperties.maxSwapchainImageHeight = 4096;
    properties->graphicsProperties.maxLayerCount = XR_MIN_COMPOSITION_LAYERS_SUPPORTED;
    properties->trackingProperties.orientationTracking = XR_TRUE;
    properties->trackingProperties.positionTracking = XR_TRUE;
    // Walks the application's chain of extension structures. Types it does not know are passed
    // over, as OpenXR asks of a runtime, and the base header is enough to read type and next for
    // any of them.
    for (auto* next = static_cast<XrBaseOutStructure*>(properties->next); next; next = next->next) {
        if (next->type != XR_TYPE_SYSTEM_HAND_TRACKING_PROPERTIES_EXT)
            continue;
        // Asking about hand tracking without enabling it is an application error. Offered has
        // already tied the extension to the script at instance creation, so once it is enabled the
        // answer below is a plain yes.
        if (!theInstance->Extensions.contains(XR_EXT_HAND_TRACKING_EXTENSION_NAME))
            return Violation(XR_ERROR_VALIDATION_FAILURE, "hand-tracking properties without the extension");
        reinterpret_cast<XrSystemHandTrackingPropertiesEXT*>(next)->supportsHandTracking = XR_TRUE;
    }
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetOpenGLESGraphicsRequirements(XrInstance handle, XrSystemId system,
                                                               XrGraphicsRequirementsOpenGLESKHR* requirements)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (system != TheSystem)
        return XR_ERROR_SYSTEM_INVALID;
    if (!requirements || requirements->type != XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_ES_KHR)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "graphics requirements without their type");
    requirements->minApiVersionSupported = XR_MAKE_VERSION(3, 0, 0);
    requirements->maxApiVersionSupported = XR_MAKE_VERSION(3, 2, 0);
    // CreateSession refuses to work until this is set. It belongs to the instance and is never
    // cleared here, so one query covers later sessions of the same instance.
    theInstance->GraphicsRequirementsQueried = true;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL StringToPath(XrInstance handle, const char* text, XrPath* path)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    // Only the leading slash is checked. The message guards against null itself, because text may
    // be the very argument that failed.
    if (!text || text[0] != '/' || !path)
        return Violation(XR_ERROR_PATH_FORMAT_INVALID, std::string("a malformed path: ") + (text ? text : "null"));
    *path = ToPath(*theInstance, text);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL PathToString(XrInstance handle, XrPath path, uint32_t capacity, uint32_t* count,
                                            char* buffer)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    // Path ids are indexes into Paths, so the range check comes before the lookup; 0 is the null
    // path and has no text to give.
    if (path == XR_NULL_PATH || path >= theInstance->Paths.size())
        return XR_ERROR_PATH_INVALID;
    const std::string& text = theInstance->Paths[path];
    // The terminator is counted, as OpenXR requires: "/user/hand/left" has 15 characters and
    // reports a count of 16.
    std::vector<char> chars(text.begin(), text.end());
    chars.push_back('\0');
    return TwoCall(capacity, count, buffer, chars);
}

// Script changes become events only here, and only while a session is live. They are queued before
// the queue is read, so a change seen in this call can already be returned by it. Each call hands
// out one event, oldest first, so applications must loop until none is available.
XRAPI_ATTR XrResult XRAPI_CALL PollEvent(XrInstance handle, XrEventDataBuffer* event)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!event || event->type != XR_TYPE_EVENT_DATA_BUFFER)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrPollEvent without an event buffer");
    if (Session* session = theInstance->Live) {
        const Script script = ReadScript();
        // Script.Recentres is a running count compared with the last one seen. A jump from 1 to 3
        // between two polls is therefore reported as one recentring, with one event for each of
        // the two spaces below.
        if (script.Recentres > session->RecentresSeen) {
            session->RecentresSeen = script.Recentres;
            for (auto type : {XR_REFERENCE_SPACE_TYPE_STAGE, XR_REFERENCE_SPACE_TYPE_LOCAL}) {
                // Every OpenXR event fits in XrEventDataBuffer, so the specific event is written
                // over a zeroed buffer and queued as the generic type.
                XrEventDataBuffer buffer{};
                auto& changed = reinterpret_cast<XrEventDataReferenceSpaceChangePending&>(buffer);
                changed = {XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING};
                changed.session = reinterpret_cast<XrSession>(session);
                changed.referenceSpaceType = type;
                // Tells the application that the old and new origins cannot be related, so it must
                // not use the pose. The identity below just keeps that field well formed.
                changed.poseValid = XR_FALSE;
                changed.poseInPreviousSpace = Identity();
                PushEvent(*theInstance, buffer);
            }
        }
        // The state test keeps the loss from being announced again on every poll while the script
        // still asks for it.
        if (script.Lose && session->State != XR_SESSION_STATE_LOSS_PENDING)
            ChangeState(*session, XR_SESSION_STATE_LOSS_PENDING);
    }
    if (theInstance->Events.empty())
        return XR_EVENT_UNAVAILABLE;
    *event = theInstance->Events.front();
    theInstance->Events.pop_front();
    return XR_SUCCESS;
}

// ---- session ---------------------------------------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL CreateSession(XrInstance handle, const XrSessionCreateInfo* info, XrSession* out)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_SESSION_CREATE_INFO || !out)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrCreateSession without its create info");
    if (info->systemId != TheSystem)
        return XR_ERROR_SYSTEM_INVALID;
    // The flag is set by GetOpenGLESGraphicsRequirements, which Lookup gives out only when the
    // OpenGL ES extension is enabled. That extension therefore needs no check of its own here.
    if (!theInstance->GraphicsRequirementsQueried)
        return Violation(XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING,
                         "xrCreateSession before the graphics requirements");
    if (theInstance->Live)
        return XR_ERROR_LIMIT_REACHED;
    const XrGraphicsBindingEGLMNDX* binding = nullptr;
    // The binding may sit anywhere in the chain. The walk does not stop at the first match, so the
    // last one would win.
    for (auto* next = static_cast<const XrBaseInStructure*>(info->next); next; next = next->next)
        if (next->type == XR_TYPE_GRAPHICS_BINDING_EGL_MNDX)
            binding = reinterpret_cast<const XrGraphicsBindingEGLMNDX*>(next);
    if (!binding)
        return Violation(XR_ERROR_GRAPHICS_DEVICE_INVALID, "xrCreateSession without the EGL binding");
    if (!theInstance->Extensions.contains(XR_MNDX_EGL_ENABLE_EXTENSION_NAME))
        return Violation(XR_ERROR_VALIDATION_FAILURE, "the EGL binding without its extension");
    if (!binding->display || !binding->context || !binding->getProcAddress)
        return Violation(XR_ERROR_GRAPHICS_DEVICE_INVALID, "an EGL binding with empty handles");
    // The framebuffer below is created in whichever context is current, so it has to be the one
    // the session was bound to.
    if (eglGetCurrentContext() != binding->context)
        return Violation(XR_ERROR_GRAPHICS_DEVICE_INVALID, "the bound EGL context is not current");

    auto* session = new Session();
    // Owner must be set before the first ChangeState, which queues its event through it.
    session->Owner = theInstance;
    session->Binding = *binding;
    // The chain belongs to the application and need only live for the duration of the call, so the
    // stored copy must not keep a pointer into it.
    session->Binding.next = nullptr;
    glGenFramebuffers(1, &session->ReadFramebuffer);
    theInstance->Live = session;
    *out = reinterpret_cast<XrSession>(session);
    // Both changes are queued at once. The state is already ready when this returns, while the
    // application sees idle and then ready as it polls.
    ChangeState(*session, XR_SESSION_STATE_IDLE);
    ChangeState(*session, XR_SESSION_STATE_READY);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySession(XrSession handle)
{
    if (!ValidSession(handle))
        return Violation(XR_ERROR_HANDLE_INVALID, "xrDestroySession of an unknown session");
    auto* session = reinterpret_cast<Session*>(handle);
    // Leftover children are reported, but the session is still destroyed.
    if (!session->Spaces.empty() || !session->Swapchains.empty() || !session->Trackers.empty())
        Violation(XR_SUCCESS, "the session was destroyed before its spaces, swapchains or hand trackers");
    // Framebuffer names are meaningful only in the context that made them. With another context
    // current, the delete could hit a framebuffer of the application's own.
    if (eglGetCurrentContext() == session->Binding.context)
        glDeleteFramebuffers(1, &session->ReadFramebuffer);
    for (Space* space : session->Spaces)
        delete space;
    theInstance->Live = nullptr;
    // State changes still in the queue carry this session's handle, which is about to point at
    // freed memory, so they are dropped before the application can poll them.
    std::erase_if(theInstance->Events, [&](const XrEventDataBuffer& event) {
        return event.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED
               && reinterpret_cast<const XrEventDataSessionStateChanged&>(event).session == handle;
    });
    delete session;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL BeginSession(XrSession handle, const XrSessionBeginInfo* info)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_SESSION_BEGIN_INFO)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrBeginSession without its info");
    auto* session = reinterpret_cast<Session*>(handle);
    // Tested before the state, so a second xrBeginSession is reported as already running and not
    // as not ready.
    if (session->Running)
        return Violation(XR_ERROR_SESSION_RUNNING, "xrBeginSession on a running session");
    if (session->State != XR_SESSION_STATE_READY)
        return Violation(XR_ERROR_SESSION_NOT_READY, "xrBeginSession before the ready state");
    if (info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    // Beginning only marks the session as running and leaves its state at ready; no event is
    // queued here.
    session->Running = true;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EndSession(XrSession handle)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    auto* session = reinterpret_cast<Session*>(handle);
    if (!session->Running)
        return Violation(XR_ERROR_SESSION_NOT_RUNNING, "xrEndSession on a session that is not running");
    if (session->State != XR_SESSION_STATE_STOPPING)
        return Violation(XR_ERROR_SESSION_NOT_STOPPING, "xrEndSession before the stopping state");
    // Cleared before the state changes, so by the time the idle event is queued the session no
    // longer counts as running.
    session->Running = false;
    ChangeState(*session, XR_SESSION_STATE_IDLE);
    // Exiting follows only when the application asked to leave. A session that was stopped for
    // another reason stays idle.
    if (session->ExitRequested)
        ChangeState(*session, XR_SESSION_STATE_EXITING);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL RequestExitSession(XrSession handle)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    auto* session = reinterpret_cast<Session*>(handle);
    if (!session->Running)
        return Violation(XR_ERROR_SESSION_NOT_RUNNING, "xrRequestExitSession on a session that is not running");
    // Remembered until EndSession, which uses it to choose whether idle is followed by exiting.
    session->ExitRequested = true;
    // OpenXR allows no jump from focused to stopping, so the session steps down through each
    // state. ChangeState updates State at once, so the tests are a ladder and must keep this
    // order: from focused the application sees visible, synchronized and stopping, and from
    // synchronized just stopping.
    if (session->State == XR_SESSION_STATE_FOCUSED)
        ChangeState(*session, XR_SESSION_STATE_VISIBLE);
    if (session->State == XR_SESSION_STATE_VISIBLE)
        ChangeState(*session, XR_SESSION_STATE_SYNCHRONIZED);
    ChangeState(*session, XR_SESSION_STATE_STOPPING);
    return XR_SUCCESS;
}

// ---- spaces and views -----------------------------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL EnumerateReferenceSpaces(XrSession handle, uint32_t capacity, uint32_t* count,
                                                        XrReferenceSpaceType* out)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    std::vector<XrReferenceSpaceType> values = {XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL};
    // A script without a stage lets tests cover headsets that have no room set up.
    // CreateReferenceSpace makes the same test, so what is listed and what can be created agree.
    if (ReadScript().Stage)
        values.push_back(XR_REFERENCE_SPACE_TYPE_STAGE);
    return TwoCall(capacity, count, out, values);
}

XRAPI_ATTR XrResult XRAPI_CALL CreateReferenceSpace(XrSession handle, const XrReferenceSpaceCreateInfo* info,
                                                    XrSpace* out)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO || !out)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrCreateReferenceSpace without its info");
    const auto type = info->referenceSpaceType;
    if (type != XR_REFERENCE_SPACE_TYPE_VIEW && type != XR_REFERENCE_SPACE_TYPE_LOCAL
        && !(type == XR_REFERENCE_SPACE_TYPE_STAGE && ReadScript().Stage))
        return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
    // Compares the squared length with 1. The identity passes exactly, a w of 1.01 gives 1.0201
    // and is refused for being 0.0201 off, and an all-zero quaternion is off by 1. Relative and
    // Compose rely on unit rotations.
    const auto& q = info->poseInReferenceSpace.orientation;
    if (std::abs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0F) > 1e-3F)
        return Violation(XR_ERROR_POSE_INVALID, "a reference space with a rotation that is not a unit quaternion");
    auto* session = reinterpret_cast<Session*>(handle);
    auto* space = new Space();
    space->Owner = session;
    space->Reference = type;
    space->Offset = info->poseInReferenceSpace;
    // The set owns the space until DestroySpace or DestroySession deletes it. Membership is also
    // what makes the handle valid in ValidSpace.
    session->Spaces.insert(space);
    *out = reinterpret_cast<XrSpace>(space);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySpace(XrSpace handle)
{
    if (!ValidSpace(handle))
        return Violation(XR_ERROR_HANDLE_INVALID, "xrDestroySpace of an unknown space");
    auto* space = reinterpret_cast<Space*>(handle);
    // Must come before the delete, or ValidSpace would go on accepting a freed pointer.
    space->Owner->Spaces.erase(space);
    delete space;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetReferenceSpaceBoundsRect(XrSession handle, XrReferenceSpaceType, XrExtent2Df* bounds)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    *bounds = {0, 0};
    // A success code and not an error: it says that there are no bounds, which the zero size above
    // repeats.
    return XR_SPACE_BOUNDS_UNAVAILABLE;
}

XRAPI_ATTR XrResult XRAPI_CALL LocateSpace(XrSpace handle, XrSpace baseHandle, XrTime time, XrSpaceLocation* location)
{
    if (!ValidSpace(handle) || !ValidSpace(baseHandle))
        return Violation(XR_ERROR_HANDLE_INVALID, "xrLocateSpace with an unknown space");
    if (!location || location->type != XR_TYPE_SPACE_LOCATION)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrLocateSpace without a location to fill");
    // The time is only checked. The pose comes from the script and the synced input, so it does
    // not depend on which time is asked for.
    if (time <= 0)
        return Violation(XR_ERROR_TIME_INVALID, "xrLocateSpace at a time that is not positive");
    const auto& space = *reinterpret_cast<Space*>(handle);
    const auto& base = *reinterpret_cast<Space*>(baseHandle);
    constexpr XrSpaceLocationFlags all = XR_SPACE_LOCATION_POSITION_VALID_BIT | XR_SPACE_LOCATION_ORIENTATION_VALID_BIT
                                         | XR_SPACE_LOCATION_POSITION_TRACKED_BIT
                                         | XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT;
    // Set first so that a space that cannot be located returns success with no valid flags and a
    // well-formed pose. Applications must read the flags, not just the result.
    location->locationFlags = 0;
    location->pose = Identity();
    if (space.PoseAction) {
        // A controller is located only while its action is bound, which takes a synced, focused session.
        const Session& session = *space.Owner;
        if (!session.Focused || session.Profile == "none")
            return XR_SUCCESS;
    }
    // Both spaces are resolved against the stage, which lets any two of them be related whatever
    // their kinds.
    location->pose = Relative(StagePose(base), StagePose(space));
    location->locationFlags = all;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurations(XrInstance handle, XrSystemId system, uint32_t capacity,
                                                           uint32_t* count, XrViewConfigurationType* out)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (system != TheSystem)
        return XR_ERROR_SYSTEM_INVALID;
    return TwoCall(capacity, count, out, std::vector{XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO});
}

XRAPI_ATTR XrResult XRAPI_CALL GetViewConfigurationProperties(XrInstance handle, XrSystemId system,
                                                              XrViewConfigurationType type,
                                                              XrViewConfigurationProperties* properties)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (system != TheSystem)
        return XR_ERROR_SYSTEM_INVALID;
    if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    properties->viewConfigurationType = type;
    properties->fovMutable = XR_FALSE;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurationViews(XrInstance handle, XrSystemId system,
                                                               XrViewConfigurationType type, uint32_t capacity,
                                                               uint32_t* count, XrViewConfigurationView* out)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (system != TheSystem)
        return XR_ERROR_SYSTEM_INVALID;
    if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    // Checked before TwoCall overwrites the elements, types included. A null array or a capacity
    // of 0 skips the loop.
    for (uint32_t i = 0; out && i < capacity; ++i)
        if (out[i].type != XR_TYPE_VIEW_CONFIGURATION_VIEW)
            return Violation(XR_ERROR_VALIDATION_FAILURE, "view configuration views without their type");
    const Script script = ReadScript();
    XrViewConfigurationView view{XR_TYPE_VIEW_CONFIGURATION_VIEW};
    // The size per eye comes from the script, so a test can keep its images small. The maximum
    // below matches the swapchain limit reported by GetSystemProperties.
    view.recommendedImageRectWidth = static_cast<uint32_t>(script.EyeWidth);
    view.recommendedImageRectHeight = static_cast<uint32_t>(script.EyeHeight);
    view.maxImageRectWidth = 4096;
    view.maxImageRectHeight = 4096;
    view.recommendedSwapchainSampleCount = 1;
    view.maxSwapchainSampleCount = 1;
    // One entry per eye, both alike, in the same number and order as LocateViews returns.
    return TwoCall(capacity, count, out, std::vector{view, view});
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateEnvironmentBlendModes(XrInstance handle, XrSystemId system,
                                                              XrViewConfigurationType type, uint32_t capacity,
                                                              uint32_t* count, XrEnvironmentBlendMode* out)
{
    if (!ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (system != TheSystem)
        return XR_ERROR_SYSTEM_INVALID;
    if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    return TwoCall(capacity, count, out, std::vector{XR_ENVIRONMENT_BLEND_MODE_OPAQUE});
}

// Places two eyes on either side of the scripted head and gives their poses in the space the
// application names. The head is read from the script on each call, so a change in the script
// shows without any input sync.
XRAPI_ATTR XrResult XRAPI_CALL LocateViews(XrSession handle, const XrViewLocateInfo* info, XrViewState* state,
                                           uint32_t capacity, uint32_t* count, XrView* views)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_VIEW_LOCATE_INFO || !state || state->type != XR_TYPE_VIEW_STATE)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrLocateViews without its info or state");
    if (!ValidSpace(info->space))
        return Violation(XR_ERROR_HANDLE_INVALID, "xrLocateViews in an unknown space");
    if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    if (info->displayTime <= 0)
        return Violation(XR_ERROR_TIME_INVALID, "xrLocateViews at a time that is not positive");
    for (uint32_t i = 0; views && i < capacity; ++i)
        if (views[i].type != XR_TYPE_VIEW)
            return Violation(XR_ERROR_VALIDATION_FAILURE, "views without their type");
    // Two views with their types set, index 0 for the left eye and 1 for the right, as primary
    // stereo requires.
    std::vector<XrView> located(2, {XR_TYPE_VIEW});
    const XrPosef head = PoseFromScript(ReadScript().Head);
    const XrPosef base = StagePose(*reinterpret_cast<Space*>(info->space));
    for (int side = 0; side < 2; ++side) {
        XrPosef eye = Identity();
        // The offset is in the head's own axes, with +x to the right: -0.032 for the left eye and
        // +0.032 for the right. Compose then turns it with the head, so the eyes stay beside each
        // other when the head rolls or turns.
        eye.position.x = side == 0 ? -Ipd / 2 : Ipd / 2;
        located[side].pose = Relative(base, Compose(head, eye));
        // Each eye sees a little further outwards than inwards, as real lenses do.
        const float outer = 0.8F;
        const float inner = 0.7F;
        // Angles in radians, in the order left, right, up, down, with left and down negative. The
        // left eye gets -0.8 to 0.7 and the right eye -0.7 to 0.8, mirror images of each other. Up
        // and down differ too, so code that assumes a symmetric view shows up in the image.
        located[side].fov = {side == 0 ? -outer : -inner, side == 0 ? inner : outer, 0.75F, -0.8F};
    }
    // The result is kept so that the state is filled in for a size query as well as for a full
    // call.
    const XrResult result = TwoCall(capacity, count, views, located);
    state->viewStateFlags = XR_VIEW_STATE_POSITION_VALID_BIT | XR_VIEW_STATE_ORIENTATION_VALID_BIT
                            | XR_VIEW_STATE_POSITION_TRACKED_BIT | XR_VIEW_STATE_ORIENTATION_TRACKED_BIT;
    return result;
}

// The one function the loader gets directly; everything else is fetched through it by name. A null
// handle is legal, as some functions are needed before an instance exists, and Lookup then limits
// what it gives out.
XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance handle, const char* name, PFN_xrVoidFunction* function)
{
    if (!name || !function)
        return XR_ERROR_VALIDATION_FAILURE;
    if (handle != XR_NULL_HANDLE && !ValidInstance(handle))
        return XR_ERROR_HANDLE_INVALID;
    *function = Lookup(name, handle != XR_NULL_HANDLE);
    return *function ? XR_SUCCESS : XR_ERROR_FUNCTION_UNSUPPORTED;
}

} // namespace

// ---- shared helpers --------------------------------------------------------------------------------------------

XrResult Violation(XrResult result, const std::string& what)
{
    // Applications may call from several threads, and the lock keeps their lines from mixing in
    // the log.
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fprintf(stderr, "xr-test-runtime: %s\n", what.c_str());
    // Opened in append mode and closed again for each message, so the lines are on file even if
    // the application crashes right after.
    if (const std::string path = OutputPath("errors.txt"); !path.empty())
        std::ofstream(path, std::ios::app) << what << "\n";
    return result;
}

// An unset or empty variable gives an empty string, which callers take as "write no file". With
// the folder set to "out", the name "states.txt" gives "out/states.txt".
std::string OutputPath(const char* name)
{
    const char* folder = std::getenv("QUAMEL_XR_TEST_OUT");
    return folder && *folder ? std::string(folder) + "/" + name : std::string();
}

Instance* CurrentInstance()
{
    return theInstance;
}

// Compares addresses without following the handle, so an arbitrary or outdated value can be
// tested. The null check comes first because a null handle would otherwise equal a missing
// instance.
bool ValidInstance(XrInstance instance)
{
    return theInstance && instance == reinterpret_cast<XrInstance>(theInstance);
}

// Accepts only the live session, so callers may cast the handle to Session and use theInstance
// after this returns true.
bool ValidSession(XrSession session)
{
    return theInstance && theInstance->Live && session == reinterpret_cast<XrSession>(theInstance->Live);
}

// Looks the pointer up in the live session's set and does not follow it. This covers reference and
// action spaces alike, provided whoever creates them inserts them there.
bool ValidSpace(XrSpace space)
{
    return theInstance && theInstance->Live && theInstance->Live->Spaces.contains(reinterpret_cast<Space*>(space));
}

// Gives equal texts equal ids, which OpenXR requires, since applications compare paths as numbers.
// An id is the index of its text in Paths, so entries must never be removed or reordered while the
// instance lives. Index 0 is the null path, so that slot has to be filled before the first real
// path is added.
XrPath ToPath(Instance& instance, const std::string& text)
{
    if (auto found = instance.PathIds.find(text); found != instance.PathIds.end())
        return found->second;
    const XrPath path = instance.Paths.size();
    instance.Paths.push_back(text);
    instance.PathIds.emplace(text, path);
    return path;
}

// The reverse lookup, giving an empty string for an id past the end so that callers can compare
// the text without checking first.
std::string FromPath(const Instance& instance, XrPath path)
{
    return path < instance.Paths.size() ? instance.Paths[path] : std::string();
}

void PushEvent(Instance& instance, const XrEventDataBuffer& event)
{
    instance.Events.push_back(event);
}

// The one way a session's state should change: it updates the state, queues the event the
// application polls, and adds the state's number to states.txt for a test to read. State is set at
// once, so the session can be ahead of what the application has polled.
void ChangeState(Session& session, XrSessionState state)
{
    session.State = state;
    XrEventDataBuffer buffer{};
    auto& changed = reinterpret_cast<XrEventDataSessionStateChanged&>(buffer);
    // Assigning from the type alone also clears the other fields, so the ones below are set
    // afterwards.
    changed = {XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED};
    changed.session = reinterpret_cast<XrSession>(&session);
    changed.state = state;
    changed.time = session.LastPredicted;
    // The event is copied into the queue, so the local buffer may go out of scope.
    PushEvent(*session.Owner, buffer);
    if (const std::string path = OutputPath("states.txt"); !path.empty())
        std::ofstream(path, std::ios::app) << state << "\n";
}

// The script's orientation is ordered x, y, z, w, like OpenXR's and unlike glm's constructor. The
// values are taken as they are, without normalizing.
XrPosef PoseFromScript(const ScriptPose& pose)
{
    XrPosef result;
    result.position = {pose.Position[0], pose.Position[1], pose.Position[2]};
    result.orientation = {pose.Orientation[0], pose.Orientation[1], pose.Orientation[2], pose.Orientation[3]};
    return result;
}

// The inverse of Compose: it gives pose as seen from base, so Relative(base, Compose(base, p)) is
// p again. The difference in position is turned into base's axes, not just subtracted. With base
// at (0, 1.6, 0) and no rotation, the stage origin comes out at (0, -1.6, 0).
XrPosef Relative(const XrPosef& base, const XrPosef& pose)
{
    const glm::quat inverse = glm::inverse(Quat(base.orientation));
    XrPosef result;
    result.orientation = Quat(inverse * Quat(pose.orientation));
    result.position = Vec(inverse * (Vec(pose.position) - Vec(base.position)));
    return result;
}

// Resolves a space to a pose in the stage's frame by finding its origin and then adding the offset
// it was created with. Action spaces take their origin from the hand poses in session.Synced,
// while a view space asks the script anew, so the head can move between syncs and the hands do
// not. A stage space falls through all the branches and keeps the identity.
XrPosef StagePose(const Space& space)
{
    XrPosef origin = Identity();
    if (space.PoseAction) {
        const Session& session = *space.Owner;
        // The comparison's result is the index: true, or 1, for the right hand, and 0 for any
        // other path.
        const ScriptHand& hand = session.Synced.Hands[FromPath(*session.Owner, space.Subaction) == "/user/hand/right"];
        // Which pose an action gives depends on what it is bound to in the current profile.
        bool aim = false;
        // Every Profile value other than "simple" looks up the touch controller's suggestions. The
        // text must match the path the application suggested bindings for, as it is the key in
        // Suggested.
        const std::string profile =
            "/interaction_profiles/"
            + std::string(session.Profile == "simple" ? "khr/simple_controller" : "oculus/touch_controller");
        // One suggestion that ties this action to an aim pose is enough. With no suggestions for
        // the profile, or none that match, the grip pose is used.
        if (auto found = session.Owner->Suggested.find(profile); found != session.Owner->Suggested.end())
            for (const Binding& binding : found->second)
                if (binding.Action == reinterpret_cast<XrAction>(space.PoseAction)
                    && binding.Path.ends_with("/aim/pose"))
                    aim = true;
        origin = PoseFromScript(aim ? hand.Aim : hand.Grip);
    } else if (space.Reference == XR_REFERENCE_SPACE_TYPE_VIEW) {
        origin = PoseFromScript(ReadScript().Head);
    } else if (space.Reference == XR_REFERENCE_SPACE_TYPE_LOCAL) {
        origin.position.y = LocalOriginHeight;
    }
    // The offset is in the origin's own axes, so it goes in as the inner pose. A local space with
    // an offset of (0, -1.6, 0) ends up exactly at the stage's origin.
    return Compose(origin, space.Offset);
}

// Compares the name with each entry in turn. Functions for input and frames are looked up
// elsewhere, and a null result makes GetInstanceProcAddr report the function as unsupported. A new
// function in this file has to be listed here, or applications cannot reach it.
PFN_xrVoidFunction Lookup(const char* name, bool instanceCreated)
{
    const std::string n = name;
// Returns from Lookup on a match, so the order of the entries matters only around the check for an
// instance. The cast drops the signature, and the application casts back to the type that goes
// with the name.
#define XRTEST_FN(entry, fn)                                                                                           \
    if (n == entry)                                                                                                    \
        return reinterpret_cast<PFN_xrVoidFunction>(fn);
    // These three have to work with a null instance handle, so they stand above the check that
    // ends the search when there is no instance.
    XRTEST_FN("xrGetInstanceProcAddr", GetInstanceProcAddr)
    XRTEST_FN("xrEnumerateInstanceExtensionProperties", EnumerateInstanceExtensionProperties)
    XRTEST_FN("xrCreateInstance", CreateInstance)
    if (!instanceCreated)
        return nullptr;
    XRTEST_FN("xrDestroyInstance", DestroyInstance)
    XRTEST_FN("xrGetInstanceProperties", GetInstanceProperties)
    XRTEST_FN("xrResultToString", ResultToString)
    XRTEST_FN("xrStructureTypeToString", StructureTypeToString)
    XRTEST_FN("xrGetSystem", GetSystem)
    XRTEST_FN("xrGetSystemProperties", GetSystemProperties)
    XRTEST_FN("xrStringToPath", StringToPath)
    XRTEST_FN("xrPathToString", PathToString)
    XRTEST_FN("xrPollEvent", PollEvent)
    XRTEST_FN("xrCreateSession", CreateSession)
    XRTEST_FN("xrDestroySession", DestroySession)
    XRTEST_FN("xrBeginSession", BeginSession)
    XRTEST_FN("xrEndSession", EndSession)
    XRTEST_FN("xrRequestExitSession", RequestExitSession)
    XRTEST_FN("xrEnumerateReferenceSpaces", EnumerateReferenceSpaces)
    XRTEST_FN("xrCreateReferenceSpace", CreateReferenceSpace)
    XRTEST_FN("xrDestroySpace", DestroySpace)
    XRTEST_FN("xrGetReferenceSpaceBoundsRect", GetReferenceSpaceBoundsRect)
    XRTEST_FN("xrLocateSpace", LocateSpace)
    XRTEST_FN("xrEnumerateViewConfigurations", EnumerateViewConfigurations)
    XRTEST_FN("xrGetViewConfigurationProperties", GetViewConfigurationProperties)
    XRTEST_FN("xrEnumerateViewConfigurationViews", EnumerateViewConfigurationViews)
    XRTEST_FN("xrEnumerateEnvironmentBlendModes", EnumerateEnvironmentBlendModes)
    XRTEST_FN("xrLocateViews", LocateViews)
#undef XRTEST_FN
    if (theInstance && theInstance->Extensions.contains(XR_KHR_OPENGL_ES_ENABLE_EXTENSION_NAME)
        && n == "xrGetOpenGLESGraphicsRequirementsKHR")
        return reinterpret_cast<PFN_xrVoidFunction>(GetOpenGLESGraphicsRequirements);
    // Reached only for names not handled above. The input functions are asked first, and the frame
    // functions have the last word.
    if (PFN_xrVoidFunction function = LookupInput(n))
        return function;
    return LookupFrame(n);
}

} // namespace xrtest

// The entry point the OpenXR loader looks for by name after opening the library, hence the C
// linkage and the forced visibility. It checks that both sides agree on the structures and the
// interface version, then hands over GetInstanceProcAddr, through which everything else is found.
extern "C" __attribute__((visibility("default"))) XrResult
xrNegotiateLoaderRuntimeInterface(const XrNegotiateLoaderInfo* loaderInfo, XrNegotiateRuntimeRequest* runtimeRequest)
{
    // Type, version and size must all match before any other field is trusted to be where this
    // code expects it. The null checks come first because the rest follow the pointers.
    if (!loaderInfo || !runtimeRequest || loaderInfo->structType != XR_LOADER_INTERFACE_STRUCT_LOADER_INFO
        || loaderInfo->structVersion != xrtest::LoaderInfoVersion
        || loaderInfo->structSize != sizeof(XrNegotiateLoaderInfo)
        || runtimeRequest->structType != XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST
        || runtimeRequest->structVersion != xrtest::RuntimeRequestVersion
        || runtimeRequest->structSize != sizeof(XrNegotiateRuntimeRequest))
        return XR_ERROR_INITIALIZATION_FAILED;
    // The loader's range must include version 1: a range of 1 to 1 passes, and one that starts at
    // 2 is refused.
    if (loaderInfo->minInterfaceVersion > xrtest::RuntimeInterfaceVersion
        || loaderInfo->maxInterfaceVersion < xrtest::RuntimeInterfaceVersion)
        return XR_ERROR_INITIALIZATION_FAILED;
    // The answer is written only once every check has passed, so a refused request is left as the
    // loader filled it.
    runtimeRequest->runtimeInterfaceVersion = xrtest::RuntimeInterfaceVersion;
    // The API version of the headers this was built with, which the loader can compare with what
    // an application asks for.
    runtimeRequest->runtimeApiVersion = XR_CURRENT_API_VERSION;
    runtimeRequest->getInstanceProcAddr = xrtest::GetInstanceProcAddr;
    return XR_SUCCESS;
}
