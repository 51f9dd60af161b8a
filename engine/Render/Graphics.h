#pragma once

#include "Core/Task.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/RenderTarget.h"
#include "Render/RenderTexture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace gl {
struct ViewBuffers;
}

/// Pixels read back from the GPU: RGBA8, rows from the bottom up, as stored (sRGB textures give encoded bytes).
struct ReadbackResult {
    bool Ok = false;
    std::string Error;
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgba;
};

class Mesh;

/// Drawn over the window's picture once its camera is drawn: a mesh laid out in pixels of a screen of `Size`, x
/// right and y up from the bottom left corner, stretched over the target whatever its size. Each submesh draws
/// with the material of its index, in order, blended over the picture as its materials say and never hidden by
/// the scene's depth (give them "_ZTest" always). Headset eyes and render textures never show it.
struct ScreenOverlay {
    std::shared_ptr<Mesh> Geometry;
    std::vector<std::shared_ptr<Material>> Materials;
    glm::vec2 Size{0};
};

/// What the last frame drew, for the benchmarks and the diagnostics.
struct FrameStats {
    int DrawCalls = 0;
    int Triangles = 0;
    int CamerasDrawn = 0;
    int ShadowCasters = 0;
};

/// The renderer's entry points. `Start` makes the GPU device (adopting a current GL context, else a surfaceless
/// one) and compiles every shader; it subscribes the draw-stage system, which renders probes, single-camera
/// requests and cameras with target textures, then polls read-backs. The display back ends draw the main
/// camera with `DrawCamera`. Main thread only.
class Graphics {
public:
    /// True when drawing works; otherwise `error` says why ("no GL context: ...").
    static bool Start(std::string* error = nullptr);
    static bool Started();
    static GpuHandles Handles();

    /// Draws a camera into the target: the window's framebuffer, or an external texture such as one eye of a
    /// headset swapchain. With an eye, the eye's pose and angles replace the camera's.
    static void DrawCamera(Camera& camera, const RenderTarget& target, const EyeView* eye = nullptr);
    /// Draws a camera into a render texture now.
    static void DrawCamera(Camera& camera, RenderTexture& target, const EyeView* eye = nullptr);

    /// What the window shows over its picture from now on; an overlay without geometry shows nothing.
    static void SetScreenOverlay(ScreenOverlay overlay);
    /// Draws an overlay over a render texture's picture now, as the window would show it.
    static void DrawScreenOverlay(const ScreenOverlay& overlay, RenderTexture& target);

    /// Draws `source` through the material into `target` (its "_MainTex" and "_BaseMap" get the source), or
    /// copies when the material is null. Mipmaps of the target are regenerated when it asks for them.
    static void Blit(TextureBase& source, RenderTexture& target, Material* material = nullptr);

    /// Reads the pixels of a render texture now, waiting for the GPU.
    static ReadbackResult ReadPixels(RenderTexture& source);
    /// Starts a read-back that does not wait: the copy runs on the GPU, and the result arrives on the main
    /// thread a later frame, through the callback.
    static void RequestReadback(RenderTexture& source, std::function<void(ReadbackResult)> done);
    /// The same, awaited.
    static Task<ReadbackResult> ReadbackAsync(RenderTexture& source);
    /// Read-backs still in flight.
    static int PendingReadbacks();

    /// Faces are culled the other way round in every camera while set (for mirrored renders).
    static bool InvertCulling();
    static void SetInvertCulling(bool invert);

    /// What was drawn since the latest draw stage began (the display's cameras of that frame included).
    static const FrameStats& LastFrame();
    /// Microseconds spent inside GL calls on the main thread since the latest draw stage began, `Finish`
    /// included.
    static double LastFrameGlMicros();
    /// Waits for the GPU to finish everything issued; for benchmarks and tests.
    static void Finish();

private:
    static void RunDrawStage();
    static void RenderPendingProbes();
    static gl::ViewBuffers& DrawInto(Camera& camera, int width, int height, int samples, const EyeView* eye,
                                     int eyeIndex, std::uint32_t backdrop, bool backdropLinear);
};

} // namespace engine
