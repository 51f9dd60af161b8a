#pragma once

#include "Core/Event.h"
#include "Render/Layers.h"
#include "Render/RenderTarget.h"
#include "Render/RenderTexture.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace engine {

enum class CameraClear {
    /// The skybox of `RenderSettings`, or the background colour when there is none.
    Skybox,
    Color,
    /// Depth only: the target's picture stays and the scene is drawn over it (post-processing, when on, grades
    /// it again). A window's framebuffer cannot be read back in, so there it starts from black.
    Depth,
    /// As `Depth`: the target's depth is never kept between cameras.
    Nothing,
};

/// A point of view that draws the scene in three stages: the layers of its culling mask but 5, 7 and 11 in HDR;
/// post-processing (when `PostProcessing` is on); then layers 5, 7 and 11 of its mask, ungraded, against the
/// scene's depth, sorted together by render queue. A camera with a `TargetTexture` is drawn every frame by the
/// draw stage, in `Depth` order; the main camera is drawn by the display (window or headset) through
/// `Graphics::DrawCamera`. It looks along its object's +z.
class Camera : public Component {
public:
    Camera();
    ~Camera() override;

    /// Vertical, in degrees.
    float FieldOfView = 60;
    float NearClip = 0.05F;
    float FarClip = 1000;
    CameraClear ClearFlags = CameraClear::Skybox;
    /// sRGB.
    glm::vec4 BackgroundColor{0.19F, 0.3F, 0.47F, 1};
    std::uint32_t CullingMask = Layers::Everything;
    /// Lower depths draw first.
    float Depth = 0;
    std::shared_ptr<RenderTexture> TargetTexture;
    bool PostProcessing = false;
    /// 4x multisampling of the scene stage, where the target allows it.
    bool AllowMsaa = true;
    /// Faces are culled the other way round, for a mirrored view.
    bool InvertCulling = false;
    /// Draws the sun's shadow map; off for cheap views such as a mirror's reflection.
    bool Shadows = true;
    /// When set, only these pixels of the picture (x, y from the bottom left corner, width, height) are drawn:
    /// a mirror's reflection needs no more of its picture than the mirror covers on the screen. The rest of the
    /// picture is left undefined.
    std::optional<glm::ivec4> DrawnRect;

    /// Replaces the view (world to camera, engine axes) or the projection, e.g. for a mirror's reflection or an
    /// oblique near plane. Reset with `ResetMatrices`.
    void SetWorldToCameraMatrix(const glm::mat4& view) { _viewOverride = view; }
    void SetProjectionMatrix(const glm::mat4& projection) { _projectionOverride = projection; }
    void ResetMatrices();

    /// World to camera: the inverse of the object's placement (or the override).
    glm::mat4 WorldToCameraMatrix() const;
    /// The GL projection for an aspect ratio (or the override). Camera space is left-handed, +z forward.
    glm::mat4 ProjectionMatrix(float aspect) const;
    /// A projection whose near plane is the given camera-space plane (xyz normal, w distance), so that what is
    /// behind the plane is not drawn.
    static glm::mat4 ObliqueProjection(const glm::mat4& projection, const glm::vec4& cameraSpacePlane);
    /// The ray from the near plane through a point of a picture of `screenSize` pixels that this camera draws, the
    /// point in pixels from the picture's top left corner; the direction has unit length.
    struct Ray {
        glm::vec3 Origin{0};
        glm::vec3 Direction{0, 0, 1};
    };
    Ray ScreenPointToRay(glm::vec2 pixel, glm::vec2 screenSize) const;
    /// The projection of an eye's view angles.
    static glm::mat4 EyeProjection(const EyeView& eye, float nearClip, float farClip);

    /// Renders this camera into `target` now (or its `TargetTexture` when none is given), once. Inside the draw
    /// stage it draws at once; before it, the request waits for the draw stage of this frame.
    void SubmitRenderRequest(std::shared_ptr<RenderTexture> target = nullptr);
    /// Renders this camera into its target texture now, whatever the stage.
    void Render();

    /// The tag of the object whose camera is the main camera: what the user sees.
    static constexpr const char* MainTag = "MainCamera";
    /// The first enabled camera on an active object tagged `MainTag`; none without one.
    static Camera* Main();
    static const std::vector<Camera*>& All();

    /// Raised before any camera renders, with that camera: a chance to render reflections for it.
    static Event<Camera&>& OnBeginCameraRendering();

    /// A headset gives both eyes before it draws them, so that the begin-camera callback (raised once, before
    /// the first eye) can render what each eye needs. Cleared with `ClearStereo`.
    void SetStereoEyes(const EyeView& left, const EyeView& right);
    void ClearStereo() { _stereo = false; }
    bool Stereo() const { return _stereo; }
    /// Eye 0 is the left one.
    glm::mat4 StereoViewMatrix(int eye) const;
    glm::mat4 StereoProjectionMatrix(int eye) const;

    /// The eye this camera is being drawn for right now, if the display gave one, and its index (0 left, 1
    /// right; 0 for a camera drawn without eyes).
    const EyeView* CurrentEye() const { return _currentEye; }
    int CurrentEyeIndex() const { return _currentEyeIndex; }
    /// The size in pixels of the picture this camera is being drawn into now, or was last; zero before its first.
    glm::ivec2 PixelSize() const { return _pixelSize; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class Graphics;
    std::optional<glm::mat4> _viewOverride;
    std::optional<glm::mat4> _projectionOverride;
    const EyeView* _currentEye = nullptr;
    int _currentEyeIndex = 0;
    glm::ivec2 _pixelSize{0};
    bool _stereo = false;
    EyeView _eyes[2];
};

} // namespace engine
