/*
 * Turns each glTF mesh into one engine mesh whose vertex arrays run side by side, with one index
 * range per merged primitive. BuildMeshes first works out how many joints each mesh may name, then
 * BuildMesh feeds the drawable primitives one by one to a PrimitiveMerger, which appends to the
 * shared arrays. Every append is told how many vertices came before and how many are new, and pads
 * with a fallback to match. Complete runs last, because it needs the final vertex count to level
 * the arrays, compute missing normals or tangents, and take the bounds.
 */
#include "Gltf/MeshBuilder.h"

#include "Core/Log.h"
#include "Gltf/AccessorReader.h"
#include "Render/Mesh.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <numeric>

namespace engine::gltf {

namespace {

// The primitive modes, as glTF numbers them, that can be turned into triangles; BuildMesh passes
// over every other mode.
constexpr int Triangles = 4;
constexpr int TriangleStrip = 5;
constexpr int TriangleFan = 6;

// Gives the accessor index stored under the name, or -1 when there is none, which callers take to
// mean that the attribute is absent.
int Find(const Attributes& attributes, std::string_view name)
{
    for (const auto& [key, accessor] : attributes)
        if (key == name)
            return accessor;
    return -1;
}

/// Whatever a primitive has, the merged mesh must have for every vertex.
template <class T>
void Append(std::vector<T>& into, std::size_t before, std::vector<T> values, std::size_t count, T fallback)
{
    // An attribute no primitive has had so far stays empty rather than filled with fallbacks,
    // because Complete reads an empty array as "the file gave none".
    if (values.empty() && into.empty())
        return;
    // Catches up for earlier primitives that lacked the attribute. If the first had 4 vertices and
    // no colours and the second has 3 colours, the array becomes 4 fallbacks followed by the 3
    // values, 7 in all.
    into.resize(before, fallback);
    // Brings the new values to exactly one per position, so a longer accessor is cut and a shorter
    // one filled up.
    values.resize(count, fallback);
    into.insert(into.end(), values.begin(), values.end());
}

// Rewrites the indices as separate triangles, three indices to each. Fewer than three indices give
// an empty list in every mode.
std::vector<std::uint32_t> TriangleList(const Primitive& primitive, std::vector<std::uint32_t> indices)
{
    if (primitive.Mode == Triangles) {
        // Drops an unfinished last triangle: 7 indices become 6.
        indices.resize(indices.size() / 3 * 3);
        return indices;
    }
    std::vector<std::uint32_t> out;
    // Each index from the third on closes one triangle. For indices 0 to 4 a fan gives (0,1,2),
    // (0,2,3), (0,3,4), and a strip gives (0,1,2), (2,1,3), (2,3,4). The strip swaps the first two
    // corners on odd steps, as its triangles would otherwise face alternate ways.
    for (std::size_t i = 2; i < indices.size(); ++i) {
        if (primitive.Mode == TriangleFan)
            out.insert(out.end(), {indices[0], indices[i - 1], indices[i]});
        else if (i % 2 == 0)
            out.insert(out.end(), {indices[i - 2], indices[i - 1], indices[i]});
        else
            out.insert(out.end(), {indices[i - 1], indices[i - 2], indices[i]});
    }
    return out;
}

/// The fewest joints among the skins of the nodes that show the mesh; joints past it would read beyond the bones.
std::vector<std::size_t> JointLimits(const Document& document)
{
    // A mesh that no skinned node shows keeps the largest value, which no 16-bit joint number can
    // reach, so its joints are never refused.
    std::vector<std::size_t> limits(document.Meshes.size(), std::numeric_limits<std::size_t>::max());
    for (const Node& node : document.Nodes)
        if (node.Mesh >= 0) {
            const std::size_t joints =
                node.Skin >= 0 ? document.Skins[static_cast<std::size_t>(node.Skin)].Joints.size() : 0;
            auto& limit = limits[static_cast<std::size_t>(node.Mesh)];
            // A node without a skin leaves the limit as it was. A mesh shown with skins of 10 and
            // 4 joints ends with a limit of 4, since the same vertices must suit both.
            limit = std::min(limit, node.Skin >= 0 ? joints : limit);
        }
    return limits;
}

// Appends the primitives of one mesh to a single engine mesh, one Add call for each. It keeps the
// conversion by reference, so that must outlive the merger.
class PrimitiveMerger {
public:
    PrimitiveMerger(const Document& document, const SpaceConversion& space, std::size_t jointLimit, int meshIndex)
        : _reader(document)
        , _space(space)
        , _jointLimit(jointLimit)
        , _meshIndex(meshIndex)
    {
    }

