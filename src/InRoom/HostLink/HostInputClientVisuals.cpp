/*
 * Finds where the aim ray meets a desktop screen, converts between world points and screen
 * coordinates, and builds and poses the laser, the arrow and the hint. Both conversions take their
 * axes and size from `FrameOf`, so a point turned into coordinates and back lands in the same
 * place as long as the mirroring agrees. `CastAim` fills an `Aim`, which `LogAim` reports and
 * `ShowCursorAndHint` uses to place the arrow and the hint. `BuildVisuals` has to run first: the
 * posing methods do nothing for a part that does not exist. Screen coordinates run from 0 to 1,
 * starting at the viewer's top left.
 */
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/HostLink/HostInputClient.h"
#include "Physics/Collider.h"
#include "Physics/Physics.h"
#include "Render/Layers.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/Texture.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Text/TextMesh.h"

#include <fmt/format.h>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quamel {

namespace {

// With the depth test off for these parts, the queue decides what covers what: the arrow is drawn
// over the laser, and the hint over both.
constexpr int LaserQueue = 3100;
constexpr int ArrowQueue = 3110;
constexpr int HintQueue = 3120;
constexpr float HintFontSize = 64;
// Letters of 58 mm to the em: smaller ones cannot be read from the middle of the room.
constexpr float HintCharacterSize = 0.009F;
constexpr glm::vec4 HintColor{1, 1, 1, 0.92F};
constexpr float HintDropMeters = 0.06F;
// One millimetre more than the arrow's lift, so the hint floats just in front of it.
constexpr float HintLiftMeters = 0.011F;
constexpr float ArrowLiftMeters = 0.01F;
// Compared with squared lengths, so it stands for a length of 1e-4.
constexpr float MinAxisSquared = 1e-8F;
constexpr float MinExtent = 1e-4F;
constexpr float MinLaserLength = 1e-4F;
constexpr int OutlineReach = 3;
constexpr glm::vec3 WorldUp{0, 1, 0};

// A vector too short to have a direction becomes zero instead of dividing by almost nothing.
glm::vec3 Normalized(glm::vec3 v)
{
    const float length = glm::length(v);
    return length > 1e-5F ? v / length : glm::vec3(0);
}

/// The screen's axes and extent as its renderer gives them; the conversions both ways stand on it.
struct SurfaceFrame {
    glm::vec3 Right{0};
    glm::vec3 Up{0};
    glm::vec3 Center{0};
    float Width = 1;
    float Height = 1;
    // Borrowed from the scene. A frame is built anew for each conversion and should not be kept
    // for later.
    const engine::Renderer* Renderer = nullptr;

