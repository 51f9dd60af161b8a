// Swapchains backed by GL textures in the application's context, the frame loop with its pacing and state
// changes, hand tracking, and the read-back of each submitted eye into a PNG in the output folder.

#include "Runtime.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

namespace xrtest {

namespace {

// CreateSwapchain accepts exactly what is listed here. OpenXR applications read the list as
// ordered by preference, so one that takes the first entry renders in sRGB.
constexpr std::int64_t Formats[] = {GL_SRGB8_ALPHA8, GL_RGBA8};
constexpr uint32_t ImagesPerSwapchain = 3;
constexpr int HandJointCount = XR_HAND_JOINT_COUNT_EXT;

// Uses the steady clock, so a change of the wall clock cannot make the predicted display times
// jump or run backwards.
std::int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reports the violation itself and leaves the consequence to the caller: CreateSwapchain fails,
// DestroySwapchain skips only its GL work, and EndFrame goes on without reading the eyes back.
bool ContextCurrent(const Session& session, const char* call)
{
    if (eglGetCurrentContext() == session.Binding.context)
        return true;
    Violation(XR_ERROR_RUNTIME_FAILURE, std::string(call) + " without the session's EGL context current");
    return false;
}

// Turns a handle into its swapchain, or null if the live session does not hold it. The handle is
// just the object's address, so it is compared with the known pointers before anyone dereferences
// it; a stale or made-up handle is turned away without touching its memory.
Swapchain* CheckedSwapchain(XrSwapchain handle)
{
    Instance* instance = CurrentInstance();
    if (!instance || !instance->Live)
        return nullptr;
    auto* swapchain = reinterpret_cast<Swapchain*>(handle);
    return instance->Live->Swapchains.contains(swapchain) ? swapchain : nullptr;
}

// ---- PNG -------------------------------------------------------------------------------------------------------

void PutBigEndian(std::vector<unsigned char>& out, uint32_t value)
{
    // The most significant byte goes first, as PNG wants its numbers: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    // The length counts the data alone, while the checksum covers the type and the data, so the
    // start is taken after the length has been written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// Writes RGBA rows given bottom-up (as GL reads them) as a top-down PNG, through a temporary file so that a
// reader never sees half a picture.
void WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba)
{
    std::vector<unsigned char> raw;
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int row = height - 1; row >= 0; --row) {
        // Each PNG row begins with a byte that names its filter, and 0 means unfiltered. A picture
        // of 2 by 2 pixels therefore gives 2 * (1 + 8) = 18 raw bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + static_cast<long>(row * stride),
                   rgba.begin() + static_cast<long>((row + 1) * stride));
    }
    // compressBound gives the worst case, so the buffer is large enough for any content; compress
    // then sets packedSize to the length really used, and the resize cuts off the rest.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);

    std::vector<unsigned char> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    const std::string temporary = path + ".tmp";
    // The stream is an unnamed temporary that closes at the end of this statement, so its buffer
    // has reached the file before the rename below.
    std::ofstream(temporary, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
    std::rename(temporary.c_str(), path.c_str());
}

// Saves the part of the last released image that one view shows. It needs the session's context
// current, which EndFrame checks first. With no output path, or with no image released yet, it
// does nothing.
void ReadBack(Session& session, const Swapchain& swapchain, const XrRect2Di& rect, int side)
{
    const std::string path = OutputPath(side == 0 ? "eye-left.png" : "eye-right.png");
    if (path.empty() || swapchain.LastReleased < 0)
        return;
    // This runs in the application's own context, so its read framebuffer binding is remembered
    // here and put back once the pixels are out.
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, session.ReadFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           swapchain.Images[static_cast<size_t>(swapchain.LastReleased)], 0);
    std::vector<unsigned char> rgba(static_cast<size_t>(rect.extent.width) * static_cast<size_t>(rect.extent.height)
                                    * 4);
    glReadPixels(rect.offset.x, rect.offset.y, rect.extent.width, rect.extent.height, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    // Detaches the image again, so that the session's framebuffer does not keep a texture alive
    // after DestroySwapchain has deleted it.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    WritePng(path, rect.extent.width, rect.extent.height, rgba);
}

// Replaces the status file after each accepted frame. The state goes out as the number of its enum
// value. Without a layer the file says "layers 0" and has no view lines; with one, each view line
// holds the position followed by the rotation as x, y, z, w.
void WriteStatus(const Session& session, const XrCompositionLayerProjection* layer)
{
    const std::string path = OutputPath("status.txt");
    if (path.empty())
        return;
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary);
        out << "frames " << session.FramesEnded << "\n";
        out << "state " << session.State << "\n";
        out << "layers " << (layer ? 1 : 0) << "\n";
        for (uint32_t i = 0; layer && i < layer->viewCount; ++i) {
            const auto& pose = layer->views[i].pose;
            out << "view" << i << " " << pose.position.x << " " << pose.position.y << " " << pose.position.z << " "
                << pose.orientation.x << " " << pose.orientation.y << " " << pose.orientation.z << " "
                << pose.orientation.w << "\n";
        }
    }
    std::rename(temporary.c_str(), path.c_str());
}

