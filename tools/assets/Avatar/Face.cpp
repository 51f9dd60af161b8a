#include "Avatar/SkinnedParts.h"
#include "Worlds/MeshBuilder.h"

#include <array>

namespace quamel::assets::avatar {

namespace {

/// How open an eye is (1 open, 0 shut), how far its middle moves up and how much wider it grows.
struct EyeShape {
    float Open = 1;
    float Lift = 0;
    float Widen = 1;
};

/// How far a brow rises, and how much more its inner end rises than its outer.
struct BrowShape {
    float Lift = 0;
    float InnerLift = 0;
};

/// The mouth's width and height against the resting mouth, and how far its corners rise.
struct MouthShape {
    float Width = 1;
    float Height = 1;
    float Corners = 0.006F;
};

struct FacePose {
    const char* Name;
    EyeShape Left;
    EyeShape Right;
    BrowShape Brows;
    MouthShape Mouth;
    float Blush = 1;
};

constexpr EyeShape Open{};
constexpr EyeShape Shut{0.08F, -0.014F, 1.05F};

const FacePose Rest{"", Open, Open, {}, {}};

// The five mouth shapes of speech, blinking, and five moods. Each is the whole face as that expression makes it;
// its morph target is what it moves from the resting face.
const std::array<FacePose, 13> Poses = {{
    {"aa", Open, Open, {}, {0.95F, 3.6F, 0.002F}},
    {"ih", Open, Open, {}, {1.2F, 1.6F, 0.004F}},
    {"ou", Open, Open, {}, {0.55F, 2.0F, 0.0F}},
    {"ee", Open, Open, {}, {1.35F, 1.7F, 0.005F}},
    {"oh", Open, Open, {}, {0.75F, 2.9F, 0.0F}},
    {"blink", Shut, Shut, {}, {}},
    {"blinkLeft", Shut, Open, {}, {}},
    {"blinkRight", Open, Shut, {}, {}},
    {"happy", {0.45F, -0.008F, 1.05F}, {0.45F, -0.008F, 1.05F}, {0.004F, 0}, {1.3F, 2.4F, 0.016F}, 1.4F},
    {"angry", {0.72F, -0.006F, 1}, {0.72F, -0.006F, 1}, {-0.004F, -0.024F}, {1.0F, 1.0F, -0.012F}},
    {"sad", {0.8F, -0.007F, 1}, {0.8F, -0.007F, 1}, {0.0F, 0.022F}, {0.8F, 1.0F, -0.01F}},
    {"relaxed", {0.42F, -0.013F, 1.03F}, {0.42F, -0.013F, 1.03F}, {-0.002F, 0.003F}, {1.05F, 0.9F, 0.01F}, 1.15F},
    {"surprised", {1.2F, 0.004F, 1.1F}, {1.2F, 0.004F, 1.1F}, {0.014F, 0.002F}, {0.65F, 3.2F, 0.0F}, 0.85F},
}};

const FacePose& PoseOf(int target)
{
    return target < 0 ? Rest : Poses[static_cast<std::size_t>(target)];
}

constexpr float EyeX = 0.068F;
constexpr float EyeY = 1.4F;
constexpr float BrowY = 1.468F;
constexpr float ShutBelow = 0.3F;
constexpr float SinkDepth = 0.012F;
constexpr float BrowInner = 0.035F;
constexpr float BrowLength = 0.062F;
constexpr glm::vec2 MouthAt{0, 1.318F};
constexpr float MouthHalfWidth = 0.028F;
constexpr glm::vec2 CheekAt{0.108F, 1.345F};

/// Lays a feature built flat about (0, 0, 0) on the front of the head at `at` (x, y), `depth` metres proud of it,
/// after `shape` moved its points in the plane.
glm::vec3 OnFace(glm::vec3 local, glm::vec2 at, float depth, glm::vec2 shaped)
{
    const glm::vec2 placed = at + shaped;
    return {placed.x, placed.y, local.z + HeadSurfaceZ(placed.x, placed.y) + depth};
}

SkinnedParts::Shaping EyePart(float side, float depth, glm::vec2 offset)
{
    const glm::vec2 at{side * EyeX, EyeY};
    return [=](int target, glm::vec3 local) {
        const FacePose& pose = PoseOf(target);
        const EyeShape& eye = side > 0 ? pose.Left : pose.Right;
        const glm::vec2 p = glm::vec2(local) + offset;
        // A shut eye sinks behind its lash line, so that nothing of it peeps out below.
        const float sink = glm::max(0.0F, 1 - eye.Open / ShutBelow) * SinkDepth;
        return OnFace(local, at, depth - sink, {p.x * eye.Widen, p.y * eye.Open + eye.Lift});
    };
}

SkinnedParts::Shaping LashLine(float side)
{
    const glm::vec2 at{side * EyeX, EyeY};
    return [=](int target, glm::vec3 local) {
        const EyeShape& eye = side > 0 ? PoseOf(target).Left : PoseOf(target).Right;
        // An arch over the eye whose outer end flicks down a little.
        const float across = local.x / 0.04F;
        const float arch = 0.046F - 0.012F * across * across;
        return OnFace(local, at, 0.006F, {local.x * eye.Widen, arch * eye.Open + local.y + eye.Lift});
    };
}

SkinnedParts::Shaping BrowPart(float side)
{
    return [=](int target, glm::vec3 local) {
        const BrowShape& brow = PoseOf(target).Brows;
        const float along = local.x * side / BrowLength + 0.5F; // 0 at the inner end, 1 at the outer
        const float arch = 0.006F * (1 - (2 * along - 1) * (2 * along - 1));
        const glm::vec2 at{side * (BrowInner + BrowLength * 0.5F), BrowY};
        return OnFace(local, at, 0.004F, {local.x, local.y + arch + brow.Lift + brow.InnerLift * (1 - along)});
    };
}

SkinnedParts::Shaping MouthShaping()
{
    return [](int target, glm::vec3 local) {
        const MouthShape& mouth = PoseOf(target).Mouth;
        const float x = local.x * mouth.Width;
        const float across = x / MouthHalfWidth;
        return OnFace(local, MouthAt, -0.005F, {x, local.y * mouth.Height + mouth.Corners * across * across});
    };
}

SkinnedParts::Shaping CheekPart(float side)
{
    return [=](int target, glm::vec3 local) {
        const float grow = PoseOf(target).Blush;
        return OnFace(local, {side * CheekAt.x, CheekAt.y}, -0.003F, glm::vec2(local) * grow);
    };
}

glb::Mesh Ellipsoid(int material, glm::vec3 radii, int segments = 16)
{
    MeshBuilder shape("feature");
    shape.Use(material).Sphere(glm::vec3(0), radii, segments);
    return shape.Build();
}

} // namespace

const std::vector<std::string>& ExpressionNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const FacePose& pose : Poses)
            out.emplace_back(pose.Name);
        return out;
    }();
    return names;
}