    /// Seen from the viewer looking along `towards`, the screen's right axis points to the viewer's left.
    bool MirroredFor(glm::vec3 towards) const
    {
        // The viewer's right, level with the ground: looking along (0, 0, 1) it is (1, 0, 0), so a
        // `Right` of (-1, 0, 0) counts as mirrored. Looking straight up or down leaves no level
        // direction, and the answer is then false.
        const glm::vec3 side{towards.z, 0, -towards.x};
        return glm::dot(side, side) > MinAxisSquared && glm::dot(Right, glm::normalize(side)) < 0;
    }
};

// Prefers the renderer that the surface names as its target and falls back to one found on the
// object or its children.
const engine::Renderer* ScreenRenderer(const DesktopScreenSurface& surface)
{
    if (const engine::Renderer* target = surface.TargetRenderer.Get())
        return target;
    return surface.Object().GetComponentInChildren<engine::Renderer>();
}

std::optional<SurfaceFrame> FrameOf(const DesktopScreenSurface* surface)
{
    const engine::Renderer* renderer = surface ? ScreenRenderer(*surface) : nullptr;
    if (!renderer)
        return std::nullopt;
    const engine::Transform& transform = renderer->Transform();
    const glm::vec3 right = transform.Right();
    const glm::vec3 up = transform.Up();
    // A collapsed axis would make the projections meaningless, so there is no frame at all and the
    // callers take their defaults.
    if (glm::dot(right, right) < MinAxisSquared || glm::dot(up, up) < MinAxisSquared)
        return std::nullopt;
    SurfaceFrame frame;
    frame.Renderer = renderer;
    frame.Right = Normalized(right);
    frame.Up = Normalized(up);
    const engine::Bounds bounds = renderer->WorldBounds();
    frame.Center = bounds.Center;
    const glm::vec3 e = bounds.Extents;
    const auto extentAlong = [&](glm::vec3 axis) {
        // Projects the world-aligned box onto the axis. A flat screen 3.2 m wide and turned 45
        // degrees about the vertical has extents of about 1.13 in x and z, and 2 * (0.8 + 0.8)
        // gives 3.2 again.
        const float extent = 2 * (std::fabs(axis.x * e.x) + std::fabs(axis.y * e.y) + std::fabs(axis.z * e.z));
        // A flat or empty box counts as 1 wide, so that the conversion to coordinates does not
        // divide by almost zero.
        return extent < MinExtent ? 1.0F : extent;
    };
    frame.Width = extentAlong(frame.Right);
    frame.Height = extentAlong(frame.Up);
    return frame;
}

/// Where the ray enters the box, by the slab test; none when it misses it or starts beyond it.
std::optional<float> RayBoxDistance(glm::vec3 origin, glm::vec3 direction, const engine::Bounds& box)
{
    float near = -std::numeric_limits<float>::infinity();
    float far = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = box.Min()[axis];
        const float hi = box.Max()[axis];
        // A ray parallel to this pair of faces cannot be divided by its direction; it misses if it
        // starts outside them and is not limited by them otherwise.
        if (std::fabs(direction[axis]) < 1e-9F) {
            if (origin[axis] < lo || origin[axis] > hi)
                return std::nullopt;
            continue;
        }
        float t0 = (lo - origin[axis]) / direction[axis];
        float t1 = (hi - origin[axis]) / direction[axis];
        // Along a negative direction the ray meets the high face first.
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        // The ray leaves one pair of faces before it enters another, so it passes the box by.
        if (near > far)
            return std::nullopt;
    }
    // Starting at z = 0 and looking along +z, a box from 2 to 2.1 gives 2. From inside, at 2.05,
    // the entry lies behind and the exit at 0.05 is returned. A box wholly behind gives a negative
    // number, which `CastAim` rejects. The result is a distance as long as the direction has unit
    // length.
    return near >= 0 ? near : far;
}

/// The renderer the bounds fallback tries: the surface's own shapes, which a world's screen may carry beside the
/// renderer that shows the picture.
const engine::Renderer* FallbackRenderer(const DesktopScreenSurface& surface)
{
    return surface.Object().GetComponentInChildren<engine::Renderer>();
}

void ConfigureTransparent(engine::Material& material, glm::vec4 colour, int queue)
{
    // Set under both names, so the colour arrives whichever of the two the shader reads.
    material.SetColor("_Color", colour);
    material.SetColor("_BaseColor", colour);
    material.SetFloat("_Surface", 1);
    // Ordinary alpha blending: at an opacity of 0.55 the black laser leaves 45 percent of what
    // lies behind it.
    material.SetFloat("_SrcBlend", engine::RenderState::BlendSrcAlpha);
    material.SetFloat("_DstBlend", engine::RenderState::BlendOneMinusSrcAlpha);
    // Writes no depth, so these parts do not hide anything drawn later.
    material.SetFloat("_ZWrite", 0);
    material.EnableKeyword("_SURFACE_TYPE_TRANSPARENT");
    material.SetRenderQueue(queue);
    // Over the world and the picture, whatever stands nearer.
    material.SetFloat("_ZTest", engine::RenderState::Always);
}

engine::Object& OverlayPart(engine::World& world, engine::Transform& parent, const char* name)
{
    engine::Object& part = world.Create(name, &parent);
    part.SetLayer(engine::Layers::Overlay);
    // Starts hidden, so nothing shows at the parent's origin before the first frame that poses it.
    part.SetActive(false);
    return part;
}

// Writes three components, each with two decimals.
std::string Vec2f(glm::vec3 v)
{
    return fmt::format("{:.2f},{:.2f},{:.2f}", v.x, v.y, v.z);
}

} // namespace