// The session follows the script: worn and focused as it says, once the first frame has been shown.
void FollowScript(Session& session)
{
    if (!session.Running || session.ExitRequested || session.FramesEnded == 0)
        return;
    const Script script = ReadScript();
    // Worn decides first: a headset that is not worn goes to SYNCHRONIZED whatever Focus says.
    const XrSessionState wanted = !script.Worn   ? XR_SESSION_STATE_SYNCHRONIZED
                                  : script.Focus ? XR_SESSION_STATE_FOCUSED
                                                 : XR_SESSION_STATE_VISIBLE;
    // Walk one step at a time, as runtimes do, so that every state in between is reported.
    static constexpr XrSessionState ladder[] = {XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE,
                                                XR_SESSION_STATE_FOCUSED};
    // The position of a state on the ladder, or -1 for a state that is not on it, such as READY.
    // From there the walk's first step up lands on SYNCHRONIZED.
    const auto rank = [](XrSessionState state) {
        for (int i = 0; i < 3; ++i)
            if (ladder[i] == state)
                return i;
        return -1;
    };
    int now = rank(session.State);
    const int target = rank(wanted);
    // From FOCUSED to a headset taken off, this goes 2, 1, 0 and reports VISIBLE and then
    // SYNCHRONIZED. From READY to FOCUSED it goes -1, 0, 1, 2 and reports three changes. The
    // target is one of the three rungs, so `now` is a valid index after each step.
    while (now != target) {
        now += target > now ? 1 : -1;
        ChangeState(session, ladder[now]);
    }
}

