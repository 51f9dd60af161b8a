/*
 * Draws the stereo picture into images the runtime owns, one swapchain per eye, and hands them
 * back as a projection layer. Create sets up the swapchains, then in each frame Locate fetches the
 * eye views and EndFrame draws and submits. The two share the raw views and a flag saying whether
 * they are usable, so EndFrame sends a layer only after a Locate that succeeded. Runtime errors
 * surface as CallFailed, except in Destroy, which ignores results. Destroy must run while the
 * session still exists, because the swapchains belong to it.
 */
#include "Xr/OpenXr/OpenXrEyes.h"

#include "Core/Log.h"
#include "Xr/OpenXr/OpenXrSpace.h"

#define XR_USE_GRAPHICS_API_OPENGL_ES
#define XR_USE_PLATFORM_EGL
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <algorithm>
#include <cstring>

// OpenXR's structures are filled as {XR_TYPE_...}: the type first and every other field zero.
#pragma clang diagnostic ignored "-Wmissing-field-initializers"

namespace engine::openxr {

namespace {

constexpr XrDuration ImageWaitTimeout = 1'000'000'000; // 1 s, in nanoseconds
// In order of preference: ChooseFormat takes the first entry here that the runtime offers,
// whatever place it has in the runtime's own list.
constexpr std::int64_t PreferredFormats[] = {GL_SRGB8_ALPHA8, GL_RGBA8};

// Reads the layout Locate writes: 0 to 2 are the position, 3 to 6 the orientation as x, y, z, w.
// Changing that order means changing both places and FovOf.
XrPosef PoseOf(const std::array<float, 11>& raw)
{
    XrPosef pose;
    pose.position = {raw[0], raw[1], raw[2]};
    pose.orientation = {raw[3], raw[4], raw[5], raw[6]};
    return pose;
}

// Elements 7 to 10 are left, right, up and down, which is also the field order of XrFovf.
XrFovf FovOf(const std::array<float, 11>& raw)
{
    return {raw[7], raw[8], raw[9], raw[10]};
}

} // namespace

OpenXrEyes::~OpenXrEyes()
{
    Destroy();
}

// Asks twice, first for the count and then for the values. If the runtime lists GL_RGBA8 before
// GL_SRGB8_ALPHA8, the sRGB format is still returned, since the outer loop walks our preferences.
// If it lists neither, its first format is used.
std::int64_t OpenXrEyes::ChooseFormat() const
{
    std::uint32_t count = 0;
    Check(_instance, xrEnumerateSwapchainFormats(_session, 0, &count, nullptr), "xrEnumerateSwapchainFormats");
    std::vector<std::int64_t> formats(count);
    Check(_instance, xrEnumerateSwapchainFormats(_session, count, &count, formats.data()),
          "xrEnumerateSwapchainFormats");
    // The second call may report fewer formats than the first, and the leftover zeros must not be
    // taken for formats.
    formats.resize(count);
    for (const auto preferred : PreferredFormats)
        if (std::find(formats.begin(), formats.end(), preferred) != formats.end())
            return preferred;
    if (formats.empty())
        throw CallFailed("the runtime offers no swapchain format", XR_ERROR_RUNTIME_FAILURE);
    // The runtime lists its best format first.
    return formats.front();
}

// Needs a live session, and a Destroy before any second call, because the swapchain handles are
// overwritten. Each handle is stored as soon as it is made, so when a later step throws, Destroy
// still releases the earlier ones.
void OpenXrEyes::Create(XrInstance instance, std::uint64_t system, XrSession session)
{
    _instance = instance;
    _session = session;
    const XrSystemId systemId = system;

    std::uint32_t count = 0;
    Check(_instance,
          xrEnumerateViewConfigurationViews(_instance, systemId, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0, &count,
                                            nullptr),
          "xrEnumerateViewConfigurationViews");
    // The runtime checks the type field of each element it fills, so every element gets it before
    // the call.
    std::vector<XrViewConfigurationView> views(count, {XR_TYPE_VIEW_CONFIGURATION_VIEW});
    Check(_instance,
          xrEnumerateViewConfigurationViews(_instance, systemId, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, count,
                                            &count, views.data()),
          "xrEnumerateViewConfigurationViews");
    // The eye arrays, Locate and the projection layer are all fixed at two views; going on with
    // one would index past the end of the list.
    if (count != 2)
        throw CallFailed("the stereo view has " + std::to_string(count) + " views, not 2", XR_ERROR_RUNTIME_FAILURE);

    count = 0;
    Check(_instance,
          xrEnumerateEnvironmentBlendModes(_instance, systemId, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0, &count,
                                           nullptr),
          "xrEnumerateEnvironmentBlendModes");
    std::vector<XrEnvironmentBlendMode> modes(count);
    Check(_instance,
          xrEnumerateEnvironmentBlendModes(_instance, systemId, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, count,
                                           &count, modes.data()),
          "xrEnumerateEnvironmentBlendModes");
    if (count == 0)
        throw CallFailed("the runtime offers no blend mode", XR_ERROR_RUNTIME_FAILURE);
    // Opaque hides the real surroundings. A see-through display may not offer it, and then the
    // runtime's first mode is taken; the empty list was ruled out above, so front() is valid.
    _blendMode = std::find(modes.begin(), modes.end(), XR_ENVIRONMENT_BLEND_MODE_OPAQUE) != modes.end()
                     ? XR_ENVIRONMENT_BLEND_MODE_OPAQUE
                     : modes.front();

    const std::int64_t format = ChooseFormat();
    for (int side = 0; side < 2; ++side) {
        Eye& eye = _eyes[side];
        eye.Width = static_cast<int>(views[side].recommendedImageRectWidth);
        eye.Height = static_cast<int>(views[side].recommendedImageRectHeight);
        // A plain 2D image: one sample, one face, one layer, one mip level. EndFrame relies on
        // this when it submits array index 0 and the full rectangle.
        XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
        info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
        info.format = format;
        info.sampleCount = 1;
        info.width = views[side].recommendedImageRectWidth;
        info.height = views[side].recommendedImageRectHeight;
        info.faceCount = 1;
        info.arraySize = 1;
        info.mipCount = 1;
        Check(_instance, xrCreateSwapchain(_session, &info, &eye.Swapchain), "xrCreateSwapchain");

        std::uint32_t imageCount = 0;
        Check(_instance, xrEnumerateSwapchainImages(eye.Swapchain, 0, &imageCount, nullptr),
              "xrEnumerateSwapchainImages");
        std::vector<XrSwapchainImageOpenGLESKHR> images(imageCount, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_ES_KHR});
        Check(_instance,
              xrEnumerateSwapchainImages(eye.Swapchain, imageCount, &imageCount,
                                         reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data())),
              "xrEnumerateSwapchainImages");
        // These are texture names the runtime made and owns. They are kept to be drawn into and
        // vanish with the swapchain, so they are never deleted here.
        eye.Images.clear();
        for (std::uint32_t i = 0; i < imageCount; ++i)
            eye.Images.push_back(images[i].image);
    }
    Log::Info("[Xr] eyes {}x{}, {} images each, format 0x{:X}", _eyes[0].Width, _eyes[0].Height, _eyes[0].Images.size(),
              format);
}