void BuildFace(SkinnedParts& face)
{
    for (const auto& [side, name] : {std::pair{1.0F, "leftEye"}, std::pair{-1.0F, "rightEye"}}) {
        face.Add(Ellipsoid(EyeWhite, {0.036F, 0.047F, 0.012F}, 20), face.Rigid("head"), EyePart(side, -0.004F, {}));
        // The iris, pupil and glints turn with the eye bone; the white stays with the head.
        face.Add(Ellipsoid(Iris, {0.026F, 0.035F, 0.01F}, 18), face.Rigid(name), EyePart(side, 0.0F, {0, -0.004F}));
        face.Add(Ellipsoid(Pupil, {0.014F, 0.02F, 0.006F}), face.Rigid(name), EyePart(side, 0.005F, {0, -0.006F}));
        face.Add(Ellipsoid(EyeWhite, {0.009F, 0.011F, 0.004F}, 10), face.Rigid(name),
                 EyePart(side, 0.009F, {side * 0.008F, 0.012F}));
        face.Add(Ellipsoid(EyeWhite, {0.004F, 0.005F, 0.003F}, 8), face.Rigid(name),
                 EyePart(side, 0.009F, {-side * 0.01F, -0.018F}));
        face.Add(Ellipsoid(Lash, {0.04F, 0.0065F, 0.008F}, 16), face.Rigid("head"), LashLine(side));
        face.Add(Ellipsoid(Lash, {BrowLength * 0.5F, 0.0055F, 0.005F}, 12), face.Rigid("head"), BrowPart(side));
        face.Add(Ellipsoid(Blush, {0.026F, 0.013F, 0.006F}, 12), face.Rigid("head"), CheekPart(side));
    }
    face.Add(Ellipsoid(Mouth, {MouthHalfWidth, 0.0075F, 0.01F}, 20), face.Rigid("head"), MouthShaping());
}

} // namespace quamel::assets::avatar