// ---- swapchains ------------------------------------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession handle, uint32_t capacity, uint32_t* count,
                                                         int64_t* out)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    *count = static_cast<uint32_t>(std::size(Formats));
    // OpenXR's two-call pattern: a first call with capacity 0 asks for the count, a second brings
    // an array of that size. The count is set before either return, so a caller whose array is too
    // small also learns the size it needs.
    if (capacity == 0)
        return XR_SUCCESS;
    if (capacity < std::size(Formats))
        return XR_ERROR_SIZE_INSUFFICIENT;
    std::copy(std::begin(Formats), std::end(Formats), out);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL CreateSwapchain(XrSession handle, const XrSwapchainCreateInfo* info, XrSwapchain* out)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO || !out)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrCreateSwapchain without its info");
    if (std::find(std::begin(Formats), std::end(Formats), info->format) == std::end(Formats))
        return Violation(XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED, "a swapchain format that was not offered");
    // One sample, one face, one layer and one mip level are what the rest of this code relies on:
    // the storage below has a single level, and ReadBack attaches the image as a plain 2D texture.
    if (info->width == 0 || info->height == 0 || info->width > 4096 || info->height > 4096 || info->sampleCount != 1
        || info->faceCount != 1 || info->arraySize != 1 || info->mipCount != 1)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "a swapchain of sizes the runtime does not offer");
    auto* session = reinterpret_cast<Session*>(handle);
    // Checked before anything is allocated, since texture names mean something only in the
    // session's context, and a refusal here leaves nothing to clean up.
    if (!ContextCurrent(*session, "xrCreateSwapchain"))
        return XR_ERROR_RUNTIME_FAILURE;
    auto* swapchain = new Swapchain();
    // DestroySwapchain and the context check reach the session through this pointer.
    swapchain->Owner = session;
    swapchain->Width = static_cast<int>(info->width);
    swapchain->Height = static_cast<int>(info->height);
    swapchain->Format = info->format;
    swapchain->Images.resize(ImagesPerSwapchain);
    glGenTextures(static_cast<GLsizei>(ImagesPerSwapchain), swapchain->Images.data());
    for (GLuint texture : swapchain->Images) {
        glBindTexture(GL_TEXTURE_2D, texture);
        // Immutable storage: size and format are fixed here for the life of the texture, and the
        // application only draws into it.
        glTexStorage2D(GL_TEXTURE_2D, 1, static_cast<GLenum>(info->format), swapchain->Width, swapchain->Height);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Registering the swapchain is what makes its handle valid, because CheckedSwapchain looks in
    // this set.
    session->Swapchains.insert(swapchain);
    *out = reinterpret_cast<XrSwapchain>(swapchain);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySwapchain(XrSwapchain handle)
{
    Swapchain* swapchain = CheckedSwapchain(handle);
    if (!swapchain)
        return Violation(XR_ERROR_HANDLE_INVALID, "xrDestroySwapchain of an unknown swapchain");
    // The same texture names may belong to other textures in another context, so GL is left alone
    // unless the session's context is current. The swapchain itself goes either way, and the call
    // still succeeds.
    if (ContextCurrent(*swapchain->Owner, "xrDestroySwapchain"))
        glDeleteTextures(static_cast<GLsizei>(swapchain->Images.size()), swapchain->Images.data());
    // Taken out of the set before the delete, so that the set never holds a dangling pointer and
    // later calls with this handle are refused.
    swapchain->Owner->Swapchains.erase(swapchain);
    delete swapchain;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainImages(XrSwapchain handle, uint32_t capacity, uint32_t* count,
                                                        XrSwapchainImageBaseHeader* images)
{
    Swapchain* swapchain = CheckedSwapchain(handle);
    if (!swapchain)
        return XR_ERROR_HANDLE_INVALID;
    *count = static_cast<uint32_t>(swapchain->Images.size());
    // The same two-call pattern as for the formats: capacity 0 only asks for the count.
    if (capacity == 0)
        return XR_SUCCESS;
    if (capacity < swapchain->Images.size())
        return XR_ERROR_SIZE_INSUFFICIENT;
    auto* gles = reinterpret_cast<XrSwapchainImageOpenGLESKHR*>(images);
    for (size_t i = 0; i < swapchain->Images.size(); ++i) {
        // The caller has to fill in the type of each element beforehand, as it tells what the
        // array really holds. A wrong type stops the loop, and the elements before it are already
        // filled in by then.
        if (gles[i].type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_ES_KHR)
            return Violation(XR_ERROR_VALIDATION_FAILURE, "swapchain images that are not GLES images");
        gles[i].image = swapchain->Images[i];
    }
    return XR_SUCCESS;
}

// Hands out the images in turn, 0, 1, 2 and then 0 again, and queues each index until its release.
// Several may be acquired at once, but no more than the swapchain has, or the same image would be
// handed out twice.
XRAPI_ATTR XrResult XRAPI_CALL AcquireSwapchainImage(XrSwapchain handle, const XrSwapchainImageAcquireInfo* info,
                                                     uint32_t* index)
{
    Swapchain* swapchain = CheckedSwapchain(handle);
    if (!swapchain)
        return XR_ERROR_HANDLE_INVALID;
    if (info && info->type != XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "an acquire info without its type");
    if (swapchain->Acquired.size() >= swapchain->Images.size())
        return Violation(XR_ERROR_CALL_ORDER_INVALID, "every swapchain image is already acquired");
    *index = swapchain->NextIndex;
    swapchain->Acquired.push_back(swapchain->NextIndex);
    swapchain->NextIndex = (swapchain->NextIndex + 1) % static_cast<uint32_t>(swapchain->Images.size());
    return XR_SUCCESS;
}

// Marks the oldest acquired image as ready to draw into. It returns at once whatever the timeout,
// because EndFrame copies the pixels out before it returns and so holds on to no image. One flag
// serves the whole swapchain, so a second wait is refused until the first image has been released.
XRAPI_ATTR XrResult XRAPI_CALL WaitSwapchainImage(XrSwapchain handle, const XrSwapchainImageWaitInfo* info)
{
    Swapchain* swapchain = CheckedSwapchain(handle);
    if (!swapchain)
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrWaitSwapchainImage without its info");
    if (swapchain->Acquired.empty() || swapchain->Waited)
        return Violation(XR_ERROR_CALL_ORDER_INVALID, "xrWaitSwapchainImage without an acquired image");
    swapchain->Waited = true;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL ReleaseSwapchainImage(XrSwapchain handle, const XrSwapchainImageReleaseInfo* info)
{
    Swapchain* swapchain = CheckedSwapchain(handle);
    if (!swapchain)
        return XR_ERROR_HANDLE_INVALID;
    if (info && info->type != XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "a release info without its type");
    // Waiting requires an acquired image, so a set flag also means that the queue has a front to
    // take.
    if (!swapchain->Waited)
        return Violation(XR_ERROR_CALL_ORDER_INVALID, "xrReleaseSwapchainImage of an image that was not waited for");
    // Images are released in the order they were acquired. The index is kept because ReadBack
    // takes its pixels from this image when a layer refers to the swapchain.
    swapchain->LastReleased = static_cast<int>(swapchain->Acquired.front());
    swapchain->Acquired.pop_front();
    swapchain->Waited = false;
    return XR_SUCCESS;
}

// ---- the frame loop --------------------------------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL WaitFrame(XrSession handle, const XrFrameWaitInfo* info, XrFrameState* state)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if ((info && info->type != XR_TYPE_FRAME_WAIT_INFO) || !state || state->type != XR_TYPE_FRAME_STATE)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrWaitFrame without its frame state");
    auto* session = reinterpret_cast<Session*>(handle);
    if (!session->Running)
        return Violation(XR_ERROR_SESSION_NOT_RUNNING, "xrWaitFrame on a session that is not running");
    // Read anew for each frame, so a changed frame rate takes effect while the session runs.
    const Script script = ReadScript();
    // Rates below 1 count as 1, which rules out a division by zero and keeps the period to a
    // second at most. A rate of 90 gives 11111111 ns.
    const auto period = static_cast<std::int64_t>(1e9 / std::max(1.0F, script.FrameRate));
    const std::int64_t now = NowNanoseconds();
    // The next display time is one period after the last, or now if the application has fallen
    // further behind. With a period of 10 ms and a last prediction of 100 ms, a call at 95
    // predicts 110, while a call at 130 predicts 130 and does not try to make up for the missed
    // frames.
    const std::int64_t next = std::max(session->LastPredicted + period, now);
    // Sleeps until one period before the predicted time: the call at 95 ms that predicts 110 waits
    // 5 ms and wakes at 100. A late call gives a negative wait, which becomes 0.
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<std::int64_t>(0, next - period - now)));
    session->LastPredicted = next;
    // EndFrame accepts only display times found in this set, and trimming it to eight keeps it
    // from growing with the session.
    session->PredictedTimes.insert(next);
    while (session->PredictedTimes.size() > 8)
        session->PredictedTimes.erase(session->PredictedTimes.begin());
    // BeginFrame uses this up, so each begin needs a wait of its own. It is a different flag from
    // the one on a swapchain.
    session->Waited = true;
    state->predictedDisplayTime = next;
    state->predictedDisplayPeriod = period;
    // A session that is merely synchronized keeps its frame loop going but is told not to draw;
    // EndFrame takes a frame without layers.
    state->shouldRender = session->State == XR_SESSION_STATE_VISIBLE || session->State == XR_SESSION_STATE_FOCUSED;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL BeginFrame(XrSession handle, const XrFrameBeginInfo* info)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (info && info->type != XR_TYPE_FRAME_BEGIN_INFO)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "a frame begin info without its type");
    auto* session = reinterpret_cast<Session*>(handle);
    if (!session->Running)
        return Violation(XR_ERROR_SESSION_NOT_RUNNING, "xrBeginFrame on a session that is not running");
    if (!session->Waited)
        return Violation(XR_ERROR_CALL_ORDER_INVALID, "xrBeginFrame without xrWaitFrame");
    session->Waited = false;
    // A begin while another frame is still open drops that frame and starts a new one.
    // XR_FRAME_DISCARDED is a success code, so the application carries on and ends only the new
    // frame.
    const bool discarded = session->FrameBegun;
    session->FrameBegun = true;
    return discarded ? XR_FRAME_DISCARDED : XR_SUCCESS;
}