// Can be called repeatedly: each eye is reset to a null handle, which the next call skips.
void OpenXrEyes::Destroy()
{
    for (auto& eye : _eyes) {
        if (eye.Swapchain != XR_NULL_HANDLE)
            xrDestroySwapchain(eye.Swapchain);
        eye = {};
    }
    _session = XR_NULL_HANDLE;
}

// The result is also kept in _located for EndFrame. On false, `eyes` and the raw views keep their
// former values.
bool OpenXrEyes::Locate(XrSpace space, std::int64_t time, std::array<EyeView, 2>& eyes)
{
    XrViewLocateInfo info{XR_TYPE_VIEW_LOCATE_INFO};
    info.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    info.displayTime = time;
    info.space = space;
    XrViewState state{XR_TYPE_VIEW_STATE};
    std::array<XrView, 2> views{{{XR_TYPE_VIEW}, {XR_TYPE_VIEW}}};
    std::uint32_t count = 0;
    Check(_instance, xrLocateViews(_session, &info, &state, 2, &count, views.data()), "xrLocateViews");
    // Both bits are required: a position without an orientation, or the reverse, cannot place a
    // camera.
    constexpr XrViewStateFlags valid = XR_VIEW_STATE_POSITION_VALID_BIT | XR_VIEW_STATE_ORIENTATION_VALID_BIT;
    _located = count == 2 && (state.viewStateFlags & valid) == valid;
    if (!_located)
        return false;
    for (int side = 0; side < 2; ++side) {
        const XrView& view = views[side];
        auto& raw = _rawViews[side];
        // Kept beside the converted pose so that the layer reports exactly what the runtime gave,
        // with no rounding from converting there and back.
        raw = {view.pose.position.x,    view.pose.position.y,    view.pose.position.z,    view.pose.orientation.x,
               view.pose.orientation.y, view.pose.orientation.z, view.pose.orientation.w, view.fov.angleLeft,
               view.fov.angleRight,     view.fov.angleUp,        view.fov.angleDown};
        const Pose pose = FromRuntimePose(&view.pose.position.x, &view.pose.orientation.x);
        eyes[side] = {pose.Position,       pose.Rotation,    view.fov.angleLeft,
                      view.fov.angleRight, view.fov.angleUp, view.fov.angleDown};
    }
    return true;
}

