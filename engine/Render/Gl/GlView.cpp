/*
 * Carries a view from its lists of draw items to a finished picture. RenderView gathers the items,
 * renders shadows, draws the scene into a half-float linear buffer, resolves multisampling, copies
 * the depth and composites bloom and colour grading into an 8-bit output; late items are then
 * drawn over that, and Present puts the output on a target. RenderSceneInto is the short path that
 * draws straight into whatever is bound. The buffers are pooled by size in FrameState, which
 * belongs to the current context. The steps share GL's global state, so their order matters.
 */
#include "Render/Color.h"
#include "Render/Gl/GlFrame.h"
#include "Render/RenderScene.h"

#include "Core/Context.h"

#include <GLES3/gl32.h>

#include <algorithm>

namespace engine::gl {

namespace {

// Makes a texture with a single level and immutable storage, so another size needs another
// texture. Clamping keeps filters that read past the border from picking up the opposite edge. The
// texture stays bound to the active unit.
GLuint ColorTexture(GLenum format, int width, int height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, format, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

GLuint Renderbuffer(GLenum format, int width, int height, int samples)
{
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    // A count of one or less gets ordinary storage, which is what the resolve and output buffers
    // use.
    if (samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    return buffer;
}

// A zero name means that the attachment is left out. Both colour arguments go to the same
// attachment point, so pass only one; a renderbuffer would replace the texture. The new
// framebuffer stays bound.
GLuint Framebuffer(GLuint colorTexture, GLuint colorRenderbuffer, GLuint depthRenderbuffer)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (colorTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    if (colorRenderbuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
    if (depthRenderbuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    return fbo;
}

// Draws three vertices over the bound framebuffer. The caller must already have set the program,
// viewport, textures and scissor. Depth test, culling and blending stay off afterwards, so a later
// draw of geometry must turn on what it needs.
void DrawFullscreen()
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(Device::Get().FullscreenVao());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Back on because glClear obeys this mask: left off, the next depth clear would do nothing.
    glDepthMask(GL_TRUE);
    ++FrameState::Get().Stats.DrawCalls;
}

/// Starts the scene from the target's own picture, so that a camera that keeps the colour draws over it.
void DrawBackdrop(const ViewParams& view)
{
    Program& p = Device::Get().Present();
    p.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, view.Backdrop);
    p.Set(p[Uniform::Source], 0);
    // The scene buffer holds linear colour, so a backdrop that is not linear has to be decoded on
    // the way in.
    p.Set(p[Uniform::Decode], view.BackdropLinear ? 0 : 1);
    DrawFullscreen();
}

void Clear(const ViewParams& view)
{
    // A mask or scissor left by earlier drawing would limit the clear, so both are reset first.
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    if (view.Clear == CameraClear::Depth || view.Clear == CameraClear::Nothing) {
        // The target's depth is not kept between cameras, so even "nothing" starts from a clear depth.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (view.Backdrop)
            DrawBackdrop(view);
        return;
    }
    // Also reached for the skybox mode, whose sky is drawn over this colour afterwards. The
    // background is converted because the scene is kept in linear light.
    const glm::vec4 background = Color::ToLinear(view.Background);
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

/// Limits what follows to the view's drawn part, if it has one.
void Scissor(const ViewParams& view)
{
    if (!view.DrawnRect) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // Holds x, y, width and height in pixels, not two corners; GL counts y from the bottom.
    const glm::ivec4 rect = *view.DrawnRect;
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.x, rect.y, rect.z, rect.w);
}

// Expects the target framebuffer and viewport to be bound already. The inner scope ends the timer
// before the sky and the items are drawn.
void DrawScene(const ViewParams& view)
{
    {
        GlTimer timer(FrameState::Get());
        Clear(view);
    }
    // Comes after Clear, which turns the scissor off: the whole target is cleared, but only the
    // drawn part receives sky and items.
    Scissor(view);
    if (view.Clear == CameraClear::Skybox)
        DrawSky(view);
    DrawList(view, FrameState::Get().SceneItems, false);
}

/// Bright parts, halved four times and summed back up, so that a strong light bleeds into its neighbours.
GLuint Bloom(ViewBuffers& buffers, const PostSettings& post)
{
    auto& device = Device::Get();
    Program& p = device.Bloom();
    p.Use();
    p.Set(p[Uniform::Source], 0);
    p.Set(p[Uniform::BloomTex], 1);
    p.Set(p[Uniform::Threshold], post.BloomThreshold);
    p.Set(p[Uniform::Scatter], std::clamp(post.BloomScatter, 0.0F, 1.0F));
    // On the way down each level reads the one before it, starting from the full-size scene. The
    // source's size is carried along, because the texel size must describe the texture being read
    // and not the one being written.
    GLuint source = buffers.SceneColor;
    int sourceWidth = buffers.Width;
    int sourceHeight = buffers.Height;
    for (int level = 0; level < ViewBuffers::BloomLevels; ++level) {
        glBindFramebuffer(GL_FRAMEBUFFER, buffers.BloomFbo[level]);
        glViewport(0, 0, buffers.BloomWidth[level], buffers.BloomHeight[level]);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source);
        // Only the first step reads the scene itself, so it has its own mode; the further halvings
        // share mode 1.
        p.Set(p[Uniform::Mode], level == 0 ? 0 : 1);
        p.Set(p[Uniform::TexelSize], glm::vec2(1.0F / sourceWidth, 1.0F / sourceHeight));
        DrawFullscreen();
        source = buffers.BloomTex[level];
        sourceWidth = buffers.BloomWidth[level];
        sourceHeight = buffers.BloomHeight[level];
    }
    p.Set(p[Uniform::Mode], 2);
    // The smallest level is already in source, so the way up starts one above it. With four levels
    // the loop visits 2, 1, 0, each time combining the smaller result on unit 0 with the same-size
    // picture on unit 1.
    for (int level = ViewBuffers::BloomLevels - 2; level >= 0; --level) {
        // The way up writes to textures of its own, since GL leaves it undefined to read a texture
        // while rendering into it.
        glBindFramebuffer(GL_FRAMEBUFFER, buffers.BloomUpFbo[level]);
        glViewport(0, 0, buffers.BloomWidth[level], buffers.BloomHeight[level]);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, buffers.BloomTex[level]);
        p.Set(p[Uniform::TexelSize], glm::vec2(0.5F / sourceWidth, 0.5F / sourceHeight));
        DrawFullscreen();
        source = buffers.BloomUp[level];
        sourceWidth = buffers.BloomWidth[level];
        sourceHeight = buffers.BloomHeight[level];
    }
    // The result is BloomUp[0], half the view's size; its linear filter smooths it when the
    // composite stretches it to full size.
    return source;
}

void Composite(ViewBuffers& buffers, const ViewParams& view)
{
    // Without post-processing the default settings are used, but the pass still runs, as it is
    // what moves the picture from the scene buffer to the output.
    const PostSettings post = view.PostProcessing ? Volume::Resolve() : PostSettings{};
    const bool bloom = view.PostProcessing && post.BloomIntensity > 0;
    // The bloom chain reads around each pixel, so it takes the whole picture, cleared where nothing was drawn.
    glDisable(GL_SCISSOR_TEST);
    // Must come before the output is bound, because Bloom changes the framebuffer, viewport,
    // program and texture units.
    const GLuint bloomTexture = bloom ? Bloom(buffers, post) : 0;
    Scissor(view);
    Program& p = Device::Get().Composite();
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.OutputFbo);
    glViewport(0, 0, buffers.Width, buffers.Height);
    p.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, buffers.SceneColor);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, bloomTexture);
    p.Set(p[Uniform::Scene], 0);
    p.Set(p[Uniform::BloomTex], 1);
    p.Set(p[Uniform::HasBloom], bloom ? 1 : 0);
    p.Set(p[Uniform::BloomIntensity], post.BloomIntensity);
    // Exposure is given in stops: 0 leaves the picture alone, 1 doubles it and -1 halves it.
    p.Set(p[Uniform::Exposure], std::exp2(post.PostExposure));
    p.Set(p[Uniform::ColorFilter], glm::vec3(Color::ToLinear(post.ColorFilter)));
    p.Set(p[Uniform::Contrast], post.Contrast);
    p.Set(p[Uniform::Saturation], post.Saturation);
    p.Set(p[Uniform::Tonemap], post.Tonemapping == TonemapMode::Neutral ? 1 : 0);
    DrawFullscreen();
}

} // namespace