// Checks one submitted layer and returns the first rule it breaks. EndFrame relies on this when it
// later treats the layer as a projection with two views and uses their swapchains without checking
// again.
XrResult CheckLayer(Session& session, const XrCompositionLayerBaseHeader* header)
{
    if (!header || header->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION)
        return Violation(XR_ERROR_LAYER_INVALID, "a layer that is not a projection layer");
    const auto* layer = reinterpret_cast<const XrCompositionLayerProjection*>(header);
    if (!ValidSpace(layer->space))
        return Violation(XR_ERROR_HANDLE_INVALID, "a projection layer in an unknown space");
    if (layer->viewCount != 2 || !layer->views)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "a projection layer without two views");
    for (uint32_t i = 0; i < 2; ++i) {
        const auto& view = layer->views[i];
        if (view.type != XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW)
            return Violation(XR_ERROR_VALIDATION_FAILURE, "a projection view without its type");
        Swapchain* swapchain = CheckedSwapchain(view.subImage.swapchain);
        if (!swapchain)
            return Violation(XR_ERROR_HANDLE_INVALID, "a projection view of an unknown swapchain");
        // It is not enough that some image was once released: an image still acquired could be
        // drawn into while it is shown, so the queue must be empty as well.
        if (swapchain->LastReleased < 0 || !swapchain->Acquired.empty())
            return Violation(XR_ERROR_LAYER_INVALID, "a projection view of a swapchain with no released image");
        const auto& rect = view.subImage.imageRect;
        // The rectangle may touch the far edge but not cross it: in an image 2048 wide, an offset
        // of 1024 with a width of 1024 passes and a width of 1025 does not. Both eyes can thus
        // share one swapchain side by side.
        if (rect.offset.x < 0 || rect.offset.y < 0 || rect.extent.width <= 0 || rect.extent.height <= 0
            || rect.offset.x + rect.extent.width > swapchain->Width
            || rect.offset.y + rect.extent.height > swapchain->Height)
            return Violation(XR_ERROR_SWAPCHAIN_RECT_INVALID, "a projection view outside its image");
        const auto& q = view.pose.orientation;
        // Compares the squared length with 1, which needs no square root. A length of 1.0004 is
        // off by about 0.0008 and passes; 1.001 is off by about 0.002 and is refused.
        if (std::abs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0F) > 1e-3F)
            return Violation(XR_ERROR_POSE_INVALID, "a projection view whose rotation is not a unit quaternion");
    }
    (void)session;
    return XR_SUCCESS;
}