glm::vec2 HostInputClient::ScreenAimToCursorUV(const DesktopScreenSurface* surface, glm::vec3 hitPoint,
                                               glm::vec3 eyePos)
{
    const std::optional<SurfaceFrame> frame = FrameOf(surface);
    if (!frame)
        return {0.5F, 0.5F};
    const glm::vec3 d = hitPoint - frame->Center;
    // On a screen of 3.2 by 1.8 m, a hit 0.8 m along `Right` and 0.45 m above the centre gives u =
    // 0.75 and up = 0.75, returned as (0.75, 0.25), or (0.25, 0.25) when mirrored. The clamp keeps
    // a point just past the edge on the border.
    float u = std::clamp(glm::dot(d, frame->Right) / frame->Width + 0.5F, 0.0F, 1.0F);
    const float up = std::clamp(glm::dot(d, frame->Up) / frame->Height + 0.5F, 0.0F, 1.0F);
    const glm::vec3 toHit = hitPoint - eyePos;
    if (glm::dot(toHit, toHit) > MinAxisSquared && frame->MirroredFor(glm::normalize(toHit)))
        u = 1 - u;
    // The surface measures upwards and screen coordinates run downwards, hence the flip.
    return {u, 1 - up};
}

bool HostInputClient::CursorUVToWorld(const DesktopScreenSurface* surface, glm::vec2 uv, glm::vec3 eyePos,
                                      glm::vec3& worldPoint, glm::vec3& normal)
{
    // Both outputs are set before the first exit, so they hold defined values even when the call
    // returns false.
    worldPoint = glm::vec3(0);
    normal = {0, 0, 1};
    const std::optional<SurfaceFrame> frame = FrameOf(surface);
    if (!frame)
        return false;
    float u = uv.x;
    // The direction to the centre decides, so that the whole screen flips at once.
    const glm::vec3 toCenter = frame->Center - eyePos;
    if (glm::dot(toCenter, toCenter) > MinAxisSquared && frame->MirroredFor(glm::normalize(toCenter)))
        u = 1 - u;
    // The reverse of `ScreenAimToCursorUV`: (0.75, 0.25) on a screen of 3.2 by 1.8 m lies 0.8 m
    // along `Right` and 0.45 m above the centre. The coordinates are not clamped, so values
    // outside 0 to 1 land beside the screen.
    worldPoint = frame->Center + frame->Right * (u - 0.5F) * frame->Width + frame->Up * (0.5F - uv.y) * frame->Height;
    glm::vec3 facing = frame->Renderer->Transform().Forward();
    // When the renderer has no usable forward axis, for example because it is scaled flat, the two
    // axes of the screen supply the normal.
    if (glm::dot(facing, facing) < MinAxisSquared)
        facing = glm::cross(frame->Right, frame->Up);
    normal = Normalized(facing);
    // Turned towards the eye, so that lifting a part along the normal brings it nearer to the
    // viewer on either side of the screen.
    if (glm::dot(eyePos - frame->Center, normal) < 0)
        normal = -normal;
    return true;
}

std::shared_ptr<engine::Texture> HostInputClient::GenerateCursorArrowTexture()
{
    constexpr int Size = CursorArrowTextureSize;
    // The tip of the arrow, with y counted from the bottom row: 8 / 128 from the left and (128 -
    // 120) / 128 from the top, both 0.0625. It must agree with `CursorTipFrac`, or the arrow
    // points beside its target.
    constexpr glm::vec2 A{8, 120};
    constexpr glm::vec2 B{96, 56};
    constexpr glm::vec2 C{48, 40};
    const auto sign = [](glm::vec2 p1, glm::vec2 p2, glm::vec2 p3) {
        // The sign tells on which side of the line from p3 to p2 the point p1 lies.
        return (p1.x - p3.x) * (p2.y - p3.y) - (p2.x - p3.x) * (p1.y - p3.y);
    };
    const auto inside = [&](int x, int y) {
        const glm::vec2 p{static_cast<float>(x), static_cast<float>(y)};
        const float d1 = sign(p, A, B);
        const float d2 = sign(p, B, C);
        const float d3 = sign(p, C, A);
        const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
        const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
        // Inside means that no two edges disagree about the side. This works for either winding
        // and counts points on an edge as inside.
        return !(negative && positive);
    };
    // The whole shape is worked out first, because the outline test looks at neighbours that the
    // painting loop has not reached yet.
    std::vector<bool> fill(static_cast<std::size_t>(Size * Size));
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            fill[static_cast<std::size_t>(y * Size + x)] = inside(x, y);
    const auto nearFill = [&](int x, int y) {
        // Looks at a square of 7 by 7 texels around the point, which gives an outline three texels
        // wide.
        for (int dy = -OutlineReach; dy <= OutlineReach; ++dy)
            for (int dx = -OutlineReach; dx <= OutlineReach; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < Size && ny < Size && fill[static_cast<std::size_t>(ny * Size + nx)])
                    return true;
            }
        return false;
    };

    // Zero everywhere is transparent black, so texels that are neither fill nor outline need no
    // further work.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(Size * Size * 4), 0);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            std::uint8_t* pixel = &rgba[static_cast<std::size_t>((y * Size + x) * 4)];
            if (fill[static_cast<std::size_t>(y * Size + x)]) {
                std::fill(pixel, pixel + 4, std::uint8_t{255});
            } else if (nearFill(x, y)) {
                // The colour is already black; the outline only has to become opaque.
                pixel[3] = 255;
            }
        }
    auto texture = std::make_shared<engine::Texture>(Size, Size, true, false);
    texture->Name = "QUAMEL_CursorArrowProcedural";
    texture->Filter = engine::FilterMode::Bilinear;
    // Keeps the smoothing at the border from mixing in texels of the opposite edge.
    texture->Wrap = engine::WrapMode::Clamp;
    texture->SetPixels(Size, Size, std::move(rgba));
    return texture;
}