// `space` must be the one given to Locate, because the raw poses are expressed in it. `eyes` goes
// to the drawer alone; the layer takes its poses from the raw views. The frame is ended even when
// nothing is drawn, as a begun frame must be.
void OpenXrEyes::EndFrame(XrSpace space, std::int64_t displayTime, bool draw, const std::array<EyeView, 2>& eyes,
                          const EyeDrawer& drawer)
{
    std::array<XrCompositionLayerProjectionView, 2> projected{
        {{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW}, {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW}}};
    const bool render = draw && _located;
    if (render) {
        for (int side = 0; side < 2; ++side) {
            Eye& eye = _eyes[side];
            // The runtime picks which image is next, so the index must come from the acquire call
            // and not from a counter of our own.
            std::uint32_t index = 0;
            XrSwapchainImageAcquireInfo acquire{XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO};
            Check(_instance, xrAcquireSwapchainImage(eye.Swapchain, &acquire, &index), "xrAcquireSwapchainImage");
            XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
            wait.timeout = ImageWaitTimeout;
            // An acquired image may still be in use by the compositor; drawing may start only once
            // this wait has succeeded.
            Check(_instance, xrWaitSwapchainImage(eye.Swapchain, &wait), "xrWaitSwapchainImage");

            RenderTarget target;
            target.Type = RenderTarget::Kind::ExternalTexture;
            target.GlTexture = eye.Images.at(index);
            target.Width = eye.Width;
            target.Height = eye.Height;
            if (drawer)
                drawer(target, &eyes[side]);

            // Release hands the image back, and it must happen before xrEndFrame refers to the
            // swapchain. The drawer must not touch the texture after it returns.
            XrSwapchainImageReleaseInfo release{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
            Check(_instance, xrReleaseSwapchainImage(eye.Swapchain, &release), "xrReleaseSwapchainImage");

            auto& view = projected[side];
            view.pose = PoseOf(_rawViews[side]);
            view.fov = FovOf(_rawViews[side]);
            view.subImage.swapchain = eye.Swapchain;
            view.subImage.imageRect = {{0, 0}, {eye.Width, eye.Height}};
            view.subImage.imageArrayIndex = 0;
        }
    }

    // The layer points at `projected` and the end info points at `layers`, so these locals must
    // live until xrEndFrame returns.
    XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
    layer.space = space;
    layer.viewCount = 2;
    layer.views = projected.data();
    const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};

    XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
    end.displayTime = displayTime;
    end.environmentBlendMode = static_cast<XrEnvironmentBlendMode>(_blendMode);
    // With zero layers the frame still counts for the runtime's pacing but shows nothing from us.
    // The unfilled projection views are then never read.
    end.layerCount = render ? 1 : 0;
    end.layers = render ? layers : nullptr;
    Check(_instance, xrEndFrame(_session, &end), "xrEndFrame");
}

} // namespace engine::openxr