// Closes the frame: validates the whole submission, saves the two eyes as pictures, writes the
// status and then lets the script move the session on.
XRAPI_ATTR XrResult XRAPI_CALL EndFrame(XrSession handle, const XrFrameEndInfo* info)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_FRAME_END_INFO)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrEndFrame without its info");
    auto* session = reinterpret_cast<Session*>(handle);
    if (!session->Running)
        return Violation(XR_ERROR_SESSION_NOT_RUNNING, "xrEndFrame on a session that is not running");
    if (!session->FrameBegun)
        return Violation(XR_ERROR_CALL_ORDER_INVALID, "xrEndFrame without xrBeginFrame");
    // The time has to be one that WaitFrame handed out and that is still among those kept, so an
    // application cannot make up its own or use a long outdated one.
    if (!session->PredictedTimes.contains(info->displayTime))
        return Violation(XR_ERROR_TIME_INVALID, "xrEndFrame with a display time that no xrWaitFrame predicted");
    if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE)
        return Violation(XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED, "a blend mode that was not offered");
    if (info->layerCount > XR_MIN_COMPOSITION_LAYERS_SUPPORTED)
        return Violation(XR_ERROR_LAYER_LIMIT_EXCEEDED, "more layers than the runtime takes");
    // Every layer is checked before the session is touched, so a refused call leaves the frame
    // open and uncounted, and the application can end it again with a corrected submission.
    for (uint32_t i = 0; i < info->layerCount; ++i)
        if (const XrResult result = CheckLayer(*session, info->layers[i]); XR_FAILED(result))
            return result;
    session->FrameBegun = false;
    ++session->FramesEnded;

    const XrCompositionLayerProjection* projection = nullptr;
    if (info->layerCount > 0) {
        // Only the first layer is read back and reported; further ones are validated and go no
        // further.
        projection = reinterpret_cast<const XrCompositionLayerProjection*>(info->layers[0]);
        if (ContextCurrent(*session, "xrEndFrame"))
            for (uint32_t i = 0; i < 2; ++i)
                ReadBack(*session, *CheckedSwapchain(projection->views[i].subImage.swapchain),
                         projection->views[i].subImage.imageRect, static_cast<int>(i));
    }
    // Written before the script is followed, so the file shows the state in which this frame was
    // submitted, and a change made below appears with the next one.
    WriteStatus(*session, projection);
    FollowScript(*session);
    // FollowScript leaves a session alone once its exit has been requested. If that happens while
    // it is still READY, this step takes it to SYNCHRONIZED after its frame.
    if (session->State == XR_SESSION_STATE_READY)
        ChangeState(*session, XR_SESSION_STATE_SYNCHRONIZED);
    return XR_SUCCESS;
}

