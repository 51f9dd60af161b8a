/*
 * Keeps enabled cameras registered in RenderScene and computes the matrices and rays they see
 * through. Main searches that same list, so a disabled camera is not found. Views lead into a
 * left-handed camera space with +z forward, and projections use GL's -1..1 depth. Requests for a
 * picture go straight to Graphics::DrawCamera during the draw stage and wait in RenderScene's
 * queue before it.
 */
#include "Render/Camera.h"

#include "Render/Graphics.h"
#include "Render/RenderScene.h"
#include "Scene/Object.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace engine {

namespace {
// The local Holder type gives this event a context slot of its own, so handlers belong to the
// current context rather than to the whole process.
Event<Camera&>& BeginEvent()
{
    struct Holder {
        Event<Camera&> Begin;
    };
    return Context::Current().Slot<Holder>().Begin;
}
} // namespace

Camera::Camera() = default;

Camera::~Camera()
{
    if (!Context::TryCurrent())
        return;
    auto& scene = RenderScene::Get();
    RenderScene::Remove(scene.Cameras, this);
    // Requests hold a bare pointer to their camera, so one left in the queue would dangle.
    std::erase_if(scene.PendingRequests, [this](const RenderScene::Request& r) { return r.Source == this; });
}

void Camera::OnEnabled()
{
    RenderScene::Add(RenderScene::Get().Cameras, this);
}

void Camera::OnDisabled()
{
    RenderScene::Remove(RenderScene::Get().Cameras, this);
}

void Camera::ResetMatrices()
{
    _viewOverride.reset();
    _projectionOverride.reset();
}

glm::mat4 Camera::WorldToCameraMatrix() const
{
    if (_viewOverride)
        return *_viewOverride;
    // Rotation and position only: a scaled camera still sees the world at its true size.
    const glm::mat4 placement =
        glm::translate(glm::mat4(1), Transform().Position()) * glm::mat4_cast(Transform().Rotation());
    return glm::inverse(placement);
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const
{
    if (_projectionOverride)
        return *_projectionOverride;
    return glm::perspectiveLH_NO(glm::radians(FieldOfView), aspect, NearClip, FarClip);
}

Camera::Ray Camera::ScreenPointToRay(glm::vec2 pixel, glm::vec2 screenSize) const
{
    // Pixels count down from the top and GL counts up, hence the flipped y: pixel (200, 150) of an
    // 800 by 600 picture becomes (-0.5, 0.5).
    const glm::vec2 ndc{2 * pixel.x / screenSize.x - 1, 1 - 2 * pixel.y / screenSize.y};
    // Built from the same two matrices as the picture, so the ray follows any view or projection
    // override too.
    const glm::mat4 inverse = glm::inverse(ProjectionMatrix(screenSize.x / screenSize.y) * WorldToCameraMatrix());
    const auto unproject = [&](float depth) {
        const glm::vec4 point = inverse * glm::vec4(ndc, depth, 1);
        return glm::vec3(point) / point.w;
    };
    const glm::vec3 nearPoint = unproject(-1);
    return {nearPoint, glm::normalize(unproject(1) - nearPoint)};
}

// Replaces only the depth row, so everything keeps its place on the screen while the near clip
// moves to the plane. The far plane tilts as a result, and depth values no longer match those of
// the original projection.
glm::mat4 Camera::ObliqueProjection(const glm::mat4& projection, const glm::vec4& plane)
{
    // Lengyel's oblique near plane, for a left-handed camera space and GL's -1..1 depth.
    glm::mat4 result = projection;
    const glm::mat4 inverse = glm::inverse(projection);
    // The far corner of the view that lies furthest along the plane's normal. The scale below
    // makes the new far plane pass through it, which keeps as much depth precision as possible.
    const glm::vec4 corner = inverse * glm::vec4(glm::sign(plane.x), glm::sign(plane.y), 1.0F, 1.0F);
    const glm::vec4 scaled = plane * (2.0F / glm::dot(plane, corner));
    const glm::vec4 row3(result[0][3], result[1][3], result[2][3], result[3][3]);
    // GL keeps points where z + w is not negative. With this row that sum is the scaled plane
    // itself, so the plane becomes the near clip.
    const glm::vec4 row2 = scaled - row3;
    result[0][2] = row2.x;
    result[1][2] = row2.y;
    result[2][2] = row2.z;
    result[3][2] = row2.w;
    return result;
}

glm::mat4 Camera::EyeProjection(const EyeView& eye, float nearClip, float farClip)
{
    // The angles are signed and in radians: a left angle of -45 degrees with a near clip of 0.05
    // gives -0.05, the edge's position on the near plane.
    const float left = std::tan(eye.AngleLeft) * nearClip;
    const float right = std::tan(eye.AngleRight) * nearClip;
    const float up = std::tan(eye.AngleUp) * nearClip;
    const float down = std::tan(eye.AngleDown) * nearClip;
    glm::mat4 projection = glm::frustumLH_NO(left, right, down, up, nearClip, farClip);
    // glm 0.9.9 keeps the right-handed signs of the off-centre terms; with w = +z they must be negated, or an eye
    // whose view is not centred (every headset's) sees its picture shifted the wrong way.
    projection[2][0] = -projection[2][0];
    projection[2][1] = -projection[2][1];
    return projection;
}

void Camera::SetStereoEyes(const EyeView& left, const EyeView& right)
{
    _eyes[0] = left;
    _eyes[1] = right;
    _stereo = true;
}

// Uses the eye's pose as given; neither the object's placement nor the view override plays a part.
// An index other than 1 means the left eye.
glm::mat4 Camera::StereoViewMatrix(int eye) const
{
    const EyeView& view = _eyes[eye == 1 ? 1 : 0];
    return glm::inverse(glm::translate(glm::mat4(1), view.Position) * glm::mat4_cast(view.Rotation));
}

glm::mat4 Camera::StereoProjectionMatrix(int eye) const
{
    return EyeProjection(_eyes[eye == 1 ? 1 : 0], NearClip, FarClip);
}

void Camera::SubmitRenderRequest(std::shared_ptr<RenderTexture> target)
{
    if (!target)
        target = TargetTexture;
    if (!target)
        return;
    auto& scene = RenderScene::Get();
    if (scene.Drawing) {
        Graphics::DrawCamera(*this, *target);
        return;
    }
    // The queue shares ownership of the texture, so it lives until the request is gone even if the
    // caller lets go of it.
    scene.PendingRequests.push_back({this, std::move(target)});
}

void Camera::Render()
{
    if (TargetTexture)
        Graphics::DrawCamera(*this, *TargetTexture);
}

Camera* Camera::Main()
{
    for (Camera* camera : All())
        if (camera->IsActiveAndEnabled() && camera->Object().Tag == MainTag)
            return camera;
    return nullptr;
}

const std::vector<Camera*>& Camera::All()
{
    return RenderScene::Get().Cameras;
}

Event<Camera&>& Camera::OnBeginCameraRendering()
{
    return BeginEvent();
}

} // namespace engine
