/*
 * Turns a scene held in memory into the bytes of a binary glTF file. While the JSON tree is built,
 * the mesh, skin and texture steps append raw data to one shared `BufferWriter`, which answers
 * with the view or accessor index that the JSON refers to. Bad indices, lengths and JSON texts
 * throw along the way, so the caller gets a whole file or none. The buffer's own tables enter the
 * JSON once the last data is in, and the header and chunks are then framed around the finished
 * text.
 */
#include "Glb/GlbWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <type_traits>

namespace quamel::assets {

namespace glb {

std::size_t Mesh::TriangleCount() const
{
    std::size_t count = 0;
    for (const auto& primitive : Primitives)
        count += primitive.TriangleCount();
    return count;
}

// Stores the node, then links it by index. The first node added with parent -1 becomes 0 and goes
// into `Roots`; a second with parent 0 becomes 1 and goes into node 0's `Children`. The parent is
// looked up after the push, since growing the list may move the nodes. `at` throws
// `std::out_of_range` for a parent beyond the list, and by then the new node is already stored.
int Document::AddNode(Node node, int parent)
{
    Nodes.push_back(std::move(node));
    const int index = static_cast<int>(Nodes.size()) - 1;
    if (parent < 0)
        Roots.push_back(index);
    else
        Nodes.at(static_cast<std::size_t>(parent)).Children.push_back(index);
    return index;
}

// The result is the mesh's place in the list. Nodes store it and the file repeats it, so entries
// must not be reordered or erased once an index is in use. The lists below follow the same rule.
int Document::AddMesh(Mesh mesh)
{
    Meshes.push_back(std::move(mesh));
    return static_cast<int>(Meshes.size()) - 1;
}

int Document::AddMaterial(Material material)
{
    Materials.push_back(std::move(material));
    return static_cast<int>(Materials.size()) - 1;
}

int Document::AddTexture(Texture texture)
{
    Textures.push_back(std::move(texture));
    return static_cast<int>(Textures.size()) - 1;
}

int Document::AddLight(Light light)
{
    Lights.push_back(std::move(light));
    return static_cast<int>(Lights.size()) - 1;
}

int Document::AddSkin(Skin skin)
{
    Skins.push_back(std::move(skin));
    return static_cast<int>(Skins.size()) - 1;
}

// Counts what the nodes show, not what the lists hold: a 12-triangle mesh used by two nodes adds
// 24, and one that no node uses adds nothing. An index outside the mesh list is skipped here,
// while `NodeJson` throws for it unless it is -1.
std::size_t Document::TriangleCount() const
{
    std::size_t count = 0;
    for (const auto& node : Nodes)
        if (node.Mesh >= 0 && static_cast<std::size_t>(node.Mesh) < Meshes.size())
            count += Meshes[static_cast<std::size_t>(node.Mesh)].TriangleCount();
    return count;
}

} // namespace glb

namespace {

using nlohmann::json;

constexpr int ComponentFloat = 5126;
constexpr int ComponentUnsignedShort = 5123;
constexpr int ComponentUnsignedInt = 5125;
constexpr int TargetArrayBuffer = 34962;
constexpr int TargetElementArrayBuffer = 34963;
constexpr int FilterLinear = 9729;
constexpr int FilterLinearMipmapLinear = 9987;
constexpr int WrapRepeat = 10497;
// `PutU32` writes the low byte first, which makes these two read as "JSON" and "BIN" with a
// closing zero byte.
constexpr std::uint32_t ChunkJson = 0x4E4F534A;
constexpr std::uint32_t ChunkBin = 0x004E4942;
constexpr const char* LightsExtension = "KHR_lights_punctual";

// Lets -1 through as the mark for none: with a count of 3, the values -1 to 2 pass, and -2 and 3
// throw. The sign is tested before the cast, because -1 as a `std::size_t` would be huge and so be
// refused.
void CheckIndex(int index, std::size_t count, const char* what)
{
    if (index < -1 || (index >= 0 && static_cast<std::size_t>(index) >= count))
        throw std::invalid_argument(std::string("glb: ") + what + " index names nothing");
}

// Parsing runs with exceptions off, so malformed text yields a discarded value. That is not an
// object either, so one test covers bad text, arrays and plain numbers. Empty text fails as well,
// which is why the callers check for it first.
json ObjectFrom(const std::string& text, const char* what)
{
    json value = json::parse(text, nullptr, false);
    if (!value.is_object())
        throw std::invalid_argument(std::string("glb: ") + what + " must be a JSON object");
    return value;
}

json ExtrasObject(const std::string& text)
{
    return ObjectFrom(text, "extras");
}

/// The extensions object, with each name noted for `extensionsUsed`.
json ExtensionsObject(const std::string& text, std::set<std::string>& used)
{
    json value = ObjectFrom(text, "extensions");
    for (const auto& [name, body] : value.items())
        used.insert(name);
    return value;
}

// The floats widen to doubles, so 0.1F is written as 0.10000000149011612. This keeps the stored
// value exactly, and the bounds agree with the binary data.
json Array(const glm::vec3& v)
{
    return json::array({v.x, v.y, v.z});
}
json Array(const glm::vec4& v)
{
    return json::array({v.x, v.y, v.z, v.w});
}

/// The binary chunk being filled and the views and accessors that describe it.
class BufferWriter {
public:
    json Views = json::array();
    json Accessors = json::array();
    std::vector<std::uint8_t> Bytes;

