/*
 * Draws a planar mirror by rendering the scene again from the viewer's mirrored eye. While
 * enabled, the component listens for each camera that begins to render; `ExecutePlanarReflections`
 * then readies the shared reflection camera and this mirror's textures, draws one picture, or one
 * for each eye in stereo, and hands them to the mirror surface. Global render settings, hidden
 * renderers and the re-entry flag are held by scope objects, so they are put back before the
 * viewer's own camera goes on. The reflection camera is shared through the engine context, whereas
 * textures belong to each mirror.
 */
#include "Worlds/PlanarReflections.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/RenderSettings.h"
#include "Render/RenderTexture.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace quamel {

using engine::Log;

namespace {

constexpr float ReflectionCameraDepth = -10;
constexpr int ReflectionDepthBits = 16;
/// The cutting plane starts this far behind the surface; `m_ClipPlaneOffset` moves it back towards the room.
constexpr float ClipPlaneBaseMeters = 0.1F;
// Serves both as the shortest vector that still has a direction and as the smallest clip w that
// can be divided by.
constexpr float ShortestAxis = 1e-5F;
constexpr int BoxCorners = 8;
/// Drawn around the mirror's outline, so that the filter at its edge reads drawn pixels.
constexpr float FilterMarginPixels = 2;
constexpr int MaxReflectionLod = 1;
constexpr float ReflectionLodBiasScale = 0.5F;
constexpr const char* LeftTextureName = "QUAMEL_PlanarReflection_Left";
constexpr const char* RightTextureName = "QUAMEL_PlanarReflection_Right";

/// What every mirror of a running engine shares.
struct SharedMirrorState {
    engine::Event<engine::Camera&> BeginPlanarReflections;
    engine::Ref<engine::Camera> _reflectionCamera;
};

SharedMirrorState& Shared()
{
    return engine::Context::Current().Slot<SharedMirrorState>();
}

// A vector too short to have a direction becomes zero instead of being divided by almost nothing;
// callers can test for that.
glm::vec3 NormalisedOrZero(glm::vec3 v)
{
    const float length = glm::length(v);
    return length < ShortestAxis ? glm::vec3(0) : v / length;
}

// For directions only, as it knows no point of the plane; positions also need the plane's place,
// as in `ReflectionMatrix`.
glm::vec3 ReflectAcross(glm::vec3 v, glm::vec3 normal)
{
    return v - 2 * glm::dot(v, normal) * normal;
}

/// The reflection through the plane of `point` and `normal`, as a matrix of world points.
glm::mat4 ReflectionMatrix(glm::vec3 point, glm::vec3 normal)
{
    glm::mat4 reflection(1);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            reflection[column][row] = (row == column ? 1.0F : 0.0F) - 2 * normal[row] * normal[column];
    // The translation accounts for a plane away from the origin. For the plane y = 1 facing up it
    // is 2 in y, so a point at y = 3 goes to -3 + 2 = -1, and a point at y = 1 stays put.
    reflection[3] = glm::vec4(2 * glm::dot(point, normal) * normal, 1);
    return reflection;
}

/// A plane of the world in the space of a camera: its normal and minus the distance along it.
glm::vec4 CameraSpacePlane(const glm::mat4& worldToCamera, glm::vec3 point, glm::vec3 normal)
{
    const glm::vec3 cameraPoint = glm::vec3(worldToCamera * glm::vec4(point, 1));
    const glm::vec3 cameraNormal = NormalisedOrZero(glm::mat3(worldToCamera) * normal);
    return {cameraNormal, -glm::dot(cameraPoint, cameraNormal)};
}

std::shared_ptr<engine::RenderTexture> TemporaryTexture(glm::ivec2 size, const char* name)
{
    engine::RenderTextureDesc desc;
    desc.Width = size.x;
    desc.Height = size.y;
    desc.DepthBits = ReflectionDepthBits;
    // The platform's HDR colour format: the reflection keeps the scene's range until the camera grades it.
    desc.Format = engine::RenderTextureFormat::Rgba16F;
    desc.Srgb = false;
    auto texture = std::make_shared<engine::RenderTexture>(desc);
    texture->Name = name;
    return texture;
}

/// Switches renderers off for the length of a scope and each back as it was, also when the scope throws. A
/// renderer listed twice ends as it began, as the switches are put back in the reverse order.
class HiddenWhileRendering {
public:
    void Hide(engine::Renderer* renderer)
    {
        if (!renderer)
            return;
        // The state is noted before the switch. A renderer hidden twice is noted as on, then as
        // off; undoing in reverse sets off, then on, whereas the forward order would leave it off.
        _hidden.emplace_back(renderer, renderer->Enabled());
        renderer->SetEnabled(false);
    }
    HiddenWhileRendering() = default;
    ~HiddenWhileRendering()
    {
        for (auto entry = _hidden.rbegin(); entry != _hidden.rend(); ++entry)
            if (engine::Renderer* renderer = entry->first.Get())
                renderer->SetEnabled(entry->second);
    }
    HiddenWhileRendering(const HiddenWhileRendering&) = delete;
    HiddenWhileRendering& operator=(const HiddenWhileRendering&) = delete;

private:
    std::vector<std::pair<engine::Ref<engine::Renderer>, bool>> _hidden;
};

/// Raised for the length of a scope.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag)
        : _flag(flag)
    {
        _flag = true;
    }
    ~ScopedFlag() { _flag = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& _flag;
};

/// The settings a reflection draws with, taken for the length of a scope.
class ReflectionRenderState {
public:
    ReflectionRenderState()
    {
        // Mirroring reverses the winding of triangles, so without this the front faces would be
        // culled and the back faces drawn.
        engine::Graphics::SetInvertCulling(true);
        engine::RenderSettings::SetFog(false);
        engine::RenderSettings::SetMaximumLodLevel(MaxReflectionLod);
        engine::RenderSettings::SetLodBias(_saved._lodBias * ReflectionLodBiasScale);
        engine::RenderSettings::EnableKeyword(PlanarReflections::ReflectionKeyword);
    }
    ~ReflectionRenderState()
    {
        _saved.Restore();
        engine::Graphics::SetInvertCulling(_invertCulling);
        engine::RenderSettings::DisableKeyword(PlanarReflections::ReflectionKeyword);
    }
    ReflectionRenderState(const ReflectionRenderState&) = delete;
    ReflectionRenderState& operator=(const ReflectionRenderState&) = delete;

private:
    // Both members are initialised before the constructor's body runs, so they hold the settings
    // from before the changes made there.
    PlanarReflections::PlanarReflectionSettingData _saved;
    bool _invertCulling = engine::Graphics::InvertCulling();
};

} // namespace