// Creates the three parts as hidden children of this object. The laser and arrow materials are
// kept, because their colours change with control while the parts are in use.
void HostInputClient::BuildVisuals()
{
    engine::World& world = Object().World();
    engine::Object& laser = OverlayPart(world, Transform(), LaserName);
    auto& laserRenderer = laser.AddComponent<engine::MeshRenderer>();
    laserRenderer.Mesh = engine::Primitives::Get(engine::PrimitiveType::Cylinder);
    laserRenderer.CastShadows = engine::ShadowCasting::Off;
    laserRenderer.ReceiveShadows = false;
    _laserMat = engine::Primitives::UnlitMaterial(LaserHoverColor);
    _laserMat->Name = "QUAMEL_HostScreenLaserMat";
    ConfigureTransparent(*_laserMat, LaserHoverColor, LaserQueue);
    laserRenderer.SetMaterial(_laserMat);
    _laserGo = &laser;

    engine::Object& arrow = OverlayPart(world, Transform(), ArrowName);
    arrow.Transform.SetLocalScale(glm::vec3(CursorArrowSizeMeters));
    auto& arrowRenderer = arrow.AddComponent<engine::MeshRenderer>();
    arrowRenderer.Mesh = engine::Primitives::Get(engine::PrimitiveType::Quad);
    arrowRenderer.CastShadows = engine::ShadowCasting::Off;
    arrowRenderer.ReceiveShadows = false;
    _cursorArrowTex = GenerateCursorArrowTexture();
    _cursorDotMat = engine::Primitives::UnlitMaterial(ArrowArmedColor);
    _cursorDotMat->Name = "QUAMEL_HostScreenCursorArrowMat";
    ConfigureTransparent(*_cursorDotMat, ArrowArmedColor, ArrowQueue);
    // As with the colours, the texture goes in under both names a shader may use.
    _cursorDotMat->SetTexture("_BaseMap", _cursorArrowTex);
    _cursorDotMat->SetTexture("_MainTex", _cursorArrowTex);
    arrowRenderer.SetMaterial(_cursorDotMat);
    _cursorDot = &arrow;

    engine::Object& hint = OverlayPart(world, Transform(), HintName);
    auto& text = hint.AddComponent<engine::TextMesh>();
    text.Text = HintText;
    text.RichText = false;
    text.WordWrap = false;
    text.FontSize = HintFontSize;
    text.CharacterSize = HintCharacterSize;
    text.Alignment = engine::HorizontalAlignment::Center;
    text.Vertical = engine::VerticalAlignment::Top;
    text.Color = HintColor;
    // The text may have no material yet; the hint then keeps its usual draw order and depth test.
    if (const auto& material = text.Material()) {
        material->SetRenderQueue(HintQueue);
        material->SetFloat("_ZTest", engine::RenderState::Always);
    }
    _hint = &hint;
    _hintText = &text;
}

void HostInputClient::PoseLaserCylinder(glm::vec3 start, glm::vec3 end)
{
    engine::Object* laser = _laserGo.Get();
    if (!laser)
        return;
    const glm::vec3 d = end - start;
    const float length = glm::length(d);
    // A beam this short has no reliable direction, and dividing by its length could fail.
    if (length < MinLaserLength) {
        laser->SetActive(false);
        return;
    }
    laser->Transform.SetPositionAndRotation(start + d * 0.5F, glm::rotation(WorldUp, d / length));
    // The cylinder mesh is two units tall and one wide, so a 3 m beam gets a height scale of 1.5
    // and a width scale of twice the radius, 0.012.
    laser->Transform.SetLocalScale({2 * LaserRadius, length / 2, 2 * LaserRadius});
}

