/*
 * Turns the bytes of a GLB into a Document of plain structs. ReadDocument splits the container,
 * parses its JSON chunk, refuses versions and required extensions it cannot handle, has
 * ReadRecords fill one array after another, and ends with CheckDocument. The readers judge the
 * shape of their own record and supply defaults, with -1 for an index left out; whether an index
 * names something that exists is settled at the end, when the arrays are complete. Complaints
 * carry the place of the record, which nested records extend or take over.
 */
#include "Gltf/DocumentReader.h"

#include "Gltf/DataUri.h"
#include "Gltf/DocumentChecks.h"
#include "Gltf/GlbContainer.h"
#include "Gltf/GltfImporter.h"
#include "Gltf/Reading/JsonRecord.h"

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <limits>
#include <set>

namespace engine::gltf {

namespace {

using Json = nlohmann::json;

/// Extensions whose meaning the importer carries out or can safely do without when the file requires them.
const std::set<std::string, std::less<>> Supported = {
    "KHR_materials_unlit", "KHR_texture_transform", "KHR_materials_emissive_strength",
    "KHR_lights_punctual", "KHR_mesh_quantization", "KHR_materials_transmission",
};

// MAT2 and VEC4 both come out as 4: the accessor keeps the component count and not the name, so
// later checks of shape cannot tell the two apart.
const std::pair<std::string_view, int> ComponentCounts[] = {
    {"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT2", 4}, {"MAT3", 9}, {"MAT4", 16},
};

// Data comes from the record's own data URI or, for the buffer at index 0 without a uri, from the
// binary chunk. The bytes are returned whole even when there are more than byteLength, and
// CheckBufferViews measures views against that real size.
Bytes ReadBuffer(const Record& record, const GlbChunks& chunks, std::size_t index)
{
    const std::size_t length = record.Size("byteLength", 0);
    if (record.Has("uri")) {
        auto embedded = DecodeDataUri(record.String("uri"));
        if (!embedded)
            Fail(record.Where(), "names an outside file, which is never opened");
        if (embedded->size() < length)
            Fail(record.Where(), "its data URI is shorter than its byteLength");
        return std::move(*embedded);
    }
    if (index != 0 || !chunks.HasBin)
        Fail(record.Where(), "has no data");
    if (chunks.Bin.size() < length)
        Fail(record.Where(), "is longer than the binary chunk");
    return Bytes(chunks.Bin.begin(), chunks.Bin.end());
}

BufferView ReadBufferView(const Record& record)
{
    BufferView view;
    // A missing buffer becomes -1, which CheckBufferViews refuses, since a view cannot do without
    // one.
    view.Buffer = record.Int("buffer", -1);
    view.Offset = record.Size("byteOffset", 0);
    view.Length = record.Size("byteLength", 0);
    view.Stride = record.Size("byteStride", 0);
    return view;
}

ComponentType ComponentTypeOf(const Record& record, const char* key)
{
    const int type = record.Int(key, -1);
    // There is no default case, so a number that is none of the enumerators, like the -1 of a
    // missing key, drops out to the failure below. ComponentSize can therefore count on one of the
    // six types listed here.
    switch (static_cast<ComponentType>(type)) {
    case ComponentType::Byte:
    case ComponentType::UnsignedByte:
    case ComponentType::Short:
    case ComponentType::UnsignedShort:
    case ComponentType::UnsignedInt:
    case ComponentType::Float:
        return static_cast<ComponentType>(type);
    }
    Fail(record.Where(), fmt::format("component type {} is not one of glTF's", type));
}

std::optional<SparseValues> ReadSparse(const Record& accessor)
{
    const Json* sparse = accessor.Object("sparse");
    if (!sparse)
        return std::nullopt;
    const Record record(*sparse, accessor.Where() + " sparse");
    const Json* indices = record.Object("indices");
    const Json* values = record.Object("values");
    if (!indices || !values)
        Fail(record.Where(), "lacks its indices or values");
    const Record indexRecord(*indices, record.Where() + " indices");
    const Record valueRecord(*values, record.Where() + " values");
    SparseValues out;
    out.Count = record.Size("count", 0);
    out.IndicesView = indexRecord.Int("bufferView", -1);
    out.IndicesOffset = indexRecord.Size("byteOffset", 0);
    out.IndicesType = ComponentTypeOf(indexRecord, "componentType");
    out.ValuesView = valueRecord.Int("bufferView", -1);
    out.ValuesOffset = valueRecord.Size("byteOffset", 0);
    return out;
}

Accessor ReadAccessor(const Record& record)
{
    Accessor accessor;
    // A view of -1 is allowed and means an accessor of zeros, while a missing count reads as 0 and
    // makes CheckAccessors fail.
    accessor.BufferView = record.Int("bufferView", -1);
    accessor.Offset = record.Size("byteOffset", 0);
    accessor.Type = ComponentTypeOf(record, "componentType");
    accessor.Normalized = record.Bool("normalized", false);
    accessor.Count = record.Size("count", 0);
    const std::string type = record.String("type");
    const auto* found = std::find_if(std::begin(ComponentCounts), std::end(ComponentCounts),
                                     [&](const auto& entry) { return entry.first == type; });
    if (found == std::end(ComponentCounts))
        Fail(record.Where(), fmt::format("type \"{}\" is not one of glTF's", type));
    accessor.Components = found->second;
    accessor.Sparse = ReadSparse(record);
    return accessor;
}

std::optional<TextureTransform> ReadTextureTransform(const Record& texture, int& texCoord)
{
    const Json* extension = texture.Extension("KHR_texture_transform");
    if (!extension)
        return std::nullopt;
    const Record record(*extension, texture.Where() + " transform");
    TextureTransform transform;
    transform.Offset = VectorOf<2>(record, "offset", glm::vec2(0));
    transform.Scale = VectorOf<2>(record, "scale", glm::vec2(1));
    transform.Rotation = record.Float("rotation", 0);
    // The extension may pick another coordinate set, which replaces the one the texture named;
    // without the key the old value stays. With texCoord 0 on the texture and 1 in the transform,
    // the reference ends with 1, and that is the value CheckTextureRef sees.
    texCoord = record.Int("texCoord", texCoord);
    return transform;
}

TextureRef ReadTextureRef(const Record& owner, const char* key, const char* scaleKey)
{
    const Json* found = owner.Object(key);
    if (!found)
        return {};
    const Record record(*found, owner.Where() + " " + key);
    TextureRef ref;
    ref.Index = record.Int("index", -1);
    ref.TexCoord = record.Int("texCoord", 0);
    // The factor goes by a different key in each texture that has one, "scale" for normals and
    // "strength" for occlusion; a null key leaves Scale at its default.
    if (scaleKey)
        ref.Scale = record.Float(scaleKey, 1);
    ref.Transform = ReadTextureTransform(record, ref.TexCoord);
    return ref;
}

AlphaMode AlphaModeOf(const Record& record)
{
    const std::string mode = record.String("alphaMode");
    if (mode == "MASK")
        return AlphaMode::Mask;
    if (mode == "BLEND")
        return AlphaMode::Blend;
    // A missing or unknown mode counts as opaque and does not fail, unlike an unknown component or
    // light type.
    return AlphaMode::Opaque;
}

Material ReadMaterial(const Record& record)
{
    Material material;
    material.Name = record.String("name");
    if (const Json* pbr = record.Object("pbrMetallicRoughness")) {
        const Record metal(*pbr, record.Where());
        material.BaseColor = VectorOf<4>(metal, "baseColorFactor", glm::vec4(1));
        material.BaseColorTexture = ReadTextureRef(metal, "baseColorTexture", nullptr);
        material.Metallic = metal.Float("metallicFactor", 1);
        material.Roughness = metal.Float("roughnessFactor", 1);
        material.MetallicRoughnessTexture = ReadTextureRef(metal, "metallicRoughnessTexture", nullptr);
    }
    material.NormalTexture = ReadTextureRef(record, "normalTexture", "scale");
    material.OcclusionTexture = ReadTextureRef(record, "occlusionTexture", "strength");
    material.EmissiveTexture = ReadTextureRef(record, "emissiveTexture", nullptr);
    material.Emissive = VectorOf<3>(record, "emissiveFactor", glm::vec3(0));
    // A negative strength is raised to 0, so -2 gives no emission and not a negative one; without
    // the extension the field keeps its default.
    if (const Json* strength = record.Extension("KHR_materials_emissive_strength"))
        material.EmissiveStrength = std::max(Record(*strength, record.Where()).Float("emissiveStrength", 1), 0.0F);
    material.AlphaMode = AlphaModeOf(record);
    material.AlphaCutoff = record.Float("alphaCutoff", 0.5F);
    material.DoubleSided = record.Bool("doubleSided", false);
    material.Unlit = record.Extension("KHR_materials_unlit") != nullptr;
    return material;
}

Attributes ReadAttributes(const Json& object, const std::string& where)
{
    Attributes out;
    if (!object.is_object())
        Fail(where, "attributes are not an object");
    for (const auto& [name, value] : object.items()) {
        // The type is tested first, so the comparisons see a number. The upper bound guards the
        // conversion to int: 4294967296 would otherwise come out as 0 and pass for a valid index.
        // Whether the accessor exists is left to CheckAttributes.
        if (!value.is_number_integer() || value < 0 || value > std::numeric_limits<int>::max())
            Fail(where, fmt::format("attribute {} is not an accessor index", name));
        out.emplace_back(name, value.get<int>());
    }
    return out;
}

Primitive ReadPrimitive(const Record& record)
{
    Primitive primitive;
    const Json* attributes = record.Object("attributes");
    if (!attributes)
        Fail(record.Where(), "has no attributes");
    primitive.Attributes = ReadAttributes(*attributes, record.Where());
    primitive.Indices = record.Int("indices", -1);
    primitive.Material = record.Int("material", -1);
    primitive.Mode = record.Int("mode", 4);
    for (const Json& target : record.Array("targets"))
        primitive.Targets.push_back(ReadAttributes(target, record.Where() + " target"));
    return primitive;
}

// The names sit in extras, whose form glTF leaves open, so a wrong shape gives an empty list and
// not a failure.
std::vector<std::string> TargetNames(const Record& mesh)
{
    std::vector<std::string> names;
    const Json* extras = mesh.Find("extras");
    if (!extras || !extras->is_object())
        return names;
    const auto found = extras->find("targetNames");
    if (found == extras->end() || !found->is_array())
        return names;
    // An entry that is not a string becomes an empty name, which keeps the others at the index of
    // their target: ["a", 5, "c"] still gives three names, with "c" at index 2.
    for (const Json& name : *found)
        names.push_back(name.is_string() ? name.get<std::string>() : std::string());
    return names;
}

Mesh ReadMesh(const Record& record)
{
    Mesh mesh;
    mesh.Name = record.String("name");
    const Json& primitives = record.Array("primitives");
    for (std::size_t i = 0; i < primitives.size(); ++i)
        mesh.Primitives.push_back(
            ReadPrimitive(Record(primitives[i], fmt::format("{} primitive {}", record.Where(), i))));
    mesh.Weights = record.Floats("weights");
    mesh.TargetNames = TargetNames(record);
    return mesh;
}

void ReadNodeMatrix(const Record& record, Node& node)
{
    const auto values = record.Floats("matrix");
    if (values.size() != 16)
        Fail(record.Where(), "its matrix does not hold 16 numbers");
    // glTF and glm both store matrices by column, so the 16 numbers go over without a transpose,
    // and matrix[3] is the translation.
    const glm::mat4 matrix = glm::make_mat4(values.data());
    node.Matrix = matrix;
    glm::vec3 skew;
    glm::vec4 perspective;
    // Matrix keeps the transform as given, while the split drops skew and perspective and so
    // cannot rebuild a sheared matrix. The split fails for a singular matrix, for example one that
    // scales z by 0; the node then gets scale 0 on all three axes and the translation taken from
    // the matrix.
    if (!glm::decompose(matrix, node.Scale, node.Rotation, node.Translation, skew, perspective)) {
        node.Scale = glm::vec3(0);
        node.Translation = glm::vec3(matrix[3]);
    }
}

Node ReadNode(const Record& record)
{
    Node node;
    node.Name = record.String("name");
    node.Children = record.Ints("children");
    node.Mesh = record.Int("mesh", -1);
    node.Skin = record.Int("skin", -1);
    node.Weights = record.Floats("weights");
    if (const Json* light = record.Extension("KHR_lights_punctual"))
        node.Light = Record(*light, record.Where()).Int("light", -1);
    // A matrix takes precedence: translation, rotation and scale are not read when it is there.
    if (record.Has("matrix")) {
        ReadNodeMatrix(record, node);
        return node;
    }
    node.Translation = VectorOf<3>(record, "translation", glm::vec3(0));
    const glm::vec4 rotation = VectorOf<4>(record, "rotation", glm::vec4(0, 0, 0, 1));
    // The file gives x, y, z, w, while this constructor takes w first.
    node.Rotation = glm::quat(rotation.w, rotation.x, rotation.y, rotation.z);
    // Brings the rotation to unit length: (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1). A
    // length near 0 leaves no usable direction, and dividing by 0 would give NaN, so the identity
    // takes its place.
    if (const float length = glm::length(node.Rotation); length > 1e-6F)
        node.Rotation /= length;
    else
        node.Rotation = glm::quat(1, 0, 0, 0);
    node.Scale = VectorOf<3>(record, "scale", glm::vec3(1));
    return node;
}

Skin ReadSkin(const Record& record)
{
    Skin skin;
    skin.Name = record.String("name");
    skin.Joints = record.Ints("joints");
    skin.InverseBindMatrices = record.Int("inverseBindMatrices", -1);
    skin.Skeleton = record.Int("skeleton", -1);
    return skin;
}

Light ReadLight(const Record& record)
{
    static const std::pair<std::string_view, LightKind> kinds[] = {
        {"directional", LightKind::Directional}, {"point", LightKind::Point}, {"spot", LightKind::Spot}};
    Light light;
    light.Name = record.String("name");
    const std::string type = record.String("type");
    const auto* kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return k.first == type; });
    if (kind == std::end(kinds))
        Fail(record.Where(), fmt::format("light type \"{}\" is not one of glTF's", type));
    light.Kind = kind->second;
    light.Color = VectorOf<3>(record, "color", glm::vec3(1));
    light.Intensity = record.Float("intensity", 1);
    light.Range = record.Float("range", 0);
    // The cone is read whenever the record has one, whatever the kind of light; without it the
    // angles keep the defaults of their fields.
    if (const Json* spot = record.Object("spot")) {
        const Record cone(*spot, record.Where());
        light.InnerConeAngle = cone.Float("innerConeAngle", 0);
        light.OuterConeAngle = cone.Float("outerConeAngle", 0.7853982F);
    }
    return light;
}

