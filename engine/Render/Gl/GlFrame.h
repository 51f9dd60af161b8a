#pragma once

#include "Render/Gl/GlDevice.h"
#include "Render/Gl/GlUploads.h"
#include "Render/Graphics.h"
#include "Render/Renderer.h"
#include "Render/Volume.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace engine::gl {

/// One view to draw: where from, how it projects, what it sees and which stages run.
struct ViewParams {
    glm::mat4 View{1};
    glm::mat4 Projection{1};
    glm::vec3 Eye{0};
    std::uint32_t CullingMask = 0xFFFFFFFFU;
    CameraClear Clear = CameraClear::Skybox;
    glm::vec4 Background{0, 0, 0, 1};
    bool InvertCulling = false;
    bool PostProcessing = false;
    bool AfterPostStage = true;
    bool Shadows = true;
    bool Fog = true;
    int Width = 1;
    int Height = 1;
    int Samples = 1;
    /// The part of the picture that is drawn (x, y, width, height); the rest is not kept.
    std::optional<glm::ivec4> DrawnRect;
    /// 0 the left eye (or no eye), 1 the right one.
    int EyeIndex = 0;
    /// What the target holds already, for a camera that clears only depth or nothing: a 2D texture, and whether
    /// it stores linear values (else display values, which are decoded).
    std::uint32_t Backdrop = 0;
    bool BackdropLinear = false;
};

/// One submesh of one renderer with its material, as sorted for drawing.
struct DrawItem {
    /// Null for geometry that no renderer owns, drawn where its mesh says.
    Renderer* Source = nullptr;
    Mesh* Geometry = nullptr;
    Material* Surface = nullptr;
    std::uint32_t SubMesh = 0;
    int Queue = 0;
    float Distance = 0;
    std::uint32_t Order = 0;
};

/// The off-screen buffers of a camera of one size: the HDR scene (multisampled when asked), its resolve, the
/// display-ready picture with the scene's depth for the stage after post-processing, and the bloom chain.
struct ViewBuffers {
    int Width = 0;
    int Height = 0;
    int Samples = 1;
    std::uint64_t Generation = 0;
    std::uint32_t SceneFbo = 0, SceneColor = 0, SceneDepth = 0;
    std::uint32_t MsaaFbo = 0, MsaaColor = 0, MsaaDepth = 0;
    std::uint32_t OutputFbo = 0, OutputColor = 0, OutputDepth = 0;
    static constexpr int BloomLevels = 5;
    std::uint32_t BloomFbo[BloomLevels]{}, BloomTex[BloomLevels]{}, BloomUp[BloomLevels]{}, BloomUpFbo[BloomLevels]{};
    int BloomWidth[BloomLevels]{}, BloomHeight[BloomLevels]{};
    bool Used = false;
    ~ViewBuffers();
    void Create(int width, int height, int samples);
    void Release();
    /// The framebuffer the scene stage draws into.
    std::uint32_t DrawFbo() const { return Samples > 1 ? MsaaFbo : SceneFbo; }
};

/// The renderer's per-engine GL state between frames: buffers, the shadow map, scratch lists and counters.
struct FrameState {
    std::vector<std::unique_ptr<ViewBuffers>> Buffers;
    std::vector<DrawItem> SceneItems;
    std::vector<DrawItem> AfterItems;
    std::vector<DrawItem> CasterItems;
    std::uint32_t ShadowFbo = 0, ShadowMap = 0;
    std::uint64_t ShadowGeneration = 0;
    glm::mat4 ShadowMatrix{1};
    bool ShadowValid = false;
    int ShadowSize = 1024;
    struct ExternalFbo {
        std::uint32_t Texture = 0;
        int Layer = -1;
        std::uint32_t Fbo = 0;
        bool Decode = false;
    };
    std::vector<ExternalFbo> External;
    std::uint64_t ExternalGeneration = 0;
    /// Since the start of the latest draw stage.
    FrameStats Stats;
    double GlMicros = 0;
    int TimerDepth = 0;
    std::uint64_t Frame = 0;
    int MsaaSamples = 4;
    /// While a probe renders, no surface may sample a probe: it would read the cubemap being drawn.
    bool RenderingProbe = false;
    bool ReportedGlError = false;