    void Add(const Primitive& primitive, engine::Mesh& mesh)
    {
        const int position = Find(primitive.Attributes, "POSITION");
        // Leaves before anything in the mesh has changed, so no submesh appears either; BuildMesh
        // notices that and records no material.
        if (position < 0)
            return;
        const std::size_t before = mesh.Positions.size();
        std::vector<glm::vec3> positions = _reader.Vec3(position, "POSITION");
        const std::size_t count = positions.size();
        // Indices are 32 bits wide, so the total is checked before any vertex is added;
        // AddTriangles can then narrow the offset without losing bits.
        if (before + count > std::numeric_limits<std::uint32_t>::max())
            throw ImportError(fmt::format("mesh {} has too many vertices", _meshIndex));
        for (glm::vec3& p : positions)
            p = _space.Vector(p);
        // From here on the mesh's position count includes this primitive, which is why the helpers
        // are handed the earlier count instead of asking the mesh for it.
        mesh.Positions.insert(mesh.Positions.end(), positions.begin(), positions.end());
        AddAttributes(primitive, mesh, before, count);
        AddMorphs(primitive, mesh, before, count);
        AddTriangles(primitive, mesh, before, count);
    }

private:
    // Calls the reader only if the primitive has the attribute; an empty result tells Append to
    // use its fallback.
    template <class T, class Read>
    std::vector<T> Attribute(const Primitive& primitive, std::string_view name, Read read) const
    {
        const int accessor = Find(primitive.Attributes, name);
        return accessor < 0 ? std::vector<T>{} : read(accessor);
    }

    void AddAttributes(const Primitive& primitive, engine::Mesh& mesh, std::size_t before, std::size_t count)
    {
        auto normals = Attribute<glm::vec3>(primitive, "NORMAL", [&](int a) { return _reader.Vec3(a, "NORMAL"); });
        for (glm::vec3& n : normals)
            n = _space.Vector(n);
        auto tangents = Attribute<glm::vec4>(primitive, "TANGENT", [&](int a) { return _reader.Vec4(a, "TANGENT"); });
        for (glm::vec4& t : tangents)
            t = _space.Tangent(t);
        auto uv0 = Attribute<glm::vec2>(primitive, "TEXCOORD_0", [&](int a) { return _reader.Vec2(a, "TEXCOORD_0"); });
        auto uv1 = Attribute<glm::vec2>(primitive, "TEXCOORD_1", [&](int a) { return _reader.Vec2(a, "TEXCOORD_1"); });
        for (auto* uvs : {&uv0, &uv1})
            for (glm::vec2& uv : *uvs)
                uv = SpaceConversion::Uv(uv);
        Append(mesh.Normals, before, std::move(normals), count, glm::vec3(0));
        Append(mesh.Tangents, before, std::move(tangents), count, glm::vec4(1, 0, 0, 1));
        Append(mesh.Uv0, before, std::move(uv0), count, glm::vec2(0));
        Append(mesh.Uv1, before, std::move(uv1), count, glm::vec2(0));
        Append(mesh.Colors, before,
               Attribute<glm::vec4>(primitive, "COLOR_0", [&](int a) { return _reader.Colors(a); }), count,
               glm::vec4(1));
        AddSkinning(primitive, mesh, before, count);
    }