Image ReadImage(const Record& record)
{
    Image image;
    image.Name = record.String("name");
    image.MimeType = record.String("mimeType");
    image.BufferView = record.Int("bufferView", -1);
    if (record.Has("uri")) {
        auto embedded = DecodeDataUri(record.String("uri"));
        // An image in an outside file is marked Refused and reading goes on, whereas ReadBuffer
        // fails in the same case. A data URI with bad base64 still throws.
        image.Refused = !embedded;
        if (embedded)
            image.Embedded = std::move(*embedded);
    }
    return image;
}

Sampler ReadSampler(const Record& record)
{
    // The values fill Sampler by position, so their order must follow that of its fields.
    return {record.Int("magFilter", 0), record.Int("minFilter", 0), record.Int("wrapS", 10497),
            record.Int("wrapT", 10497)};
}

void CheckVersionAndExtensions(const Record& root, Document& document)
{
    const Json* asset = root.Object("asset");
    if (!asset)
        Fail("the file", "has no asset record");
    const std::string version = Record(*asset, "the asset").String("version");
    // The dot is part of the test: "2.0" and "2.1" pass, "20.0" does not.
    if (!version.starts_with("2."))
        Fail("the file", fmt::format("glTF version \"{}\" is not supported", version));
    // Used extensions are just recorded, and entries that are not strings are skipped. A required
    // one decides whether the file can be read at all, so there an entry of the wrong type or an
    // unsupported name fails.
    for (const Json& name : root.Array("extensionsUsed"))
        if (name.is_string())
            document.ExtensionsUsed.push_back(name.get<std::string>());
    for (const Json& name : root.Array("extensionsRequired")) {
        if (!name.is_string())
            Fail("the file", "names a required extension that is not a string");
        if (!Supported.contains(name.get<std::string>()))
            throw ImportError(
                fmt::format("the file requires the extension {}, which is not supported", name.get<std::string>()));
    }
}