PlanarReflections::PlanarReflectionSettingData::PlanarReflectionSettingData()
    : _fog(engine::RenderSettings::Fog())
    , _maxLod(engine::RenderSettings::MaximumLodLevel())
    , _lodBias(engine::RenderSettings::LodBias())
{
}

void PlanarReflections::PlanarReflectionSettingData::Restore() const
{
    engine::RenderSettings::SetFog(_fog);
    engine::RenderSettings::SetMaximumLodLevel(_maxLod);
    engine::RenderSettings::SetLodBias(_lodBias);
}

engine::Event<engine::Camera&>& PlanarReflections::BeginPlanarReflections()
{
    return Shared().BeginPlanarReflections;
}

engine::Camera* PlanarReflections::ReflectionCamera()
{
    return Shared()._reflectionCamera.Get();
}

float PlanarReflections::ResolutionFactor(ResolutionMulltiplier multiplier)
{
    switch (multiplier) {
    case ResolutionMulltiplier::Full:
        return 1.0F;
    case ResolutionMulltiplier::Half:
        return 0.5F;
    case ResolutionMulltiplier::Third:
        return 0.33F;
    case ResolutionMulltiplier::Quarter:
        return 0.25F;
    }
    return 0.5F;
}

glm::ivec2 PlanarReflections::ReflectionTextureSize(glm::ivec2 cameraPixels, float renderScale,
                                                    ResolutionMulltiplier multiplier)
{
    const float scale = renderScale * ResolutionFactor(multiplier);
    const auto side = [scale](int pixels) {
        // At half resolution 1920 by 1080 becomes 960 by 540; at a third, 633 by 356, as fractions
        // are cut off. The test below comes before the cast because converting a float outside the
        // range of int is undefined; such a side gets `MinTextureSize`.
        const float product = static_cast<float>(pixels) * scale;
        if (!std::isfinite(product) || product >= static_cast<float>(std::numeric_limits<int>::max()))
            return MinTextureSize;
        return std::max(static_cast<int>(product), MinTextureSize);
    };
    return {side(cameraPixels.x), side(cameraPixels.y)};
}

