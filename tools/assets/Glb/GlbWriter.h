#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_precision.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace quamel::assets {

/// A glTF 2.0 scene held in memory the way the format lays it out, in its own right-handed space (+y up, a model
/// faces +z), written out by `WriteGlb`. Indices between the lists are the file's own; -1 means none.
namespace glb {

struct Texture {
    std::string Name;
    /// A PNG file's bytes, stored in the binary chunk.
    std::vector<std::uint8_t> Png;
};

enum class AlphaMode { Opaque, Mask, Blend };

/// Metal-roughness material. Factors are linear, as the format has them.
struct Material {
    std::string Name;
    glm::vec4 BaseColor{1};
    int BaseColorTexture = -1;
    float Metallic = 0;
    float Roughness = 0.8F;
    glm::vec3 Emissive{0};
    int EmissiveTexture = -1;
    AlphaMode Alpha = AlphaMode::Opaque;
    bool DoubleSided = false;
    /// The text of a JSON object kept as the material's `extensions`, each named in `extensionsUsed`; empty for
    /// none.
    std::string Extensions{};
};

/// Offsets from the primitive's own positions and normals; normals may be left out.
struct MorphTarget {
    std::vector<glm::vec3> Positions;
    std::vector<glm::vec3> Normals;
};

/// Triangles of one material, counter-clockwise from their front. Normals and UVs are optional, one a vertex.
struct Primitive {
    std::vector<glm::vec3> Positions;
    std::vector<glm::vec3> Normals;
    std::vector<glm::vec2> Uvs;
    std::vector<std::uint32_t> Indices;
    int Material = -1;
    /// Four joints of the node's skin a vertex, and their weights; both empty for a mesh that is not skinned.
    std::vector<glm::u16vec4> Joints;
    std::vector<glm::vec4> Weights;
    /// One for each of the mesh's target names, in the same order.
    std::vector<MorphTarget> Targets;

    std::size_t TriangleCount() const { return Indices.size() / 3; }
};

struct Mesh {
    std::string Name;
    std::vector<Primitive> Primitives;
    /// The names of the morph targets, written in the mesh's extras as "targetNames".
    std::vector<std::string> TargetNames{};

    std::size_t TriangleCount() const;
};

enum class LightType { Directional, Point, Spot };

/// A light of the punctual-lights extension: candela for point and spot lights, lux for directional ones; a
/// range of 0 means unlimited.
struct Light {
    std::string Name;
    LightType Type = LightType::Point;
    glm::vec3 Color{1};
    float Intensity = 1;
    float Range = 0;
    float InnerConeAngle = 0;
    float OuterConeAngle = 0.7853982F;
};

struct Node {
    std::string Name;
    glm::vec3 Translation{0};
    glm::quat Rotation{1, 0, 0, 0};
    glm::vec3 Scale{1};
    int Mesh = -1;
    int Light = -1;
    int Skin = -1;
    std::vector<int> Children;
    /// The text of a JSON object kept as the node's `extras`; empty for none.
    std::string Extras;
};

/// The joints that bend a skinned mesh, with the inverse of each joint's world matrix at rest.
struct Skin {
    std::string Name;
    std::vector<int> Joints;
    std::vector<glm::mat4> InverseBindMatrices;
    int Skeleton = -1;
};

struct Document {
    std::vector<Node> Nodes;
    /// The nodes of the one scene.
    std::vector<int> Roots;
    std::vector<Mesh> Meshes;
    std::vector<Material> Materials;
    std::vector<Texture> Textures;
    std::vector<Light> Lights;
    std::vector<Skin> Skins;
    /// The text of a JSON object kept as the scene's `extras`; empty for none.
    std::string SceneExtras;
    /// The text of a JSON object kept as the file's `extensions`, each named in `extensionsUsed`; empty for none.
    std::string Extensions{};

    int AddNode(Node node, int parent = -1);
    int AddMesh(Mesh mesh);
    int AddMaterial(Material material);
    int AddTexture(Texture texture);
    int AddLight(Light light);
    int AddSkin(Skin skin);
    std::size_t TriangleCount() const;
};

} // namespace glb

/// The binary glTF file of the document: one buffer in the binary chunk, positions with their bounds, indices as
/// 16-bit values where they fit, textures repeating with trilinear filtering (image i is texture i's picture), and
/// the punctual-lights extension only when the document has lights. Throws `std::invalid_argument` for an index
/// that names nothing, an attribute or target whose length differs from the positions', a skin whose matrices do
/// not match its joints, or extras or extensions that are not a JSON object.
std::vector<std::uint8_t> WriteGlb(const glb::Document& document);

} // namespace quamel::assets
