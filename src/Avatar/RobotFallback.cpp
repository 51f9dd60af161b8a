/*
 * Builds the robot from primitive shapes described in constant tables. Build creates the root and
 * a palette of materials, then AddTrunk and AddLimb walk their tables and AddPart turns each row
 * into an object. Last it adds RobotAvatar and gives it the head and both hands, found by name.
 * The tables' names and order are therefore part of the logic: names drive the lookups, and a
 * trunk parent must come before its children.
 */
#include "Avatar/RobotFallback.h"

#include "Avatar/RobotAvatar.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/Shader.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quamel {

namespace {

using engine::PrimitiveType;

// The values index both Paints and the palette, so their order must match the rows of Paints.
enum class Paint { Chassis, Accent, Dark, Glow };

struct PaintSpec {
    const char* Name;
    /// sRGB.
    glm::vec4 Colour;
    float Metallic;
    float Smoothness;
    /// Linear HDR; zero for none.
    glm::vec4 Emission;
};

// Only the last row emits; its green of 1.7 and blue of 2 exceed 1, which is why emission is kept
// apart from the sRGB colour.
constexpr std::array<PaintSpec, 4> Paints{{
    {"RobotChassis", {0.55F, 0.58F, 0.66F, 1}, 0.6F, 0.55F, {0, 0, 0, 0}},
    {"RobotAccent", {0.45F, 0.27F, 0.92F, 1}, 0.2F, 0.7F, {0, 0, 0, 0}},
    {"RobotDark", {0.1F, 0.1F, 0.13F, 1}, 0.1F, 0.35F, {0, 0, 0, 0}},
    {"RobotGlow", {0.4F, 0.85F, 1, 1}, 0, 0.8F, {0.8F, 1.7F, 2, 2}},
}};

/// A part of the trunk; `Parent` is "" for the root, else the name of a part listed before it.
struct Part {
    const char* Name;
    const char* Parent;
    PrimitiveType Shape;
    // Position and scale are relative to the parent, so beneath a scaled parent they count in that
    // parent's units, not in metres.
    glm::vec3 Position;
    glm::vec3 Scale;
    Paint Material;
};

constexpr std::array<Part, 11> Trunk{{
    {"Hips", "", PrimitiveType::Cube, {0, 0.95F, 0}, {0.3F, 0.18F, 0.22F}, Paint::Accent},
    {"Spine", "", PrimitiveType::Cube, {0, 1.18F, 0}, {0.34F, 0.28F, 0.24F}, Paint::Chassis},
    {"Chest", "", PrimitiveType::Cube, {0, 1.42F, 0}, {0.42F, 0.3F, 0.26F}, Paint::Chassis},
    {"ChestAccent", "Chest", PrimitiveType::Cube, {0, 0, -0.13F}, {0.7F, 0.5F, 0.05F}, Paint::Accent},
    {"Neck", "", PrimitiveType::Cylinder, {0, 1.62F, 0}, {0.08F, 0.06F, 0.08F}, Paint::Dark},
    {"Head", "", PrimitiveType::Sphere, {0, 1.78F, 0}, {0.26F, 0.26F, 0.26F}, Paint::Chassis},
    {"Visor", "Head", PrimitiveType::Cube, {0, 0.1F, 0.5F}, {0.95F, 0.3F, 0.65F}, Paint::Dark},
    {"EyeL", "Head", PrimitiveType::Sphere, {-0.2F, 0.1F, 0.4F}, {0.18F, 0.18F, 0.18F}, Paint::Glow},
    {"EyeR", "Head", PrimitiveType::Sphere, {0.2F, 0.1F, 0.4F}, {0.18F, 0.18F, 0.18F}, Paint::Glow},
    {"Antenna", "Head", PrimitiveType::Cylinder, {0, 0.45F, 0}, {0.1F, 0.3F, 0.1F}, Paint::Accent},
    {"AntennaTip", "Antenna", PrimitiveType::Sphere, {0, 1.5F, 0}, {0.5F, 0.5F, 0.5F}, Paint::Glow},
}};

/// A limb part of one side: x is the side's sign times `HalfWidth`.
struct LimbPart {
    const char* Name;
    PrimitiveType Shape;
    float HalfWidth;
    float Y;
    float Z;
    glm::vec3 Scale;
    Paint Material;
};

// Shared by all rows of a limb, so that its parts stand in one vertical line.
constexpr float ArmX = 0.27F;
constexpr float LegX = 0.12F;

// Arm parts all become children of the root, not of each other: when RobotAvatar moves a hand, the
// forearm and elbow stay where they are.
constexpr std::array<LimbPart, 5> Arm{{
    {"Shoulder", PrimitiveType::Sphere, ArmX, 1.5F, 0, {0.14F, 0.14F, 0.14F}, Paint::Accent},
    {"UpperArm", PrimitiveType::Capsule, ArmX, 1.3F, 0, {0.1F, 0.18F, 0.1F}, Paint::Chassis},
    {"Elbow", PrimitiveType::Sphere, ArmX, 1.1F, 0, {0.1F, 0.1F, 0.1F}, Paint::Dark},
    {"Forearm", PrimitiveType::Capsule, ArmX, 0.95F, 0, {0.09F, 0.18F, 0.09F}, Paint::Chassis},
    {"Hand", PrimitiveType::Sphere, ArmX, 0.78F, 0, {0.11F, 0.09F, 0.13F}, Paint::Accent},
}};

constexpr std::array<LimbPart, 5> Leg{{
    {"Hip", PrimitiveType::Sphere, LegX, 0.85F, 0, {0.12F, 0.12F, 0.12F}, Paint::Accent},
    {"UpperLeg", PrimitiveType::Capsule, LegX, 0.6F, 0, {0.13F, 0.22F, 0.14F}, Paint::Chassis},
    {"Knee", PrimitiveType::Sphere, LegX, 0.36F, 0, {0.1F, 0.1F, 0.1F}, Paint::Dark},
    {"LowerLeg", PrimitiveType::Capsule, LegX, 0.18F, 0, {0.11F, 0.2F, 0.12F}, Paint::Chassis},
    {"Foot", PrimitiveType::Cube, LegX, 0.02F, 0.05F, {0.13F, 0.04F, 0.2F}, Paint::Accent},
}};

struct Side {
    const char* Suffix;
    float Sign;
};
// The suffix completes the part's name and the sign mirrors its x, so left is negative x.
constexpr std::array<Side, 2> Sides{{{"L", -1}, {"R", 1}}};

using Palette = std::array<std::shared_ptr<engine::Material>, Paints.size()>;

std::shared_ptr<engine::Shader> UnlitShader()
{
    return engine::Shader::Find("Engine/Unlit");
}

std::shared_ptr<engine::Material> MakePaint(const PaintSpec& spec)
{
    auto material = std::make_shared<engine::Material>(UnlitShader(), spec.Name);
    material->SetColor("_BaseColor", spec.Colour);
    // The metallic and smoothness values are written only where the shader has such a property, so
    // the same table serves shaders with and without them.
    if (material->HasProperty("_Metallic"))
        material->SetFloat("_Metallic", spec.Metallic);
    if (material->HasProperty("_Smoothness"))
        material->SetFloat("_Smoothness", spec.Smoothness);
    // A zero emission leaves the keyword off. The comparison covers all four components, so a
    // nonzero alpha alone would also count as emission.
    if (spec.Emission != glm::vec4(0) && material->HasProperty("_EmissionColor")) {
        material->EnableKeyword("_EMISSION");
        // Emission is given in linear values and goes through the linear setter, unlike the sRGB
        // base colour above.
        material->SetColorLinear("_EmissionColor", spec.Emission);
    }
    return material;
}

// Makes one material per paint for each call, so parts with the same paint are given the same
// material, while every robot built gets a palette of its own.
Palette MakePalette()
{
    Palette palette;
    for (std::size_t i = 0; i < Paints.size(); ++i)
        palette[i] = MakePaint(Paints[i]);
    return palette;
}

engine::Object& AddPart(engine::Object& parent, const std::string& name, PrimitiveType shape, glm::vec3 position,
                        glm::vec3 scale, const std::shared_ptr<engine::Material>& material)
{
    engine::Object& part = engine::Primitives::Create(shape, name);
    part.Transform.SetParent(&parent.Transform, false);
    // Written after parenting, so that the table values end up as the local ones whatever the
    // parenting did to the transform.
    part.Transform.SetLocalPosition(position);
    part.Transform.SetLocalScale(scale);
    auto* renderer = part.GetComponent<engine::MeshRenderer>();
    renderer->SetMaterial(material);
    renderer->CastShadows = engine::ShadowCasting::On;
    return part;
}

void AddTrunk(engine::Object& root, const Palette& palette)
{
    std::vector<std::pair<std::string_view, engine::Object*>> made;
    // The empty name matches no part and so falls through to the root. A parent that is misspelt
    // or listed later ends up there as well, without any error.
    const auto parentOf = [&](std::string_view name) -> engine::Object& {
        for (const auto& [madeName, object] : made)
            if (madeName == name)
                return *object;
        return root;
    };
    for (const Part& part : Trunk) {
        engine::Object& object = AddPart(parentOf(part.Parent), part.Name, part.Shape, part.Position, part.Scale,
                                         palette[static_cast<std::size_t>(part.Material)]);
        // Recorded only after the part is made, so a row can refer to earlier rows but not to
        // itself.
        made.emplace_back(part.Name, &object);
    }
}

template <std::size_t N>
void AddLimb(engine::Object& root, const std::array<LimbPart, N>& limb, const Side& side, const Palette& palette)
{
    for (const LimbPart& part : limb)
        AddPart(root, std::string(part.Name) + side.Suffix, part.Shape, {side.Sign * part.HalfWidth, part.Y, part.Z},
                part.Scale, palette[static_cast<std::size_t>(part.Material)]);
}

} // namespace

engine::Object& RobotFallback::Build(engine::Object* parent)
{
    engine::Object& root = engine::World::Current().Create(RootName);
    // Without a parent the root stays at the top level of the world, and RobotAvatar then takes 0
    // as the floor.
    if (parent)
        root.Transform.SetParent(&parent->Transform, false);
    const Palette palette = MakePalette();
    AddTrunk(root, palette);
    for (const Side& side : Sides)
        AddLimb(root, Arm, side, palette);
    for (const Side& side : Sides)
        AddLimb(root, Leg, side, palette);
    auto& pose = root.AddComponent<RobotAvatar>();
    // The three names must exist in the tables, since each result is used without a check. The
    // hands are assigned while they still stand where the tables put them, which is the place
    // RobotAvatar's first pass captures as their rest.
    pose.Head = &root.Transform.Find("Head")->Owner();
    pose.LeftHand = &root.Transform.Find("HandL")->Owner();
    pose.RightHand = &root.Transform.Find("HandR")->Owner();
    return root;
}

} // namespace quamel
