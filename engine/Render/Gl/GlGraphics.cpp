/*
 * Carries out the public drawing calls on the GL device: cameras, overlays, blits and readbacks. A
 * camera is first drawn into off-screen buffers by DrawInto, and Present then copies the finished
 * picture to the window, an external texture or a render texture, decoding it where the target
 * takes linear values. Once a frame, RunDrawStage resets the counters, then draws pending probes,
 * requested cameras and the cameras with a target texture, in that order. Start must succeed
 * first; until then the drawing calls return without effect and readbacks report an error.
 */
#include "Render/Graphics.h"

#include "Core/Log.h"
#include "Render/Color.h"
#include "Render/Gl/GlFrame.h"
#include "Render/Gl/GlProbe.h"
#include "Render/Gl/GlReadback.h"
#include "Render/ReflectionProbe.h"
#include "Render/RenderScene.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"

#include <GLES3/gl32.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>

namespace engine {

namespace {

using gl::FrameState;

// Builds the view from the camera's present settings, so DrawInto calls it after the begin-camera
// callback, whose changes to the camera then still count for this picture.
gl::ViewParams ViewOf(Camera& camera, int width, int height, const EyeView* eye)
{
    gl::ViewParams view;
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    if (eye) {
        // The eye's pose maps eye space to the world; the view matrix is its inverse.
        view.View = glm::inverse(glm::translate(glm::mat4(1), eye->Position) * glm::mat4_cast(eye->Rotation));
        view.Projection = Camera::EyeProjection(*eye, camera.NearClip, camera.FarClip);
        view.Eye = eye->Position;
    } else {
        view.View = camera.WorldToCameraMatrix();
        view.Projection = camera.ProjectionMatrix(aspect);
        // The fourth column of the inverted view matrix is the camera's position in the world.
        view.Eye = glm::vec3(glm::inverse(view.View)[3]);
    }
    view.CullingMask = camera.CullingMask;
    view.Clear = camera.ClearFlags;
    // Without a skybox there is nothing to fill the background with, so the clear falls back to
    // the background colour.
    if (view.Clear == CameraClear::Skybox && !RenderSettings::Skybox())
        view.Clear = CameraClear::Color;
    view.Background = camera.BackgroundColor;
    view.InvertCulling = camera.InvertCulling;
    view.Shadows = camera.Shadows;
    view.PostProcessing = camera.PostProcessing;
    view.Width = width;
    view.Height = height;
    view.DrawnRect = camera.DrawnRect;
    view.EyeIndex = camera.CurrentEyeIndex();
    return view;
}

} // namespace

/// Draws the camera into its buffers and raises the begin-camera event first (once a frame for a headset's
/// pair of eyes).
gl::ViewBuffers& Graphics::DrawInto(Camera& camera, int width, int height, int samples, const EyeView* eye,
                                    int eyeIndex, std::uint32_t backdrop, bool backdropLinear)
{
    // The eye is borrowed for this call only and reset to null below. It is set before the
    // callback and ViewOf, so both see the eye and pixel size being drawn.
    camera._currentEye = eye;
    camera._currentEyeIndex = eyeIndex;
    camera._pixelSize = {width, height};
    auto& scene = RenderScene::Get();
    // The former value is put back at the end: still true inside the draw stage, false again for a
    // camera drawn outside it.
    const bool wasDrawing = std::exchange(scene.Drawing, true);
    try {
        if (eyeIndex == 0)
            Camera::OnBeginCameraRendering().Raise(camera);
    } catch (...) {
        // A failing callback is logged and the camera is drawn all the same.
        Log::Exception(std::current_exception(), "  at the begin-camera callback");
    }
    gl::ViewParams view = ViewOf(camera, width, height, eye);
    view.Backdrop = backdrop;
    view.BackdropLinear = backdropLinear;
    auto& buffers = FrameState::Get().BuffersFor(width, height, camera.AllowMsaa ? samples : 1);
    gl::RenderView(view, buffers);
    scene.Drawing = wasDrawing;
    camera._currentEye = nullptr;
    ++FrameState::Get().Stats.CamerasDrawn;
    return buffers;
}

namespace {

// Finds or makes the framebuffer that wraps an external texture or one layer of it. `decode` tells
// whether the target wants linear values. A newly made framebuffer is left bound while a cached
// one is not, so callers bind what they need afterwards.
GLuint ExternalFbo(const RenderTarget& target, bool& decode)
{
    auto& state = FrameState::Get();
    // Framebuffer names belong to the context that made them, so after a change of generation the
    // old ones are forgotten, not deleted.
    if (state.ExternalGeneration != gl::CurrentGeneration()) {
        state.External.clear();
        state.ExternalGeneration = gl::CurrentGeneration();
    }
    for (const auto& external : state.External)
        if (external.Texture == target.GlTexture && external.Layer == target.ArrayLayer) {
            decode = external.Decode;
            return external.Fbo;
        }
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (target.ArrayLayer >= 0)
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target.GlTexture, 0, target.ArrayLayer);
    else
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.GlTexture, 0);
    // The defaults stand if a query yields nothing; the target then counts as holding display
    // values.
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    GLint type = GL_UNSIGNED_NORMALIZED;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &type);
    // GL encodes on writing to an sRGB attachment, and float targets hold linear values, so both
    // need linear input. An SRGB8_ALPHA8 or RGBA16F texture gives true, a plain RGBA8 one false.
    decode = encoding == GL_SRGB || type == GL_FLOAT;
    state.External.push_back({target.GlTexture, target.ArrayLayer, fbo, decode});
    return fbo;
}

