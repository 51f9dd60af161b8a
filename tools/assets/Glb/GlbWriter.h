#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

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
};

/// Triangles of one material, counter-clockwise from their front. Normals and UVs are optional, one a vertex.
struct Primitive {
    std::vector<glm::vec3> Positions;
    std::vector<glm::vec3> Normals;
    std::vector<glm::vec2> Uvs;
    std::vector<std::uint32_t> Indices;
    int Material = -1;

    std::size_t TriangleCount() const { return Indices.size() / 3; }
};

struct Mesh {
    std::string Name;
    std::vector<Primitive> Primitives;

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
    std::vector<int> Children;
    /// The text of a JSON object kept as the node's `extras`; empty for none.
    std::string Extras;
};

struct Document {
    std::vector<Node> Nodes;
    /// The nodes of the one scene.
    std::vector<int> Roots;
    std::vector<Mesh> Meshes;
    std::vector<Material> Materials;
    std::vector<Texture> Textures;
    std::vector<Light> Lights;
    /// The text of a JSON object kept as the scene's `extras`; empty for none.
    std::string SceneExtras;

    int AddNode(Node node, int parent = -1);
    int AddMesh(Mesh mesh);
    int AddMaterial(Material material);
    int AddTexture(Texture texture);
    int AddLight(Light light);
    std::size_t TriangleCount() const;
};

} // namespace glb

/// The binary glTF file of the document: one buffer in the binary chunk, positions with their bounds, indices as
/// 16-bit values where they fit, textures repeating with trilinear filtering, and the punctual-lights extension
/// only when the document has lights. Throws `std::invalid_argument` for an index that names nothing, an attribute
/// whose length differs from the positions', or extras that are not a JSON object.
std::vector<std::uint8_t> WriteGlb(const glb::Document& document);

} // namespace quamel::assets
