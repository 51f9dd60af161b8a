#pragma once

#include "Vrm/HumanBone.h"

#include <glm/glm.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
class Texture;
}

namespace engine::gltf {
struct Document;
}

namespace engine::vrm {

/// A file whose VRM extensions cannot be used: what is wrong, never a path or URL.
class VrmError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Who made the avatar and what others may do with it, as the file says.
struct VrmMeta {
    std::string Name;
    std::string Version;
    std::vector<std::string> Authors;
    std::string CopyrightInformation;
    std::string ContactInformation;
    std::vector<std::string> References;
    std::string ThirdPartyLicenses;
    /// The file's image index of the thumbnail, -1 for none.
    int ThumbnailImage = -1;
    std::string LicenseUrl;
    /// "onlyAuthor", "onlySeparatelyLicensedPerson" or "everyone".
    std::string AvatarPermission = "onlyAuthor";
    bool AllowExcessivelyViolentUsage = false;
    bool AllowExcessivelySexualUsage = false;
    /// "personalNonProfit", "personalProfit" or "corporation".
    std::string CommercialUsage = "personalNonProfit";
    bool AllowPoliticalOrReligiousUsage = false;
    bool AllowAntisocialOrHateUsage = false;
    /// "required" or "unnecessary".
    std::string CreditNotation = "required";
    bool AllowRedistribution = false;
    /// "prohibited", "allowModification" or "allowModificationRedistribution".
    std::string Modification = "prohibited";
    std::string OtherLicenseUrl;
};

/// The presets of the format, and `Custom` for an expression of the avatar's own.
enum class ExpressionPreset : std::uint8_t {
    Custom,
    Happy,
    Angry,
    Sad,
    Relaxed,
    Surprised,
    Aa,
    Ih,
    Ou,
    Ee,
    Oh,
    Blink,
    BlinkLeft,
    BlinkRight,
    LookUp,
    LookDown,
    LookLeft,
    LookRight,
    Neutral,
};

/// The preset's name in the file ("blinkLeft"); "custom" for `Custom`.
std::string_view ExpressionPresetName(ExpressionPreset preset);
/// The preset of a name, ignoring case; none for any other name ("custom" included).
std::optional<ExpressionPreset> ExpressionPresetFromName(std::string_view name);

/// How an expression that is on holds back the blink, look-at or mouth expressions.
enum class ExpressionOverride : std::uint8_t { None, Block, Blend };

struct MorphTargetBind {
    /// The file's node index, of a node with a mesh.
    int Node = -1;
    /// The morph target of that mesh.
    int Index = 0;
    /// The target's weight at full expression, 0 to 1.
    float Weight = 1;
};

/// The material colours an expression can change; each is a property of the toon material (ToonMaterials.h).
enum class MaterialColorType : std::uint8_t { Color, EmissionColor, ShadeColor, MatcapColor, RimColor, OutlineColor };

struct MaterialColorBind {
    /// The file's material index.
    int Material = -1;
    MaterialColorType Type = MaterialColorType::Color;
    /// Linear RGBA at full expression.
    glm::vec4 TargetValue{0};
};

/// Moves a material's first UV set at full expression, in the file's UV space (v down).
struct TextureTransformBind {
    int Material = -1;
    glm::vec2 Scale{1};
    glm::vec2 Offset{0};
};

struct Expression {
    ExpressionPreset Preset = ExpressionPreset::Custom;
    /// The preset's name, or the custom expression's own.
    std::string Name;
    std::vector<MorphTargetBind> MorphTargetBinds;
    std::vector<MaterialColorBind> MaterialColorBinds;
    std::vector<TextureTransformBind> TextureTransformBinds;
    /// Any weight above 0.5 counts as 1, and below it as 0.
    bool IsBinary = false;
    ExpressionOverride OverrideBlink = ExpressionOverride::None;
    ExpressionOverride OverrideLookAt = ExpressionOverride::None;
    ExpressionOverride OverrideMouth = ExpressionOverride::None;
};

/// Which camera sees a mesh: the wearer's own, the others', or both.
enum class FirstPersonType : std::uint8_t { Auto, Both, ThirdPersonOnly, FirstPersonOnly };

struct FirstPersonAnnotation {
    int Node = -1;
    FirstPersonType Type = FirstPersonType::Auto;
};

/// How far the eyes turn for a look angle: input up to `InputMaxValue` degrees maps linearly onto `OutputScale`
/// (degrees for bones, a weight for expressions).
struct LookAtRangeMap {
    float InputMaxValue = 90;
    float OutputScale = 10;
};

struct LookAt {
    enum class Kind : std::uint8_t { Bone, Expression };
    Kind Type = Kind::Bone;
    /// From the head bone to between the eyes, in the head's space (engine axes).
    glm::vec3 OffsetFromHeadBone{0};
    LookAtRangeMap RangeMapHorizontalInner;
    LookAtRangeMap RangeMapHorizontalOuter;
    LookAtRangeMap RangeMapVerticalDown;
    LookAtRangeMap RangeMapVerticalUp;
};

struct SpringCollider {
    enum class Shape : std::uint8_t { Sphere, Capsule };
    /// The node the shape moves with.
    int Node = -1;
    Shape Type = Shape::Sphere;
    /// In the node's space (engine axes); `Tail` is the capsule's other end.
    glm::vec3 Offset{0};
    float Radius = 0;
    glm::vec3 Tail{0};
};

struct SpringColliderGroup {
    std::string Name;
    /// Indices into `VrmDocument::SpringColliders`.
    std::vector<int> Colliders;
};

struct SpringJoint {
    int Node = -1;
    float HitRadius = 0;
    float Stiffness = 1;
    float GravityPower = 0;
    /// World direction (engine axes), unit length.
    glm::vec3 GravityDir{0, -1, 0};
    float DragForce = 0.5F;
};

/// A chain of joints, each the child of the one before; the last joint is the tail that swings the one above.
struct Spring {
    std::string Name;
    std::vector<SpringJoint> Joints;
    /// Indices into `VrmDocument::SpringColliderGroups`.
    std::vector<int> ColliderGroups;
    /// A node whose motion the chain does not feel (-1: the world).
    int Center = -1;
};

/// What a VRM 1.0 file says beyond its glTF: the meta, the humanoid, expressions, first person, look-at and spring
/// bones. Every node, mesh, morph target, material and image index in it has been checked against the glTF file;
/// vectors are in engine axes (the file's x negated, as the avatar is imported). The toon materials are read with
/// the materials (ToonMaterials.h).
struct VrmDocument {
    std::string SpecVersion;
    VrmMeta Meta;
    /// The node of each humanoid bone, -1 where the avatar has none. The required bones are all there.
    PerHumanBone<int> HumanBones{};
    /// Preset expressions in preset order, then the custom ones in file order.
    std::vector<Expression> Expressions;
    std::vector<FirstPersonAnnotation> FirstPerson;
    std::optional<engine::vrm::LookAt> LookAt;
    std::vector<SpringCollider> SpringColliders;
    std::vector<SpringColliderGroup> SpringColliderGroups;
    std::vector<Spring> Springs;
};

/// Reads and checks the VRMC_vrm and VRMC_springBone extensions of a parsed glTF file. Throws `VrmError` for a
/// file without VRMC_vrm, with a humanoid that lacks a required bone or names one node twice, or with an index
/// that points at nothing; a spring or collider that is unusable is left out with a warning instead, since the
/// avatar still works without it.
VrmDocument ReadVrmDocument(const gltf::Document& gltf);

} // namespace engine::vrm