bool ExternalStoresLinear(const RenderTarget& target)
{
    bool decode = false;
    ExternalFbo(target, decode);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return decode;
}

bool TargetStoresLinear(const RenderTexture& texture)
{
    return texture.Desc().Format == RenderTextureFormat::Rgba16F || texture.Desc().Srgb;
}

// Must follow every write to the target: the smaller mipmap levels are derived from the first and
// would otherwise keep the former picture.
void FinishRenderTexture(RenderTexture& target)
{
    if (!target.Desc().AutoMipmaps)
        return;
    glBindTexture(GL_TEXTURE_2D, target.Gpu().Color);
    glGenerateMipmap(GL_TEXTURE_2D);
}

} // namespace

void Graphics::RenderPendingProbes()
{
    // Several requests made between two frames cost one render: with 5 requested and 3 rendered,
    // the probe is drawn once and marked 5.
    for (ReflectionProbe* probe : RenderScene::Get().Probes)
        if (probe->_requestedId > probe->_renderedId) {
            gl::RenderProbe(*probe, probe->_texture);
            probe->_renderedId = probe->_requestedId;
        }
}

void Graphics::RunDrawStage()
{
    if (!gl::Device::Get().Ready())
        return;
    auto& state = FrameState::Get();
    auto& scene = RenderScene::Get();
    state.Stats = {};
    state.GlMicros = 0;
    ++state.Frame;
    gl::Device::Get().MakeCurrent();
    scene.Drawing = true;
    RenderPendingProbes();
    // Requests may add further requests (a mirror inside a requested camera): take them in turn.
    for (std::size_t i = 0; i < scene.PendingRequests.size(); ++i) {
        // Copied, not referenced, since drawing this camera may append to the vector and move its
        // elements.
        const auto request = scene.PendingRequests[i];
        if (request.Source && request.Target)
            Graphics::DrawCamera(*request.Source, *request.Target);
    }
    scene.PendingRequests.clear();
    // Room for 64 cameras with a target texture; collecting stops when it is full.
    Camera* ordered[64];
    std::size_t count = 0;
    for (Camera* camera : scene.Cameras)
        if (camera->TargetTexture && count < std::size(ordered))
            ordered[count++] = camera;
    // An insertion sort by rising depth, which keeps equals in scene order: A, B, C with depths 1,
    // 0, 1 are drawn as B, A, C.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && ordered[j - 1]->Depth > ordered[j]->Depth; --j)
            std::swap(ordered[j - 1], ordered[j]);
    for (std::size_t i = 0; i < count; ++i)
        Graphics::DrawCamera(*ordered[i], *ordered[i]->TargetTexture);
    scene.Drawing = false;
    gl::PollReadbacks(state.Frame);
    // One look a frame: enough to say that something went wrong, without stalling the driver after every call.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR && !state.ReportedGlError) {
        state.ReportedGlError = true;
        Log::Warning("[Render] GL error 0x{:04X} during frame {}; later ones are not reported", error, state.Frame);
    }
}