// Gives the rectangle, as x, y, width and height, that the box may cover in a picture of this
// size. It is drawn around all eight projected corners, so it can be larger than the box's true
// outline, but does not cut into it.
glm::ivec4 PlanarReflections::CoveredPixels(const engine::Bounds& box, const glm::mat4& viewProjection,
                                            glm::ivec2 pictureSize)
{
    const glm::ivec4 whole{0, 0, pictureSize.x, pictureSize.y};
    glm::vec2 low(std::numeric_limits<float>::max());
    glm::vec2 high(std::numeric_limits<float>::lowest());
    for (int corner = 0; corner < BoxCorners; ++corner) {
        // The three low bits of the corner number choose the sign on x, y and z: corner 5 is (+1,
        // -1, +1).
        const glm::vec3 sign{(corner & 1) ? 1 : -1, (corner & 2) ? 1 : -1, (corner & 4) ? 1 : -1};
        const glm::vec4 clip = viewProjection * glm::vec4(box.Center + sign * box.Extents, 1);
        // A corner at or behind the eye projects nowhere useful; the mirror may then cover any part of the view.
        if (!(clip.w > ShortestAxis))
            return whole;
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        low = glm::min(low, ndc);
        high = glm::max(high, ndc);
    }
    const glm::vec2 size(pictureSize);
    // Clamping to the view first keeps the later conversion to int in range. In a picture 1000
    // wide, an outline from -0.5 to 0.5 covers 250 to 750, and with the margin 248 to 752.
    const glm::vec2 from = glm::floor((glm::clamp(low, -1.0F, 1.0F) * 0.5F + 0.5F) * size) - FilterMarginPixels;
    const glm::vec2 to = glm::ceil((glm::clamp(high, -1.0F, 1.0F) * 0.5F + 0.5F) * size) + FilterMarginPixels;
    const glm::ivec2 first = glm::clamp(glm::ivec2(from), glm::ivec2(0), pictureSize);
    const glm::ivec2 last = glm::clamp(glm::ivec2(to), glm::ivec2(0), pictureSize);
    // Judged on the unclamped values. A box wholly to the left would otherwise be clamped to the
    // edge, and the margin would leave a strip 2 pixels wide.
    if (high.x < -1 || high.y < -1 || low.x > 1 || low.y > 1)
        return {0, 0, 0, 0};
    return {first, last - first};
}

std::string_view PlanarReflections::AxisName(NormalAxis axis)
{
    switch (axis) {
    case NormalAxis::Up:
        return "Up";
    case NormalAxis::Down:
        return "Down";
    case NormalAxis::Forward:
        return "Forward";
    case NormalAxis::Back:
        return "Back";
    case NormalAxis::Left:
        return "Left";
    case NormalAxis::Right:
        return "Right";
    }
    return "Up";
}

// The axis is taken from the target's transform, so the normal turns with the surface. Without a
// target it is the world's up.
glm::vec3 PlanarReflections::ResolveNormal() const
{
    const engine::Object* surface = target.Get();
    if (!surface)
        return {0, 1, 0};
    const engine::Transform& t = surface->Transform;
    switch (m_normalAxis) {
    case NormalAxis::Up:
        return t.Up();
    case NormalAxis::Down:
        return -t.Up();
    case NormalAxis::Forward:
        return t.Forward();
    case NormalAxis::Back:
        return -t.Forward();
    case NormalAxis::Left:
        return -t.Right();
    case NormalAxis::Right:
        return t.Right();
    }
    return t.Up();
}

void PlanarReflections::OnEnabled()
{
    _subscription = engine::Camera::OnBeginCameraRendering().Subscribe(
        this, [this](engine::Camera& camera) { ExecutePlanarReflections(camera); });
}

void PlanarReflections::OnDisabled()
{
    Cleanup();
}

// The reflection camera is shared, so disabling one mirror destroys it for the others too; the
// next mirror to draw makes a new one in `CreateMirrorObjects`. The camera lets go of its texture
// first, as it shares ownership of it.
void PlanarReflections::Cleanup()
{
    engine::Camera::OnBeginCameraRendering().Unsubscribe(_subscription);
    _subscription = 0;
    auto& shared = Shared();
    if (engine::Camera* camera = shared._reflectionCamera.Get()) {
        camera->TargetTexture.reset();
        engine::Destroy(&camera->Object());
    }
    shared._reflectionCamera.Reset();
    _rtLeft.reset();
    _rtRight.reset();
    _oldReflectionTextureSize = {0, 0};
}

bool PlanarReflections::Skips(const engine::Camera& camera) const
{
    // Drawing a reflection can itself announce a camera. The flag stops this mirror from starting
    // again inside its own drawing, and the comparison stops other mirrors, whose flags are down,
    // from reflecting the reflection camera. Past this test `target` may be used without a check.
    return _isRendering || &camera == ReflectionCamera() || !target;
}