    void AddSkinning(const Primitive& primitive, engine::Mesh& mesh, std::size_t before, std::size_t count)
    {
        auto joints = Attribute<glm::u16vec4>(primitive, "JOINTS_0", [&](int a) { return _reader.Joints(a); });
        auto weights =
            Attribute<glm::vec4>(primitive, "WEIGHTS_0", [&](int a) { return _reader.Vec4(a, "WEIGHTS_0"); });
        // Joints and weights are of use only as a pair, so one without the other is ignored. The
        // arrays may then fall behind the positions, until a later Append or Complete fills them.
        if (joints.empty() || weights.empty())
            return;
        // Only slots with a weight above zero are held to the limit: with a limit of 4, joint 4 at
        // weight 0.5 throws, while joint 9 at weight 0 passes.
        for (std::size_t v = 0; v < joints.size() && v < weights.size(); ++v)
            for (int c = 0; c < 4; ++c)
                if (weights[v][c] > 0 && joints[v][c] >= _jointLimit)
                    throw ImportError(fmt::format("mesh {} names joint {}, past its skin", _meshIndex, joints[v][c]));
        // Scales the weights to add up to one, so (0.5, 0.5, 0.5, 0.5) becomes 0.25 in each slot.
        for (glm::vec4& w : weights) {
            const float sum = w.x + w.y + w.z + w.w;
            w = sum > 1e-6F ? w / sum : glm::vec4(1, 0, 0, 0);
        }
        Append(mesh.Joints, before, std::move(joints), count, glm::u16vec4(0));
        Append(mesh.Weights, before, std::move(weights), count, glm::vec4(1, 0, 0, 0));
    }

    void AddMorphs(const Primitive& primitive, engine::Mesh& mesh, std::size_t before, std::size_t count)
    {
        // The mesh has as many targets as its richest primitive. The list only grows, so target t
        // of each primitive lands in the same morph.
        if (mesh.Morphs.size() < primitive.Targets.size())
            mesh.Morphs.resize(primitive.Targets.size());
        for (std::size_t t = 0; t < primitive.Targets.size(); ++t) {
            MorphTarget& morph = mesh.Morphs[t];
            auto read = [&](std::string_view name, std::vector<glm::vec3>& into) {
                const int accessor = Find(primitive.Targets[t], name);
                std::vector<glm::vec3> deltas = accessor < 0 ? std::vector<glm::vec3>{} : _reader.Vec3(accessor, name);
                // Deltas are offsets, and the conversion has no translation to add, so they are
                // turned just as the positions and normals they are added to.
                for (glm::vec3& d : deltas)
                    d = _space.Vector(d);
                Append(into, before, std::move(deltas), count, glm::vec3(0));
            };
            read("POSITION", morph.PositionDeltas);
            read("NORMAL", morph.NormalDeltas);
        }
    }

    void AddTriangles(const Primitive& primitive, engine::Mesh& mesh, std::size_t before, std::size_t count)
    {
        std::vector<std::uint32_t> indices;
        if (primitive.Indices >= 0) {
            indices = _reader.Indices(primitive.Indices);
        } else {
            indices.resize(count);
            // Without an index accessor the vertices are used in their stored order: 0, 1, 2 and
            // so on.
            std::iota(indices.begin(), indices.end(), 0U);
        }
        for (std::uint32_t& index : indices) {
            // The test comes before the shift, while the index still counts from the primitive's
            // own first vertex. With 4 vertices before it, index 2 becomes 6.
            if (index >= count)
                throw ImportError(fmt::format("mesh {} has an index past its {} vertices", _meshIndex, count));
            index += static_cast<std::uint32_t>(before);
        }
        std::vector<std::uint32_t> triangles = TriangleList(primitive, std::move(indices));
        // Converting the space mirrors one axis, which would turn the triangles inside out. This
        // works on whole triangles, so strips and fans must be expanded first.
        SpaceConversion::TurnWinding(triangles);
        // The submesh is the start and length of its range in the shared indices, so it has to be
        // recorded before the triangles are appended.
        mesh.SubMeshes.push_back(
            {static_cast<std::uint32_t>(mesh.Indices.size()), static_cast<std::uint32_t>(triangles.size())});
        mesh.Indices.insert(mesh.Indices.end(), triangles.begin(), triangles.end());
    }