bool Graphics::Start(std::string* error)
{
    auto& device = gl::Device::Get();
    // Returning here on a repeated call also keeps the draw stage from being subscribed twice.
    if (device.Ready())
        return true;
    std::string reason;
    if (!device.Start(reason)) {
        Log::Error("[Render] {}", reason);
        if (error)
            *error = reason;
        return false;
    }
    auto& scene = RenderScene::Get();
    // With no current engine nothing drives RunDrawStage, but cameras can still be drawn by direct
    // calls.
    if (Engine* engine = Engine::TryCurrent())
        scene.DrawSubscription = engine->Stage(FrameStage::Draw).Subscribe([] { RunDrawStage(); });
    RenderSettings::RefreshEnvironment();
    return true;
}

bool Graphics::Started()
{
    // The context is tested first because the device lives in one of its slots.
    return Context::TryCurrent() && gl::Device::Get().Ready();
}

GpuHandles Graphics::Handles()
{
    return gl::Device::Get().Handles();
}

void Graphics::DrawCamera(Camera& camera, const RenderTarget& target, const EyeView* eye)
{
    if (!Started() || target.Width <= 0 || target.Height <= 0)
        return;
    auto& state = FrameState::Get();
    // The second eye of a frame reuses the begin-camera work of the first.
    static thread_local const Camera* lastEyeCamera = nullptr;
    static thread_local std::uint64_t lastEyeFrame = 0;
    int eyeIndex = 0;
    if (eye) {
        // Two successive eye calls for one camera in one frame make a pair, 0 then 1. The second
        // clears the remembered camera, so a third starts again at 0; the frame test keeps a lone
        // eye from pairing with one of the next frame.
        eyeIndex = lastEyeCamera == &camera && lastEyeFrame == state.Frame ? 1 : 0;
        lastEyeCamera = eyeIndex == 0 ? &camera : nullptr;
        lastEyeFrame = state.Frame;
    }
    // A plain external texture can be read back in as the backdrop; the window's framebuffer and array layers
    // cannot, so a camera that keeps their colour starts from black there.
    const std::uint32_t backdrop =
        target.Type == RenderTarget::Kind::ExternalTexture && target.ArrayLayer < 0 ? target.GlTexture : 0;
    auto& buffers = DrawInto(camera, target.Width, target.Height, state.MsaaSamples, eye, eyeIndex, backdrop,
                             backdrop && ExternalStoresLinear(target));
    if (target.Type == RenderTarget::Kind::Window) {
        // Drawn into the output buffer before presenting, so the overlay is copied and converted
        // along with the picture. That buffer holds display values, hence `true`.
        if (!eye)
            gl::DrawOverlay(RenderScene::Get().Overlay, buffers.OutputFbo, target.Width, target.Height, true);
        GLint encoding = GL_LINEAR;
        // GL_BACK names an attachment of the default framebuffer, so that one must be bound for
        // the query.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING,
                                              &encoding);
        gl::Present(buffers, 0, target.Width, target.Height, encoding == GL_SRGB);
        return;
    }
    bool decode = false;
    const GLuint fbo = ExternalFbo(target, decode);
    gl::Present(buffers, fbo, target.Width, target.Height, decode);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Graphics::DrawCamera(Camera& camera, RenderTexture& target, const EyeView* eye)
{
    if (!Started())
        return;
    auto& gpu = target.Gpu();
    // The target's own colour can serve as backdrop because the scene is drawn into separate
    // buffers and reaches the target only in Present. The eye index is 0 here, so each call raises
    // the begin-camera event.
    auto& buffers = DrawInto(camera, target.Width(), target.Height(), target.Desc().Samples, eye, 0, gpu.Color,
                             TargetStoresLinear(target));
    gl::Present(buffers, gpu.Fbo, target.Width(), target.Height(), TargetStoresLinear(target));
    FinishRenderTexture(target);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Graphics::SetScreenOverlay(ScreenOverlay overlay)
{
    RenderScene::Get().Overlay = std::move(overlay);
}

void Graphics::DrawScreenOverlay(const ScreenOverlay& overlay, RenderTexture& target)
{
    if (!Started())
        return;
    gl::DrawOverlay(overlay, target.Gpu().Fbo, target.Width(), target.Height(), !TargetStoresLinear(target));
    FinishRenderTexture(target);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Redraws the source over the whole target. Only a ColorFloor material changes the program; any
// other, or null, gives a plain copy. The source must not be the target's own texture, as GL
// leaves sampling the attached image undefined.
void Graphics::Blit(TextureBase& source, RenderTexture& target, Material* material)
{
    if (!Started())
        return;
    auto& state = FrameState::Get();
    gl::GlTimer timer(state);
    const ShaderKind kind =
        material && material->Shader()->Kind == ShaderKind::ColorFloor ? ShaderKind::ColorFloor : ShaderKind::Copy;
    gl::Program& p = gl::Device::Get().ProgramFor(kind);
    auto& gpu = target.Gpu();
    glActiveTexture(GL_TEXTURE0);
    const GLuint sourceName = source.GlName();
    glBindFramebuffer(GL_FRAMEBUFFER, gpu.Fbo);
    glViewport(0, 0, target.Width(), target.Height());
    p.Use();
    p.Set(p[gl::Uniform::Source], 0);
    // Values are written as sampled, without display encoding.
    p.Set(p[gl::Uniform::Encode], 0);
    if (kind == ShaderKind::ColorFloor)
        p.Set(p[gl::Uniform::Floor], material->GetFloat("_Floor"));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceName);
    // Earlier draws may have left these on; off, the triangle replaces every pixel.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(gl::Device::Get().FullscreenVao());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++state.Stats.DrawCalls;
    FinishRenderTexture(target);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

ReadbackResult Graphics::ReadPixels(RenderTexture& source)
{
    if (!Started())
        return {false, "no GPU device", 0, 0, {}};
    return gl::ReadNow(source);
}

void Graphics::RequestReadback(RenderTexture& source, std::function<void(ReadbackResult)> done)
{
    if (!Started()) {
        // Without a device the callback runs inside this call, so callers must be ready for it
        // before the function returns.
        done({false, "no GPU device", 0, 0, {}});
        return;
    }
    gl::StartReadback(source, FrameState::Get().Frame, std::move(done));
}

// Only a reference to the source is kept, so it must live at least until the request has been
// made.
Task<ReadbackResult> Graphics::ReadbackAsync(RenderTexture& source)
{
    Completion<ReadbackResult> completion;
    RequestReadback(source, [completion](ReadbackResult result) mutable { completion.Set(std::move(result)); });
    co_return co_await completion;
}

int Graphics::PendingReadbacks()
{
    return Started() ? gl::PendingReadbacks() : 0;
}

bool Graphics::InvertCulling()
{
    return RenderScene::Get().Settings.InvertCulling;
}

void Graphics::SetInvertCulling(bool invert)
{
    RenderScene::Get().Settings.InvertCulling = invert;
}

// Refers to the live counters, which the next draw stage resets; copy them to keep a frame's
// numbers.
const FrameStats& Graphics::LastFrame()
{
    return FrameState::Get().Stats;
}

double Graphics::LastFrameGlMicros()
{
    return FrameState::Get().GlMicros;
}

void Graphics::Finish()
{
    if (Started()) {
        // glFinish blocks until the GPU is done, and the timer adds that wait to the frame's GL
        // time.
        gl::GlTimer timer(FrameState::Get());
        glFinish();
    }
}

} // namespace engine