void PlanarReflections::ExecutePlanarReflections(engine::Camera& camera)
{
    if (Skips(camera))
        return;
    engine::Camera& reflection = CreateMirrorObjects();
    EnsureReflectionRTs(camera);
    UpdateCamera(camera, reflection);
    const bool stereo = camera.Stereo() && camera.CurrentEye();
    LogFirstFrame(camera, stereo);

    const glm::vec3 normal = ResolveNormal();
    const glm::vec3 point = target->Transform.Position() + normal * m_planeOffset;
    {
        // The scope ends before the viewer's camera draws, which returns fog, detail levels,
        // culling and the keyword to it.
        const ReflectionRenderState state;
        RenderEyes(camera, reflection, point, normal);
    }
    // There is one global slot, so with several mirrors it holds the picture of the last one
    // drawn; each surface gets its own through its property block.
    engine::RenderSettings::SetGlobalTexture(GlobalTextureProperty, _rtLeft);
}

engine::Camera& PlanarReflections::CreateMirrorObjects()
{
    auto& shared = Shared();
    if (engine::Camera* existing = shared._reflectionCamera.Get())
        return *existing;
    engine::Object& holder = Object().World().Create(ReflectionCameraName);
    holder.Transform.SetPositionAndRotation(Transform().Position(), Transform().Rotation());
    auto& camera = holder.AddComponent<engine::Camera>();
    camera.Depth = ReflectionCameraDepth;
    // It draws only when a mirror asks, never in the frame's own pass over cameras.
    camera.SetEnabled(false);
    shared._reflectionCamera = &camera;
    return camera;
}

void PlanarReflections::EnsureReflectionRTs(const engine::Camera& camera)
{
    constexpr float RenderScale = 1;
    const glm::ivec2 size = ReflectionTextureSize(camera.PixelSize(), RenderScale, m_settings.m_ResolutionMultiplier);
    // The textures are kept while the size holds. A viewer with another pixel size, or a new
    // resolution setting, replaces both.
    if (_rtLeft && _rtRight && size == _oldReflectionTextureSize)
        return;
    _rtLeft = TemporaryTexture(size, LeftTextureName);
    _rtRight = TemporaryTexture(size, RightTextureName);
    _oldReflectionTextureSize = size;
}

// Copied afresh for each drawing, because the shared camera may last have served another viewer or
// a mirror with other shadow settings.
void PlanarReflections::UpdateCamera(const engine::Camera& source, engine::Camera& reflection) const
{
    reflection.FieldOfView = source.FieldOfView;
    reflection.NearClip = source.NearClip;
    reflection.FarClip = source.FarClip;
    reflection.ClearFlags = source.ClearFlags;
    reflection.BackgroundColor = source.BackgroundColor;
    reflection.InvertCulling = source.InvertCulling;
    reflection.PostProcessing = source.PostProcessing;
    reflection.AllowMsaa = false;
    reflection.Shadows = m_settings.m_Shadows;
}

void PlanarReflections::LogFirstFrame(const engine::Camera& camera, bool stereo)
{
    if (_loggedOnce)
        return;
    // `Cleanup` leaves this flag up, so enabling the mirror again does not repeat the line.
    _loggedOnce = true;
    Log::Info("[PlanarReflections] first frame \u2014 stereo={} main=({}) target=({}) normalAxis={} rt=({}x{})",
              engine::TrueFalse(stereo), engine::FormatVector(camera.Transform().Position()), target->Name,
              AxisName(m_normalAxis), _oldReflectionTextureSize.x, _oldReflectionTextureSize.y);
}

void PlanarReflections::RenderEyes(engine::Camera& camera, engine::Camera& reflection, glm::vec3 point,
                                   glm::vec3 normal)
{
    if (camera.Stereo() && camera.CurrentEye()) {
        for (int eye = 0; eye < 2; ++eye) {
            const glm::mat4 view = camera.StereoViewMatrix(eye);
            // The inverse of a view matrix holds the eye's world position in its last column, so
            // each eye is mirrored from its own place and the reflection keeps its depth.
            const EyeMatrices matrices{glm::vec3(glm::inverse(view)[3]), view, camera.StereoProjectionMatrix(eye)};
            RenderEyeOrMono(reflection, matrices, point, normal, eye == 0 ? _rtLeft : _rtRight);
        }
        ApplyReflectionTexturesToTarget(_rtLeft, _rtRight);
        return;
    }
    // At least one pixel each way, so the aspect ratio never divides by zero.
    const glm::ivec2 pixels = glm::max(camera.PixelSize(), glm::ivec2(1));
    const float aspect = static_cast<float>(pixels.x) / static_cast<float>(pixels.y);
    const EyeMatrices matrices{camera.Transform().Position(), camera.WorldToCameraMatrix(),
                               camera.ProjectionMatrix(aspect)};
    RenderEyeOrMono(reflection, matrices, point, normal, _rtLeft);
    // Both properties get the one picture, so a shader that reads the right one does not find an
    // old stereo image there.
    ApplyReflectionTexturesToTarget(_rtLeft, _rtLeft);
}