void HostInputClient::PoseCursorArrow(glm::vec3 tipWorld, glm::vec3 normal, bool armed)
{
    engine::Object* arrow = _cursorDot.Get();
    if (!arrow)
        return;
    // The quad reads the right way round seen along its +z, so it looks away from the eye, into the screen.
    const glm::quat rotation = engine::Rotation::LookRotation(-normal, WorldUp);
    // From the middle of the quad to the tip: (-0.4375, 0.4375) * 0.07, about 3 cm left and 3 cm
    // up. Subtracting it below puts the tip, not the middle, on the target.
    const glm::vec2 tipOffset =
        glm::vec2((CursorTipFrac.x - 0.5F), (1 - CursorTipFrac.y - 0.5F)) * CursorArrowSizeMeters;
    const glm::vec3 offset = rotation * glm::vec3(tipOffset.x, tipOffset.y, 0);
    arrow->Transform.SetPositionAndRotation(tipWorld - offset + normal * ArrowLiftMeters, rotation);
    if (_cursorDotMat) {
        const glm::vec4 colour = armed ? ArrowArmedColor : ArrowIdleColor;
        _cursorDotMat->SetColor("_Color", colour);
        _cursorDotMat->SetColor("_BaseColor", colour);
    }
    arrow->SetActive(true);
}

// Hides the arrow and the hint too, not just the laser.
void HostInputClient::HideLaser()
{
    for (engine::Object* part : {_laserGo.Get(), _cursorDot.Get(), _hint.Get()})
        if (part)
            part->SetActive(false);
}

// Chooses between the host's reported cursor and the laser's own point, then places the arrow
// there and, while control is not taken, the hint beneath it. It relies on `_armed` as it stands
// before this frame's trigger is handled.
void HostInputClient::ShowCursorAndHint(const Aim& aim, glm::vec3 eye, glm::vec2 aimedUV)
{
    engine::Object* hint = _hint.Get();
    const auto hide = [&] {
        if (engine::Object* arrow = _cursorDot.Get())
            arrow->SetActive(false);
        if (hint)
            hint->SetActive(false);
    };
    if (!_cursorDot || !aim.Surface) {
        hide();
        return;
    }
    const bool fresh = _hasHostCursor && engine::Time::Unscaled() - _lastHostCursorAt < HostCursorStaleSeconds;
    if (fresh) {
        const float dt = engine::Time::UnscaledDeltaTime();
        // Tying the share to the frame time keeps the speed similar at different rates: about 0.16
        // of the remaining way per frame at 90 frames a second and 0.36 at 30. A frame time of
        // zero moves nothing.
        const float k = std::clamp(dt / (dt + CursorLerpTau), 0.0F, 1.0F);
        _shownCursorUV += (_hostCursorUV - _shownCursorUV) * k;
    } else {
        // Jumps straight to the laser without smoothing; when reports resume, the arrow glides
        // from here to the host's position.
        _shownCursorUV = aimedUV;
    }
    glm::vec3 point;
    glm::vec3 normal;
    if (!CursorUVToWorld(aim.Surface, _shownCursorUV, eye, point, normal)) {
        hide();
        return;
    }
    PoseCursorArrow(point, normal, _armed);
    if (!hint)
        return;
    // The hint invites a click to take control, so it goes once control is held.
    if (_armed) {
        hint->SetActive(false);
        return;
    }
    hint->Transform.SetPositionAndRotation(point - WorldUp * HintDropMeters + normal * HintLiftMeters,
                                           engine::Rotation::LookRotation(-normal, WorldUp));
    hint->SetActive(true);
}