    AccessorReader _reader;
    const SpaceConversion& _space;
    std::size_t _jointLimit;
    int _meshIndex;
};

// True if at least one primitive's material has a normal texture.
bool NeedsTangents(const Document& document, const engine::gltf::Mesh& source)
{
    return std::any_of(source.Primitives.begin(), source.Primitives.end(), [&](const Primitive& p) {
        return p.Material >= 0 && document.Materials[static_cast<std::size_t>(p.Material)].NormalTexture.Index >= 0;
    });
}

/// Fills what the merge left short: attributes that only later primitives had, and what the file left out.
void Complete(const Document& document, const engine::gltf::Mesh& source, engine::Mesh& mesh)
{
    const std::size_t count = mesh.Positions.size();
    if (!mesh.Normals.empty())
        mesh.Normals.resize(count, glm::vec3(0));
    // Normals are computed for the whole mesh, and only if no primitive brought any. Tangents
    // below follow the same rule, and come later so that the normals are ready.
    if (mesh.Normals.empty())
        mesh.RecalculateNormals();
    if (!mesh.Tangents.empty())
        mesh.Tangents.resize(count, glm::vec4(1, 0, 0, 1));
    if (!mesh.Uv0.empty())
        mesh.Uv0.resize(count);
    if (!mesh.Uv1.empty())
        mesh.Uv1.resize(count);
    if (!mesh.Colors.empty())
        mesh.Colors.resize(count, glm::vec4(1));
    // These can really be short here, as AddSkinning skips a primitive that lacks either half.
    // Morph arrays can be too, when a later primitive has fewer targets.
    if (!mesh.Joints.empty()) {
        mesh.Joints.resize(count);
        mesh.Weights.resize(count, glm::vec4(1, 0, 0, 0));
    }
    if (mesh.Tangents.empty() && NeedsTangents(document, source))
        mesh.RecalculateTangents();
    for (std::size_t t = 0; t < mesh.Morphs.size(); ++t) {
        MorphTarget& morph = mesh.Morphs[t];
        morph.Name = t < source.TargetNames.size() && !source.TargetNames[t].empty() ? source.TargetNames[t]
                                                                                     : fmt::format("target {}", t);
        if (!morph.PositionDeltas.empty())
            morph.PositionDeltas.resize(count, glm::vec3(0));
        if (!morph.NormalDeltas.empty())
            morph.NormalDeltas.resize(count, glm::vec3(0));
    }
    mesh.RecalculateBounds();
}

BuiltMesh BuildMesh(const Document& document, const SpaceConversion& space, std::size_t jointLimit, int index)
{
    const engine::gltf::Mesh& source = document.Meshes[static_cast<std::size_t>(index)];
    BuiltMesh built{std::make_shared<engine::Mesh>(), {}};
    built.Mesh->Name = source.Name.empty() ? fmt::format("mesh {}", index) : source.Name;
    PrimitiveMerger merger(document, space, jointLimit, index);
    for (const Primitive& primitive : source.Primitives) {
        if (primitive.Mode != Triangles && primitive.Mode != TriangleStrip && primitive.Mode != TriangleFan) {
            Log::Warning("[Gltf] mesh {} has a primitive of mode {}, which is not drawn", index, primitive.Mode);
            continue;
        }
        // Add may decline a primitive, so the material is recorded only if a submesh was made;
        // entry i of the materials thus always belongs to submesh i.
        const std::size_t subMeshes = built.Mesh->SubMeshes.size();
        merger.Add(primitive, *built.Mesh);
        if (built.Mesh->SubMeshes.size() > subMeshes)
            built.SubMeshMaterials.push_back(primitive.Material);
    }
    Complete(document, source, *built.Mesh);
    return built;
}

} // namespace

std::vector<BuiltMesh> BuildMeshes(const Document& document, Handedness handedness)
{
    const SpaceConversion space(handedness);
    const auto limits = JointLimits(document);
    std::vector<BuiltMesh> meshes;
    meshes.reserve(document.Meshes.size());
    // Every document mesh yields an entry, even one with nothing to draw, because SceneBuilder
    // looks meshes up by their document index.
    for (std::size_t i = 0; i < document.Meshes.size(); ++i)
        meshes.push_back(BuildMesh(document, space, limits[i], static_cast<int>(i)));
    return meshes;
}

} // namespace engine::gltf