// ---- hand tracking ---------------------------------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL CreateHandTracker(XrSession handle, const XrHandTrackerCreateInfoEXT* info,
                                                 XrHandTrackerEXT* out)
{
    if (!ValidSession(handle))
        return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT || !out)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrCreateHandTrackerEXT without its info");
    if (info->handJointSet != XR_HAND_JOINT_SET_DEFAULT_EXT)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "a hand joint set that is not the default");
    auto* session = reinterpret_cast<Session*>(handle);
    auto* tracker = new HandTracker();
    tracker->Owner = session;
    // Used as the index into the script's hands, where 1 is the right one.
    tracker->Side = info->hand == XR_HAND_RIGHT_EXT ? 1 : 0;
    session->Trackers.insert(tracker);
    *out = reinterpret_cast<XrHandTrackerEXT>(tracker);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyHandTracker(XrHandTrackerEXT handle)
{
    Instance* instance = CurrentInstance();
    auto* tracker = reinterpret_cast<HandTracker*>(handle);
    // Like the swapchains, a tracker's handle is its address and is looked up in the live session
    // before it is dereferenced.
    if (!instance || !instance->Live || !instance->Live->Trackers.contains(tracker))
        return Violation(XR_ERROR_HANDLE_INVALID, "xrDestroyHandTrackerEXT of an unknown tracker");
    instance->Live->Trackers.erase(tracker);
    delete tracker;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL LocateHandJoints(XrHandTrackerEXT handle, const XrHandJointsLocateInfoEXT* info,
                                                XrHandJointLocationsEXT* locations)
{
    Instance* instance = CurrentInstance();
    auto* tracker = reinterpret_cast<HandTracker*>(handle);
    if (!instance || !instance->Live || !instance->Live->Trackers.contains(tracker))
        return Violation(XR_ERROR_HANDLE_INVALID, "xrLocateHandJointsEXT of an unknown tracker");
    if (!info || info->type != XR_TYPE_HAND_JOINTS_LOCATE_INFO_EXT || !locations
        || locations->type != XR_TYPE_HAND_JOINT_LOCATIONS_EXT)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "xrLocateHandJointsEXT without its info or locations");
    // The loop below writes all the joints without asking again, so the caller's array must have
    // exactly that many elements.
    if (locations->jointCount != HandJointCount || !locations->jointLocations)
        return Violation(XR_ERROR_VALIDATION_FAILURE, "hand joint locations that do not hold every joint");
    if (!ValidSpace(info->baseSpace))
        return Violation(XR_ERROR_HANDLE_INVALID, "hand joints located in an unknown space");
    const Script script = ReadScript();
    const ScriptHand& hand = script.Hands[tracker->Side];
    locations->isActive = hand.HandTracked;
    // The pose of the caller's base space in the stage; Relative uses it to express each joint in
    // that space.
    const XrPosef base = StagePose(*reinterpret_cast<Space*>(info->baseSpace));
    for (int joint = 0; joint < HandJointCount; ++joint) {
        auto& location = locations->jointLocations[joint];
        // An untracked hand is no error: the call succeeds, isActive is false, and cleared flags
        // tell the caller to ignore the pose and radius, which are not written.
        if (!hand.HandTracked) {
            location.locationFlags = 0;
            continue;
        }
        // The joints are laid out forwards from the palm, a centimetre apart, which is enough to tell them apart.
        XrPosef pose = PoseFromScript(hand.Palm);
        // Joint 0 stays at the palm and joint 25, the last, ends up 0.25 m away. The shift comes
        // before the change to the base space and is not turned by the palm's rotation; all joints
        // share the palm's orientation.
        pose.position.z -= 0.01F * static_cast<float>(joint);
        location.pose = Relative(base, pose);
        location.radius = 0.01F;
        location.locationFlags = XR_SPACE_LOCATION_POSITION_VALID_BIT | XR_SPACE_LOCATION_ORIENTATION_VALID_BIT
                                 | XR_SPACE_LOCATION_POSITION_TRACKED_BIT | XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT;
    }
    return XR_SUCCESS;
}

} // namespace