    // Appends raw bytes and returns the index of the view that covers them. The padding goes in
    // first, because the offset is read from the buffer's length: after 6 bytes of indices the
    // next view starts at 8. Bytes are copied as they lie in memory, so elements must be tightly
    // packed and in the file's byte order. A target of 0 is left out, as for matrices and
    // pictures.
    int View(const void* data, std::size_t size, int target = 0)
    {
        Align(4);
        json view = {{"buffer", 0}, {"byteOffset", Bytes.size()}, {"byteLength", size}};
        if (target != 0)
            view["target"] = target;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        Bytes.insert(Bytes.end(), bytes, bytes + size);
        Views.push_back(std::move(view));
        return static_cast<int>(Views.size()) - 1;
    }

    // Stores a list of float vectors and describes it with one accessor. The caller has to pass a
    // `type` that agrees with `Vec`, as "VEC2" does with `glm::vec2`. Bounds are worked out for
    // `glm::vec3` alone; `withBounds` has no effect on other types.
    template <typename Vec>
    int Floats(const std::vector<Vec>& values, const char* type, bool withBounds = false)
    {
        const int view = View(values.data(), values.size() * sizeof(Vec), TargetArrayBuffer);
        json accessor = {
            {"bufferView", view}, {"componentType", ComponentFloat}, {"count", values.size()}, {"type", type}};
        if constexpr (std::is_same_v<Vec, glm::vec3>) {
            if (!withBounds)
                return Push(std::move(accessor));
            // Starting from the opposite extremes lets the first value replace both. `lowest` is
            // the most negative float, whereas `min` would be the smallest positive one. For (1,
            // 2, 3) and (-1, 5, 0) the bounds become (-1, 2, 0) and (1, 5, 3).
            Vec low(std::numeric_limits<float>::max());
            Vec high(std::numeric_limits<float>::lowest());
            for (const auto& value : values) {
                low = glm::min(low, value);
                high = glm::max(high, value);
            }
            accessor["min"] = Array(low);
            accessor["max"] = Array(high);
        }
        return Push(std::move(accessor));
    }

    int Joints(const std::vector<glm::u16vec4>& joints)
    {
        const int view = View(joints.data(), joints.size() * sizeof(glm::u16vec4), TargetArrayBuffer);
        return Push({{"bufferView", view},
                     {"componentType", ComponentUnsignedShort},
                     {"count", joints.size()},
                     {"type", "VEC4"}});
    }