ViewBuffers::~ViewBuffers()
{
    Release();
}

// Meant for a fresh object: the names are overwritten without being deleted, so calling it twice
// would leak the first set.
void ViewBuffers::Create(int width, int height, int samples)
{
    Width = width;
    Height = height;
    Samples = samples;
    Generation = CurrentGeneration();
    SceneColor = ColorTexture(GL_RGBA16F, width, height);
    SceneDepth = Renderbuffer(GL_DEPTH_COMPONENT24, width, height, 1);
    SceneFbo = Framebuffer(SceneColor, 0, SceneDepth);
    // Multisampled renderbuffers cannot be sampled by the composite, so they come in addition to
    // the scene texture, which receives the resolved colour.
    if (samples > 1) {
        MsaaColor = Renderbuffer(GL_RGBA16F, width, height, samples);
        MsaaDepth = Renderbuffer(GL_DEPTH_COMPONENT24, width, height, samples);
        MsaaFbo = Framebuffer(0, MsaaColor, MsaaDepth);
    }
    OutputColor = ColorTexture(GL_RGBA8, width, height);
    // Uses the same depth format as the scene buffers, because GL refuses to blit depth between
    // different formats.
    OutputDepth = Renderbuffer(GL_DEPTH_COMPONENT24, width, height, 1);
    OutputFbo = Framebuffer(OutputColor, 0, OutputDepth);
    int w = width;
    int h = height;
    for (int level = 0; level < BloomLevels; ++level) {
        // Halves with rounding down and stops at one pixel, since a texture may not have a zero
        // side: 1920x1080 gives 960x540, 480x270, 240x135, 120x67.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        BloomWidth[level] = w;
        BloomHeight[level] = h;
        BloomTex[level] = ColorTexture(GL_RGBA16F, w, h);
        BloomFbo[level] = Framebuffer(BloomTex[level], 0, 0);
        BloomUp[level] = ColorTexture(GL_RGBA16F, w, h);
        BloomUpFbo[level] = Framebuffer(BloomUp[level], 0, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void ViewBuffers::Release()
{
    // Names from a device that has gone may denote other objects in the new one, so they are
    // deleted only if the generation still matches. GL ignores zero names, which spares a test for
    // unused attachments.
    if (Generation != 0 && Generation == CurrentGeneration()) {
        const GLuint fbos[] = {SceneFbo, MsaaFbo, OutputFbo};
        glDeleteFramebuffers(3, fbos);
        const GLuint textures[] = {SceneColor, OutputColor};
        glDeleteTextures(2, textures);
        const GLuint renderbuffers[] = {SceneDepth, MsaaColor, MsaaDepth, OutputDepth};
        glDeleteRenderbuffers(4, renderbuffers);
        glDeleteFramebuffers(BloomLevels, BloomFbo);
        glDeleteFramebuffers(BloomLevels, BloomUpFbo);
        glDeleteTextures(BloomLevels, BloomTex);
        glDeleteTextures(BloomLevels, BloomUp);
    }
    // Zero marks the set as released, so the destructor does nothing after an explicit Release.
    Generation = 0;
}

FrameState& FrameState::Get()
{
    return Context::Current().Slot<FrameState>();
}

// The shadow map and the external framebuffers carry their own generations, since they may have
// been made under different devices. Of the external entries only the framebuffer is deleted here.
FrameState::~FrameState()
{
    Buffers.clear();
    if (ShadowGeneration != 0 && ShadowGeneration == CurrentGeneration()) {
        glDeleteFramebuffers(1, &ShadowFbo);
        glDeleteTextures(1, &ShadowMap);
    }
    if (ExternalGeneration != 0 && ExternalGeneration == CurrentGeneration())
        for (const auto& external : External)
            glDeleteFramebuffers(1, &external.Fbo);
}

// Reuses a set only if size, sample count and device generation all match. The sets are held by
// pointer, so a returned reference survives growth of the list, but not the removal of its set
// when a new size is added.
ViewBuffers& FrameState::BuffersFor(int width, int height, int samples)
{
    for (auto& buffers : Buffers)
        if (buffers->Width == width && buffers->Height == height && buffers->Samples == samples
            && buffers->Generation == CurrentGeneration()) {
            buffers->Used = true;
            return *buffers;
        }
    // Sizes come and go (a resized window, a mirror's texture); keep a few, dropping the oldest.
    constexpr std::size_t MaxKept = 8;
    // Oldest means first created, as a reused set keeps its place. When eight are held, a ninth
    // size destroys the one at the front, however recently it was used.
    if (Buffers.size() >= MaxKept)
        Buffers.erase(Buffers.begin());
    auto& created = Buffers.emplace_back(std::make_unique<ViewBuffers>());
    created->Create(width, height, samples);
    created->Used = true;
    return *created;
}

void RenderView(const ViewParams& view, ViewBuffers& buffers)
{
    auto& state = FrameState::Get();
    // Runs first because it supplies the item lists that the later steps draw.
    Gather(view, view.AfterPostStage);
    if (view.Shadows)
        RenderShadows(view);
    // Bound after the shadows, since RenderShadows leaves its own framebuffer and viewport set.
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.DrawFbo());
    glViewport(0, 0, buffers.Width, buffers.Height);
    DrawScene(view);
    {
        GlTimer timer(state);
        // The scene's depth goes on with the picture, so that the stage after post-processing is hidden by it.
        if (buffers.Samples > 1) {
            // Merges the samples into the scene texture that bloom and composite read. GL requires
            // equal source and destination rectangles for a multisample resolve.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, buffers.MsaaFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, buffers.SceneFbo);
            glBlitFramebuffer(0, 0, buffers.Width, buffers.Height, 0, 0, buffers.Width, buffers.Height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        // Depth can be blitted only with nearest filtering. Composite, which follows, draws with
        // depth writes off, so the copied depth survives it.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, buffers.DrawFbo());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, buffers.OutputFbo);
        glBlitFramebuffer(0, 0, buffers.Width, buffers.Height, 0, 0, buffers.Width, buffers.Height, GL_DEPTH_BUFFER_BIT,
                          GL_NEAREST);
        Composite(buffers, view);
    }
    // Drawn after Composite and directly into the output, so these items get no bloom, exposure or
    // tone mapping.
    if (view.AfterPostStage && !state.AfterItems.empty()) {
        glBindFramebuffer(GL_FRAMEBUFFER, buffers.OutputFbo);
        glViewport(0, 0, buffers.Width, buffers.Height);
        DrawList(view, state.AfterItems, true);
    }
    // Present draws without setting a scissor of its own, so a rectangle left on would cut its
    // picture.
    glDisable(GL_SCISSOR_TEST);
}

// Uses no ViewBuffers: there is no shadow pass, resolve or composite, and the colours land as
// drawn. The caller binds the framebuffer and sets the viewport beforehand.
void RenderSceneInto(const ViewParams& view)
{
    Gather(view, false);
    DrawScene(view);
    glDisable(GL_SCISSOR_TEST);
}

// The width and height are the target's, not the buffers'. If they differ, the picture is
// stretched to fit, with the output texture's linear filter smoothing it.
void Present(ViewBuffers& buffers, GLuint targetFbo, int width, int height, bool decode)
{
    GlTimer timer(FrameState::Get());
    Program& p = Device::Get().Present();
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glViewport(0, 0, width, height);
    p.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, buffers.OutputColor);
    p.Set(p[Uniform::Source], 0);
    p.Set(p[Uniform::Decode], decode ? 1 : 0);
    DrawFullscreen();
}

} // namespace engine::gl