// Tries colliders on `ScreenLayer` first, then the boxes of the screens. An object in front of a
// screen does not block the aim: hits that belong to no screen are merely noted for the log.
HostInputClient::Aim HostInputClient::CastAim(glm::vec3 origin, glm::vec3 direction) const
{
    Aim aim;
    if (ScreenLayer != 0) {
        const std::vector<engine::RaycastHit> hits =
            engine::Physics::RaycastAll(origin, direction, AimRayLength, static_cast<int>(ScreenLayer));
        aim.TotalHits = static_cast<int>(hits.size());
        // Keeps the nearest screen by comparing distances, so the order of the hits does not
        // matter.
        float nearest = std::numeric_limits<float>::infinity();
        for (const engine::RaycastHit& hit : hits) {
            const engine::Collider* collider = hit.Collider.Get();
            if (!collider)
                continue;
            if (aim.FirstHitName.empty()) {
                aim.FirstHitName = collider->Object().Name;
                aim.FirstHitPoint = hit.Point;
            }
            // The collider may sit on a child of the screen's object, so the search goes upwards.
            auto* surface = collider->Object().GetComponentInParent<DesktopScreenSurface>();
            if (!surface || hit.Distance >= nearest)
                continue;
            nearest = hit.Distance;
            aim.Surface = surface;
            aim.Point = hit.Point;
            aim.Normal = hit.Normal;
            aim.HasNormal = true;
            aim.Distance = hit.Distance;
            aim.ColliderName = collider->Object().Name;
        }
        // Otherwise the boxes get their turn, even if the cast hit something else; the hit count
        // and first name stay in `aim` for the log.
        if (aim.Surface)
            return aim;
    }
    // Starting at the ray's length refuses boxes beyond 50, the same reach as the cast above.
    float best = AimRayLength;
    for (DesktopScreenSurface* surface : Object().World().FindAll<DesktopScreenSurface>()) {
        const engine::Renderer* renderer = FallbackRenderer(*surface);
        if (!renderer)
            continue;
        const std::optional<float> d = RayBoxDistance(origin, direction, renderer->WorldBounds());
        if (!d || *d <= 0 || *d >= best)
            continue;
        best = *d;
        aim.Surface = surface;
        aim.Distance = *d;
    }
    if (aim.Surface) {
        // The slab test yields a distance and no normal, so `HasNormal` stays false and the caller
        // has to pick a direction itself.
        aim.Point = origin + direction * aim.Distance;
        aim.Fallback = true;
        aim.ColliderName = "<fallback-bounds>";
    }
    return aim;
}

void HostInputClient::LogAim(const Aim& aim, glm::vec3 origin, glm::vec3 direction, glm::vec2 uv)
{
    // Asked before any text is put together, so frames without a log line skip the formatting and
    // the search for screens.
    if (!LogDiagnosticDue())
        return;
    const std::string head =
        fmt::format("[HostInputClient:diag] origin=({}) fwd=({}) ", Vec2f(origin), Vec2f(direction));
    if (aim.Surface) {
        engine::Log::Info("{}HIT-SCREEN collider={} cursorUV=({:.3f},{:.3f}) dist={:.2f} fallback={}", head,
                          aim.ColliderName, uv.x, uv.y, aim.Distance, engine::TrueFalse(aim.Fallback));
    } else if (aim.TotalHits > 0) {
        // Colliders were hit but neither they nor a box led to a screen, so the line names the
        // first one and lists the screens.
        engine::Log::Info("{}totalHits={} NO-SCREEN-IN-HITS (first hit={} at {}) {}", head, aim.TotalHits,
                          aim.FirstHitName, Vec2f(aim.FirstHitPoint), ScreenSummary());
    } else {
        engine::Log::Info("{}MISS (zero hits) {}", head, ScreenSummary());
    }
}

std::string HostInputClient::ScreenSummary() const
{
    const std::vector<DesktopScreenSurface*> surfaces = Object().World().FindAll<DesktopScreenSurface>(true);
    if (surfaces.empty())
        return "no-screens-in-scene";
    std::string summary = "screens=[";
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        const DesktopScreenSurface& surface = *surfaces[i];
        const engine::Object& object = surface.Object();
        const engine::Collider* childCollider = object.GetComponentInChildren<engine::Collider>(true);
        // The same choice of renderer as in the bounds fallback, so the logged box is the one that
        // the fallback measures against.
        const engine::Renderer* renderer = FallbackRenderer(surface);
        std::string bounds = " bounds=none";
        if (renderer) {
            const engine::Bounds box = renderer->WorldBounds();
            bounds = fmt::format(" bounds=({})±({})", Vec2f(box.Center), Vec2f(box.Extents));
        }
        // Doubled braces print as single ones, so each screen appears as one {...} group, with a
        // comma before each group after the first.
        summary += fmt::format("{}{{name={} pos=({}) selfCol={} childCol={}{}}}", i ? ", " : "", object.Name,
                               Vec2f(object.Transform.Position()),
                               engine::TrueFalse(object.GetComponent<engine::Collider>() != nullptr),
                               childCollider ? childCollider->TypeName() : std::string("none"), bounds);
    }
    return summary + "]";
}

} // namespace quamel