    int Matrices(const std::vector<glm::mat4>& matrices)
    {
        // glm keeps its matrices column by column, as the file does.
        const int view = View(matrices.data(), matrices.size() * sizeof(glm::mat4));
        return Push(
            {{"bufferView", view}, {"componentType", ComponentFloat}, {"count", matrices.size()}, {"type", "MAT4"}});
    }

    // Uses 16-bit indices up to 65535 vertices. The highest index is then 65534, so the cast loses
    // nothing and 65535, which glTF bars from 16-bit indices, cannot occur; 65536 vertices take 32
    // bits. This relies on `PrimitiveJson` having checked the indices against the vertex count.
    int Indices(const std::vector<std::uint32_t>& indices, std::size_t vertexCount)
    {
        int view = 0;
        int component = ComponentUnsignedInt;
        if (vertexCount <= std::numeric_limits<std::uint16_t>::max()) {
            std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
            // `View` copies the bytes, so the narrow list may end with this block.
            view = View(narrow.data(), narrow.size() * sizeof(std::uint16_t), TargetElementArrayBuffer);
            component = ComponentUnsignedShort;
        } else {
            view = View(indices.data(), indices.size() * sizeof(std::uint32_t), TargetElementArrayBuffer);
        }
        return Push(
            {{"bufferView", view}, {"componentType", component}, {"count", indices.size()}, {"type", "SCALAR"}});
    }