void ReadRecords(const Record& root, const GlbChunks& chunks, Document& document)
{
    // ReadBuffer has to know which buffer is the first, so this counts them; it relies on ReadAll
    // calling the reader once for each record, in order.
    std::size_t bufferIndex = 0;
    document.Buffers = ReadAll<Bytes>(root, "buffers", "buffer",
                                      [&](const Record& r) { return ReadBuffer(r, chunks, bufferIndex++); });
    document.BufferViews = ReadAll<BufferView>(root, "bufferViews", "buffer view", ReadBufferView);
    document.Accessors = ReadAll<Accessor>(root, "accessors", "accessor", ReadAccessor);
    document.Images = ReadAll<Image>(root, "images", "image", ReadImage);
    document.Samplers = ReadAll<Sampler>(root, "samplers", "sampler", ReadSampler);
    document.Textures = ReadAll<Texture>(root, "textures", "texture", [](const Record& r) {
        return Texture{r.Int("source", -1), r.Int("sampler", -1)};
    });
    document.Materials = ReadAll<Material>(root, "materials", "material", ReadMaterial);
    document.Meshes = ReadAll<Mesh>(root, "meshes", "mesh", ReadMesh);
    document.Nodes = ReadAll<Node>(root, "nodes", "node", ReadNode);
    document.Skins = ReadAll<Skin>(root, "skins", "skin", ReadSkin);
    document.Scenes = ReadAll<Scene>(root, "scenes", "scene",
                                     [](const Record& r) { return Scene{r.String("name"), r.Ints("nodes")}; });
    if (const Json* lights = root.Extension("KHR_lights_punctual"))
        document.Lights = ReadAll<Light>(Record(*lights, "the lights"), "lights", "light", ReadLight);
    // Must follow the reading of the scenes. A file with scenes that names no default gets scene
    // 0, one without scenes gets -1, and CheckScenes accepts both.
    document.DefaultScene = root.Int("scene", document.Scenes.empty() ? -1 : 0);
}

} // namespace

Document ReadDocument(ByteView glb)
{
    const GlbChunks chunks = ReadGlbContainer(glb);
    const Json json = ParseJson<Json>(chunks.Json);
    const Record root(json, "the file");
    Document document;
    document.Json = std::string(chunks.Json);
    CheckVersionAndExtensions(root, document);
    ReadRecords(root, chunks, document);
    // Also sets the parents of the nodes, so before this call the document has no links from child
    // to parent.
    CheckDocument(document);
    return document;
}

} // namespace engine::gltf