// Finds the function behind an OpenXR name that this part of the runtime implements, and returns
// null for any other name.
PFN_xrVoidFunction LookupFrame(const std::string& n)
{
// Each use expands to a comparison that returns on a match, so the list below is a chain of early
// returns. The cast gives all functions the one generic type, and the caller has to cast back to
// the real signature before calling.
#define XRTEST_FN(entry, fn)                                                                                           \
    if (n == entry)                                                                                                    \
        return reinterpret_cast<PFN_xrVoidFunction>(fn);
    XRTEST_FN("xrEnumerateSwapchainFormats", EnumerateSwapchainFormats)
    XRTEST_FN("xrCreateSwapchain", CreateSwapchain)
    XRTEST_FN("xrDestroySwapchain", DestroySwapchain)
    XRTEST_FN("xrEnumerateSwapchainImages", EnumerateSwapchainImages)
    XRTEST_FN("xrAcquireSwapchainImage", AcquireSwapchainImage)
    XRTEST_FN("xrWaitSwapchainImage", WaitSwapchainImage)
    XRTEST_FN("xrReleaseSwapchainImage", ReleaseSwapchainImage)
    XRTEST_FN("xrWaitFrame", WaitFrame)
    XRTEST_FN("xrBeginFrame", BeginFrame)
    XRTEST_FN("xrEndFrame", EndFrame)
    Instance* instance = CurrentInstance();
    // Functions of an extension may be found only if the instance was created with it, so without
    // hand tracking these names fall through to null.
    if (instance && instance->Extensions.contains(XR_EXT_HAND_TRACKING_EXTENSION_NAME)) {
        XRTEST_FN("xrCreateHandTrackerEXT", CreateHandTracker)
        XRTEST_FN("xrDestroyHandTrackerEXT", DestroyHandTracker)
        XRTEST_FN("xrLocateHandJointsEXT", LocateHandJoints)
    }
#undef XRTEST_FN
    return nullptr;
}

} // namespace xrtest