    void Align(std::size_t to)
    {
        while (Bytes.size() % to != 0)
            Bytes.push_back(0);
    }

private:
    int Push(json accessor)
    {
        Accessors.push_back(std::move(accessor));
        return static_cast<int>(Accessors.size()) - 1;
    }
};

template <typename T>
bool Fits(const std::vector<T>& attribute, std::size_t vertices)
{
    return attribute.empty() || attribute.size() == vertices;
}

// The targets keep their order, which the mesh's target names follow. The bounds written here are
// those of the offsets, not of the moved vertices.
json TargetsJson(const glb::Primitive& primitive, BufferWriter& buffer)
{
    json targets = json::array();
    for (const auto& target : primitive.Targets) {
        if (target.Positions.size() != primitive.Positions.size() || !Fits(target.Normals, primitive.Positions.size()))
            throw std::invalid_argument("glb: a morph target's length differs from the positions'");
        json out = {{"POSITION", buffer.Floats(target.Positions, "VEC3", true)}};
        if (!target.Normals.empty())
            out["NORMAL"] = buffer.Floats(target.Normals, "VEC3");
        targets.push_back(std::move(out));
    }
    return targets;
}

json PrimitiveJson(const glb::Primitive& primitive, std::size_t materialCount, BufferWriter& buffer)
{
    const std::size_t vertices = primitive.Positions.size();
    // Joints must fit the vertices and weights must match the joints, which ties the weights to
    // the vertex count without a test of their own.
    if (!Fits(primitive.Normals, vertices) || !Fits(primitive.Uvs, vertices) || !Fits(primitive.Joints, vertices)
        || primitive.Joints.size() != primitive.Weights.size())
        throw std::invalid_argument("glb: an attribute's length differs from the positions'");
    // With 4 vertices the indices 0 to 3 pass. An empty list passes too, as 0 is a multiple of 3.
    if (primitive.Indices.size() % 3 != 0
        || std::any_of(primitive.Indices.begin(), primitive.Indices.end(),
                       [vertices](std::uint32_t index) { return index >= vertices; }))
        throw std::invalid_argument("glb: a triangle names a vertex that is not there");
    CheckIndex(primitive.Material, materialCount, "material");
    json attributes = {{"POSITION", buffer.Floats(primitive.Positions, "VEC3", true)}};
    if (!primitive.Normals.empty())
        attributes["NORMAL"] = buffer.Floats(primitive.Normals, "VEC3");
    if (!primitive.Uvs.empty())
        attributes["TEXCOORD_0"] = buffer.Floats(primitive.Uvs, "VEC2");
    if (!primitive.Joints.empty()) {
        attributes["JOINTS_0"] = buffer.Joints(primitive.Joints);
        attributes["WEIGHTS_0"] = buffer.Floats(primitive.Weights, "VEC4");
    }
    // Mode 4 is a plain triangle list, three indices a triangle.
    json out = {{"attributes", attributes}, {"indices", buffer.Indices(primitive.Indices, vertices)}, {"mode", 4}};
    if (primitive.Material >= 0)
        out["material"] = primitive.Material;
    if (!primitive.Targets.empty())
        out["targets"] = TargetsJson(primitive, buffer);
    return out;
}

json MeshJson(const glb::Mesh& mesh, std::size_t materialCount, BufferWriter& buffer)
{
    json primitives = json::array();
    for (const auto& primitive : mesh.Primitives) {
        // glTF keeps one list of weights for the whole mesh, so its primitives must agree on the
        // number of targets.
        if (primitive.Targets.size() != mesh.TargetNames.size())
            throw std::invalid_argument("glb: a primitive's morph targets differ from its mesh's target names");
        primitives.push_back(PrimitiveJson(primitive, materialCount, buffer));
    }
    json out = {{"name", mesh.Name}, {"primitives", primitives}};
    if (!mesh.TargetNames.empty()) {
        // Zero weights show the base shape until something drives the targets; two names give [0,
        // 0].
        out["weights"] = std::vector<float>(mesh.TargetNames.size(), 0.0F);
        out["extras"] = {{"targetNames", mesh.TargetNames}};
    }
    return out;
}

// Matrix i belongs to joint i, so the two lists must agree in order as well as in length. Joints
// and skeleton are node indices, while the joint numbers in the vertices count along this list.
json SkinJson(const glb::Skin& skin, std::size_t nodeCount, BufferWriter& buffer)
{
    if (skin.Joints.empty() || skin.InverseBindMatrices.size() != skin.Joints.size())
        throw std::invalid_argument("glb: a skin needs one inverse bind matrix for each of its joints");
    for (int joint : skin.Joints)
        CheckIndex(joint, nodeCount, "joint");
    CheckIndex(skin.Skeleton, nodeCount, "skeleton");
    json out = {{"name", skin.Name},
                {"joints", skin.Joints},
                {"inverseBindMatrices", buffer.Matrices(skin.InverseBindMatrices)}};
    if (skin.Skeleton >= 0)
        out["skeleton"] = skin.Skeleton;
    return out;
}

json MaterialJson(const glb::Material& material, std::size_t textureCount, std::set<std::string>& used)
{
    CheckIndex(material.BaseColorTexture, textureCount, "texture");
    CheckIndex(material.EmissiveTexture, textureCount, "texture");
    // Metallic and roughness are written even at the struct's defaults, because glTF takes 1 for a
    // missing factor, not 0 and 0.8.
    json pbr = {{"baseColorFactor", Array(material.BaseColor)},
                {"metallicFactor", material.Metallic},
                {"roughnessFactor", material.Roughness}};
    if (material.BaseColorTexture >= 0)
        pbr["baseColorTexture"] = {{"index", material.BaseColorTexture}};
    json out = {{"name", material.Name}, {"pbrMetallicRoughness", pbr}};
    if (material.Emissive != glm::vec3(0))
        out["emissiveFactor"] = Array(material.Emissive);
    if (material.EmissiveTexture >= 0)
        out["emissiveTexture"] = {{"index", material.EmissiveTexture}};
    // Indexed by the enum's value, so the order must follow `AlphaMode`. No cutoff is written,
    // which leaves "MASK" with glTF's default of 0.5.
    static constexpr const char* Modes[] = {"OPAQUE", "MASK", "BLEND"};
    out["alphaMode"] = Modes[static_cast<int>(material.Alpha)];
    if (material.DoubleSided)
        out["doubleSided"] = true;
    if (!material.Extensions.empty())
        out["extensions"] = ExtensionsObject(material.Extensions, used);
    return out;
}

json LightJson(const glb::Light& light)
{
    // The order must follow `LightType`.
    static constexpr const char* Types[] = {"directional", "point", "spot"};
    json out = {{"name", light.Name},
                {"type", Types[static_cast<int>(light.Type)]},
                {"color", Array(light.Color)},
                {"intensity", light.Intensity}};
    // A missing range is how the extension says unlimited, so 0 is left out rather than written.
    if (light.Type != glb::LightType::Directional && light.Range > 0)
        out["range"] = light.Range;
    if (light.Type == glb::LightType::Spot)
        out["spot"] = {{"innerConeAngle", light.InnerConeAngle}, {"outerConeAngle", light.OuterConeAngle}};
    return out;
}

// Transforms equal to the format's defaults are left out, which a reader takes as the identity.
// Links are checked against the document's lists, not the JSON, so it does not matter that the
// meshes and lights are written later.
json NodeJson(const glb::Node& node, const glb::Document& document)
{
    CheckIndex(node.Mesh, document.Meshes.size(), "mesh");
    CheckIndex(node.Light, document.Lights.size(), "light");
    CheckIndex(node.Skin, document.Skins.size(), "skin");
    json out = {{"name", node.Name}};
    if (node.Translation != glm::vec3(0))
        out["translation"] = Array(node.Translation);
    // glm's constructor takes w first, so this is the identity; the file wants w last. A quarter
    // turn about y comes out as roughly [0, 0.707, 0, 0.707].
    if (node.Rotation != glm::quat(1, 0, 0, 0))
        out["rotation"] = json::array({node.Rotation.x, node.Rotation.y, node.Rotation.z, node.Rotation.w});
    if (node.Scale != glm::vec3(1))
        out["scale"] = Array(node.Scale);
    if (node.Mesh >= 0)
        out["mesh"] = node.Mesh;
    if (node.Skin >= 0)
        out["skin"] = node.Skin;
    if (node.Light >= 0)
        out["extensions"] = {{LightsExtension, {{"light", node.Light}}}};
    if (!node.Children.empty()) {
        for (int child : node.Children)
            CheckIndex(child, document.Nodes.size(), "node");
        out["children"] = node.Children;
    }
    if (!node.Extras.empty())
        out["extras"] = ExtrasObject(node.Extras);
    return out;
}

// Builds the JSON root and, as a side effect, fills the buffer with meshes, skins and textures in
// that order. The buffer's tables are copied at the end, when no more data can come in. In the
// same way `used` gathers names from the materials, the document's text and the lights before it
// is written.
json DocumentJson(const glb::Document& document, BufferWriter& buffer)
{
    json root = {{"asset", {{"version", "2.0"}, {"generator", "quamel assets"}}}, {"scene", 0}};
    json scene = {{"nodes", document.Roots}};
    for (int index : document.Roots)
        CheckIndex(index, document.Nodes.size(), "node");
    if (!document.SceneExtras.empty())
        scene["extras"] = ExtrasObject(document.SceneExtras);
    root["scenes"] = json::array({scene});
    root["nodes"] = json::array();
    for (const auto& node : document.Nodes)
        root["nodes"].push_back(NodeJson(node, document));
    root["meshes"] = json::array();
    for (const auto& mesh : document.Meshes)
        root["meshes"].push_back(MeshJson(mesh, document.Materials.size(), buffer));
    if (!document.Skins.empty()) {
        root["skins"] = json::array();
        for (const auto& skin : document.Skins)
            root["skins"].push_back(SkinJson(skin, document.Nodes.size(), buffer));
    }
    std::set<std::string> used;
    root["materials"] = json::array();
    for (const auto& material : document.Materials)
        root["materials"].push_back(MaterialJson(material, document.Textures.size(), used));
    if (!document.Textures.empty()) {
        root["samplers"] = json::array({{{"magFilter", FilterLinear},
                                         {"minFilter", FilterLinearMipmapLinear},
                                         {"wrapS", WrapRepeat},
                                         {"wrapT", WrapRepeat}}});
        root["images"] = json::array();
        root["textures"] = json::array();
        // Image and texture are pushed in the same turn, which keeps their indices equal. The PNG
        // bytes get a view but no accessor, and the 0 names the one shared sampler.
        for (std::size_t i = 0; i < document.Textures.size(); ++i) {
            const auto& texture = document.Textures[i];
            const int view = buffer.View(texture.Png.data(), texture.Png.size());
            root["images"].push_back({{"name", texture.Name}, {"mimeType", "image/png"}, {"bufferView", view}});
            root["textures"].push_back({{"name", texture.Name}, {"source", i}, {"sampler", 0}});
        }
    }
    json extensions = document.Extensions.empty() ? json::object() : ExtensionsObject(document.Extensions, used);
    if (!document.Lights.empty()) {
        json lights = json::array();
        for (const auto& light : document.Lights)
            lights.push_back(LightJson(light));
        used.insert(LightsExtension);
        // Replaces an entry of this name from the document's own text. As `used` is a set, the
        // name is still listed once.
        extensions[LightsExtension] = {{"lights", lights}};
    }
    if (!extensions.empty())
        root["extensions"] = std::move(extensions);
    if (!used.empty())
        root["extensionsUsed"] = used;
    // Padding now makes the stated byte length equal to the binary chunk's, so `PutChunk` adds
    // nothing to it.
    buffer.Align(4);
    // `WriteGlb` leaves out the binary chunk on the same test. The buffer has no `uri`, which in a
    // binary file points to that chunk.
    if (!buffer.Bytes.empty()) {
        root["buffers"] = json::array({{{"byteLength", buffer.Bytes.size()}}});
        root["bufferViews"] = buffer.Views;
        root["accessors"] = buffer.Accessors;
    }
    return root;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The stated length includes the padding: 5 bytes give (5 + 3) / 4 * 4 = 8 and three pad bytes,
// while 8 stay 8. JSON is padded with spaces, which a parser skips, and binary data with zeros.
void PutChunk(std::vector<std::uint8_t>& out, std::uint32_t type, const std::uint8_t* data, std::size_t size,
              std::uint8_t pad)
{
    const std::size_t padded = (size + 3) / 4 * 4;
    PutU32(out, static_cast<std::uint32_t>(padded));
    PutU32(out, type);
    out.insert(out.end(), data, data + size);
    out.insert(out.end(), padded - size, pad);
}

} // namespace

std::vector<std::uint8_t> WriteGlb(const glb::Document& document)
{
    BufferWriter buffer;
    // This must come before the test on `buffer.Bytes`, since making the JSON fills them. `dump`
    // throws nlohmann's own exception for a name that is not valid UTF-8.
    const std::string text = DocumentJson(document, buffer).dump();
    std::vector<std::uint8_t> out;
    // The header's 12 bytes and two chunk headers of 8 make 28; the last 8 leave room for up to 3
    // pad bytes a chunk.
    out.reserve(28 + text.size() + buffer.Bytes.size() + 8);
    PutU32(out, 0x46546C67); // "glTF"
    PutU32(out, 2);
    PutU32(out, 0); // the total, known at the end
    PutChunk(out, ChunkJson, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), ' ');
    if (!buffer.Bytes.empty())
        PutChunk(out, ChunkBin, buffer.Bytes.data(), buffer.Bytes.size(), 0);
    const auto total = static_cast<std::uint32_t>(out.size());
    // Overwrites the placeholder at byte 8, behind 4 bytes of magic and 4 of version, low byte
    // first as in `PutU32`.
    for (int i = 0; i < 4; ++i)
        out[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(total >> (8 * i));
    return out;
}

} // namespace quamel::assets