    static FrameState& Get();
    ViewBuffers& BuffersFor(int width, int height, int samples);
    ~FrameState();
};

/// Adds the time spent inside GL calls to the frame's tally, for the benchmarks. Only the outermost of nested
/// timers counts, so that no span is counted twice.
class GlTimer {
public:
    explicit GlTimer(FrameState& state)
        : _state(state)
        , _outermost(state.TimerDepth++ == 0)
        , _start(_outermost ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{})
    {
    }
    ~GlTimer()
    {
        --_state.TimerDepth;
        if (_outermost)
            _state.GlMicros +=
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - _start).count();
    }
    GlTimer(const GlTimer&) = delete;
    GlTimer& operator=(const GlTimer&) = delete;

private:
    FrameState& _state;
    bool _outermost;
    std::chrono::steady_clock::time_point _start;
};

/// Draws the scene stage (and, when asked, post-processing and the after-post stage) of a view into its
/// buffers; the picture ends in `OutputFbo` (display-ready) or, for `RenderSceneOnly`, linear in the bound
/// framebuffer.
void RenderView(const ViewParams& view, ViewBuffers& buffers);
/// Draws the scene stage alone into the framebuffer bound now (reflection probe faces).
void RenderSceneInto(const ViewParams& view);
/// Copies the display-ready picture into a target framebuffer, decoding to linear when the target stores
/// linear values.
void Present(ViewBuffers& buffers, std::uint32_t targetFbo, int width, int height, bool decode);
/// Draws a screen overlay into the framebuffer, over what it holds; `encode` when it stores display values.
void DrawOverlay(const ScreenOverlay& overlay, std::uint32_t targetFbo, int width, int height, bool encode);
/// Renders the shadow map of the directional light with shadows, if there is one, for this view.
void RenderShadows(const ViewParams& view);

/// The texture units of the surface programs.
namespace TextureUnit {
constexpr int Base = 0, Metal = 1, Normal = 2, Occlusion = 3, Emission = 4, Shadow = 5, Reflection = 6, Sky = 7;
/// The toon surface's further maps; its shade map takes `Metal` and its shading shift map `Occlusion`.
constexpr int Matcap = 8, Rim = 9, UvAnimationMask = 10, OutlineWidth = 11;
} // namespace TextureUnit

/// What every surface of a view shares: the camera, fog, the lights with the shadow map, and the ambient light.
void SetViewUniforms(const Program& program, const ViewParams& view, bool afterPost);
/// The point and spot lights for one surface: those whose range reaches into `reach`, or all with none.
void SetLampUniforms(const Program& program, const Bounds* reach);
/// Below the transparent queues, surfaces sort by material then front to back; from them on, back to front.
bool IsTransparentQueue(int queue);

/// A material's value, under the renderer's property block (which may be null).
glm::vec4 MaterialVector(const Material& material, const MaterialPropertyBlock* block, int id);
float MaterialFloat(const Material& material, const MaterialPropertyBlock* block, int id);
/// The texture for a property: the block's, the material's, then the global one; null for none.
TextureBase* MaterialTexture(const Material& material, const MaterialPropertyBlock* block, int id);
/// Makes the unit active and binds the 2D texture to it, or white when there is none; false then.
bool BindTexture(int unit, TextureBase* texture);

/// The toon surface's uniforms beyond the base ones (GlToonDraw.cpp); `outline` for its outline pass.
void SetToonUniforms(const Program& program, const ViewParams& view, const Material& material,
                     const MaterialPropertyBlock* block, bool outline);
/// Whether the toon material draws its outline pass.
bool DrawsOutline(const Material& material, const MaterialPropertyBlock* block);

/// Gathering and drawing lists (GlGather.cpp, GlSceneDraw.cpp).
void Gather(const ViewParams& view, bool splitAfterPost);
void DrawSky(const ViewParams& view);
void DrawList(const ViewParams& view, std::vector<DrawItem>& items, bool afterPost);

} // namespace engine::gl
