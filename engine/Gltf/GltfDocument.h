#pragma once

#include "Core/Bytes.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::gltf {

/// The glTF numbers of accessor component types.
enum class ComponentType {
    Byte = 5120,
    UnsignedByte = 5121,
    Short = 5122,
    UnsignedShort = 5123,
    UnsignedInt = 5125,
    Float = 5126,
};

/// A byte range of a buffer. `Stride` is 0 for tightly packed elements.
struct BufferView {
    int Buffer = 0;
    std::size_t Offset = 0;
    std::size_t Length = 0;
    std::size_t Stride = 0;
};

/// Values that replace some elements of an accessor: `Count` indices into it and as many values.
struct SparseValues {
    std::size_t Count = 0;
    int IndicesView = -1;
    std::size_t IndicesOffset = 0;
    ComponentType IndicesType = ComponentType::UnsignedInt;
    int ValuesView = -1;
    std::size_t ValuesOffset = 0;
};

/// A typed view of `Count` elements of `Components` numbers each (a MAT4 has 16). Without a buffer view its
/// elements are zeros, before the sparse values. The byte ranges have been checked against their views.
struct Accessor {
    int BufferView = -1;
    std::size_t Offset = 0;
    ComponentType Type = ComponentType::Float;
    int Components = 1;
    bool Normalized = false;
    std::size_t Count = 0;
    std::optional<SparseValues> Sparse;
};

/// KHR_texture_transform, in the file's UV space (v down).
struct TextureTransform {
    glm::vec2 Offset{0};
    glm::vec2 Scale{1};
    float Rotation = 0;
};

/// A material's use of a texture. `Scale` is the normal scale or the occlusion strength where they apply.
struct TextureRef {
    int Index = -1;
    int TexCoord = 0;
    float Scale = 1;
    std::optional<TextureTransform> Transform;
};

enum class AlphaMode { Opaque, Mask, Blend };

struct Material {
    std::string Name;
    glm::vec4 BaseColor{1};
    TextureRef BaseColorTexture;
    float Metallic = 1;
    float Roughness = 1;
    TextureRef MetallicRoughnessTexture;
    TextureRef NormalTexture;
    TextureRef OcclusionTexture;
    TextureRef EmissiveTexture;
    glm::vec3 Emissive{0};
    /// KHR_materials_emissive_strength.
    float EmissiveStrength = 1;
    engine::gltf::AlphaMode AlphaMode = AlphaMode::Opaque;
    float AlphaCutoff = 0.5F;
    bool DoubleSided = false;
    /// KHR_materials_unlit.
    bool Unlit = false;
};

/// The glTF sampler enums as they stand in the file; 0 where the file says nothing.
struct Sampler {
    int MagFilter = 0;
    int MinFilter = 0;
    int WrapS = 10497;
    int WrapT = 10497;
};

struct Texture {
    int Source = -1;
    int Sampler = -1;
};

/// A picture in a buffer view, or in an embedded "data:" URI (decoded into `Embedded`). `Refused` marks one that
/// names an outside file: it is never opened, and its texture is missing.
struct Image {
    std::string Name;
    std::string MimeType;
    int BufferView = -1;
    Bytes Embedded;
    bool Refused = false;
};

/// Attribute name and accessor index, in file order.
using Attributes = std::vector<std::pair<std::string, int>>;

struct Primitive {
    Attributes Attributes;
    int Indices = -1;
    int Material = -1;
    /// 4 triangles, 5 a strip, 6 a fan; points and lines are kept here and left out by the importer.
    int Mode = 4;
    std::vector<engine::gltf::Attributes> Targets;
};

struct Mesh {
    std::string Name;
    std::vector<Primitive> Primitives;
    std::vector<float> Weights;
    /// The names of the morph targets, from the mesh's extras "targetNames".
    std::vector<std::string> TargetNames;
};

struct Node {
    std::string Name;
    std::vector<int> Children;
    /// -1 for a node at the top of its scene.
    int Parent = -1;
    int Mesh = -1;
    int Skin = -1;
    /// KHR_lights_punctual.
    int Light = -1;
    std::vector<float> Weights;
    glm::vec3 Translation{0};
    glm::quat Rotation{1, 0, 0, 0};
    glm::vec3 Scale{1};
    /// Set when the node gives a matrix instead of TRS; the TRS above are then its decomposition.
    std::optional<glm::mat4> Matrix;
};

struct Skin {
    std::string Name;
    std::vector<int> Joints;
    int InverseBindMatrices = -1;
    int Skeleton = -1;
};

struct Scene {
    std::string Name;
    std::vector<int> Nodes;
};

enum class LightKind { Directional, Point, Spot };

/// KHR_lights_punctual: intensity in candela (lux for directional), range 0 for none, cone angles in radians.
struct Light {
    std::string Name;
    LightKind Kind = LightKind::Point;
    glm::vec3 Color{1};
    float Intensity = 1;
    float Range = 0;
    float InnerConeAngle = 0;
    float OuterConeAngle = 0.7853982F;
};

/// A parsed binary glTF file whose every index, offset and count has been checked against what it points at, and
/// whose node graph is a forest. `Json` is the file's own JSON text, for readers of what the importer leaves aside.
struct Document {
    std::string Json;
    std::vector<Bytes> Buffers;
    std::vector<BufferView> BufferViews;
    std::vector<engine::gltf::Accessor> Accessors;
    std::vector<engine::gltf::Image> Images;
    std::vector<engine::gltf::Sampler> Samplers;
    std::vector<engine::gltf::Texture> Textures;
    std::vector<engine::gltf::Material> Materials;
    std::vector<engine::gltf::Mesh> Meshes;
    std::vector<engine::gltf::Node> Nodes;
    std::vector<engine::gltf::Skin> Skins;
    std::vector<engine::gltf::Scene> Scenes;
    std::vector<engine::gltf::Light> Lights;
    /// The scene to show: the file's "scene", else the first; -1 when there is none, and then every top node.
    int DefaultScene = -1;
    std::vector<std::string> ExtensionsUsed;

    /// The bytes of a checked buffer view.
    ByteView ViewBytes(int view) const;
};

} // namespace engine::gltf