void PlanarReflections::RenderEyeOrMono(engine::Camera& reflection, const EyeMatrices& eye, glm::vec3 point,
                                        glm::vec3 normal, const std::shared_ptr<engine::RenderTexture>& targetTexture)
{
    const glm::mat4 eyeToWorld = glm::inverse(eye.View);
    // A camera looks along its negative z axis, hence the sign.
    const glm::vec3 forward = -NormalisedOrZero(glm::vec3(eyeToWorld[2]));
    const glm::vec3 up = NormalisedOrZero(glm::vec3(eyeToWorld[1]));
    // Moves the eye through the plane by twice its distance: for a mirror at z = 0 facing +z, an
    // eye at z = 2 goes to z = -2.
    const glm::vec3 mirroredEye = eye.Position - 2 * glm::dot(eye.Position - point, normal) * normal;
    const glm::vec3 mirroredForward = ReflectAcross(forward, normal);
    if (glm::length(mirroredForward) > ShortestAxis)
        reflection.Transform().SetPositionAndRotation(
            mirroredEye, engine::Rotation::LookRotation(mirroredForward, ReflectAcross(up, normal)));

    // The pose set above is a plain rotation and cannot hold a mirroring, so the view matrix is
    // given explicitly. A world point is reflected first and then seen through the real eye.
    const glm::mat4 worldToCamera = eye.View * ReflectionMatrix(point, normal);
    reflection.SetWorldToCameraMatrix(worldToCamera);
    // An offset of 0 puts the cut 0.1 behind the surface and 0.1 puts it on the surface. The
    // oblique projection uses this as its near plane, so a wall between the mirrored eye and the
    // mirror does not block the view.
    const glm::vec3 clipPoint = point - ClipPlaneBaseMeters * normal + normal * m_settings.m_ClipPlaneOffset;
    reflection.SetProjectionMatrix(
        engine::Camera::ObliqueProjection(eye.Projection, CameraSpacePlane(worldToCamera, clipPoint, normal)));
    reflection.CullingMask = m_settings.m_ReflectLayers;
    reflection.TargetTexture = targetTexture;
    reflection.DrawnRect = ShownPart(eye, *targetTexture);
    // Listeners are called once the camera is fully set up and before it draws, so what they
    // change on it applies to this picture.
    BeginPlanarReflections().Raise(reflection);

    HiddenWhileRendering hidden;
    // The surface carries these same textures, so it must not be drawn while they are being
    // written.
    hidden.Hide(target ? target->GetComponent<engine::Renderer>() : nullptr);
    for (const auto& renderer : hideDuringReflection)
        hidden.Hide(renderer.Get());
    const ScopedFlag rendering(_isRendering);
    // The hidden renderers and the flag are put back when this method returns, so the request has
    // to draw within the call.
    reflection.SubmitRenderRequest(targetTexture);
}

std::optional<glm::ivec4> PlanarReflections::ShownPart(const EyeMatrices& eye,
                                                       const engine::RenderTexture& texture) const
{
    const engine::Renderer* surface = target ? target->GetComponent<engine::Renderer>() : nullptr;
    if (!surface)
        return std::nullopt;
    // The viewer's unmirrored matrices are right here: reflection leaves points on the plane where
    // they are, so the surface covers the same pixels in both pictures.
    return CoveredPixels(surface->WorldBounds(), eye.Projection * eye.View, {texture.Width(), texture.Height()});
}

void PlanarReflections::ApplyReflectionTexturesToTarget(const std::shared_ptr<engine::RenderTexture>& left,
                                                        const std::shared_ptr<engine::RenderTexture>& right)
{
    engine::Renderer* renderer = target ? target->GetComponent<engine::Renderer>() : nullptr;
    if (!renderer)
        return;
    // The present block is read first, so that other properties set on the renderer survive when
    // it is written back.
    renderer->GetPropertyBlock(_mpb);
    if (left)
        _mpb.SetTexture(LeftTextureProperty, left);
    if (right)
        _mpb.SetTexture(RightTextureProperty, right);
    renderer->SetPropertyBlock(_mpb);
}

} // namespace quamel
