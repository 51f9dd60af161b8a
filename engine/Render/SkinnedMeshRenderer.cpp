/*
 * Poses a shared mesh on the CPU into a private copy. DrawMesh runs Skin, which builds the bone
 * palette, returns early when nothing it compares has changed, and otherwise applies morphs and
 * then bones to fresh source vertices. With bones the copy is in world space, without them in
 * object space, and DrawMatrix supplies the matrix to match. The bounds are worked out from the
 * source mesh, without skinning.
 */
#include "Render/SkinnedMeshRenderer.h"

#include "Core/Time.h"
#include "Scene/Object.h"

#include <algorithm>

namespace engine {

SkinnedMeshRenderer::SkinnedMeshRenderer()
    : _skinned(std::make_shared<engine::Mesh>())
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer() = default;

// The list grows on demand: index 4 on an empty list gives five weights, the other four 0. Only a
// differing value raises the flag that makes Skin run again. Weights past the mesh's last morph
// are kept but have no effect.
void SkinnedMeshRenderer::SetBlendShapeWeight(std::size_t index, float weight)
{
    if (_weights.size() <= index)
        _weights.resize(index + 1, 0.0F);
    if (_weights[index] != weight)
        _weightsChanged = true;
    _weights[index] = weight;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(std::size_t index) const
{
    return index < _weights.size() ? _weights[index] : 0.0F;
}

glm::mat4 SkinnedMeshRenderer::DrawMatrix() const
{
    // Skinned vertices are already in the world when there are bones; otherwise they sit on this object.
    return Bones.empty() ? Transform().LocalToWorld() : glm::mat4(1);
}

glm::mat4 SkinnedMeshRenderer::RestMatrix() const
{
    if (Bones.empty())
        return DrawMatrix();
    // The rest pose is carried by the root bone.
    return (RootBone ? *RootBone : Transform()).LocalToWorld();
}

Bounds SkinnedMeshRenderer::ShapeBounds() const
{
    if (!SharedMesh)
        return {Transform().Position(), glm::vec3(0)};
    return SharedMesh->ShapeBounds().Transformed(RestMatrix());
}

// The box is placed by the rest pose, not the current one, so with bones it is an estimate grown
// about its centre: an extent of 2 becomes 3.1, and a flat side of 0 still gets 0.1.
Bounds SkinnedMeshRenderer::WorldBounds() const
{
    if (!SharedMesh)
        return {Transform().Position(), glm::vec3(0)};
    Bounds bounds = SharedMesh->Bounds().Transformed(RestMatrix());
    if (Bones.empty())
        return bounds;
    // Widened generously: a bent limb stays inside it.
    bounds.Extents = bounds.Extents * 1.5F + glm::vec3(0.1F);
    return bounds;
}

Mesh* SkinnedMeshRenderer::DrawMesh()
{
    if (!SharedMesh || SharedMesh->Positions.empty())
        return nullptr;
    Skin();
    return _skinned.get();
}

// Each matrix takes a vertex from the mesh into its bone's space by the bind pose, then into the
// world. A missing bind pose counts as identity. A null bone still fills its entry, so that joint
// numbers keep matching palette indices.
void SkinnedMeshRenderer::BuildPalette(std::vector<glm::mat4>& palette) const
{
    palette.resize(Bones.size());
    for (std::size_t b = 0; b < Bones.size(); ++b) {
        const glm::mat4 bind = b < BindPoses.size() ? BindPoses[b] : glm::mat4(1);
        palette[b] = Bones[b] ? Bones[b]->LocalToWorld() * bind : Transform().LocalToWorld();
    }
}

// Lists the vertices with a nonzero offset for each morph, so a shape that moves 300 of 20000
// vertices costs Skin 300 steps. The full scan runs again only when the version number differs.
void SkinnedMeshRenderer::IndexMorphs(const engine::Mesh& source)
{
    if (_morphIndexVersion == source.Version())
        return;
    _morphIndexVersion = source.Version();
    _morphVertices.assign(source.Morphs.size(), {});
    const std::size_t count = source.Positions.size();
    for (std::size_t m = 0; m < source.Morphs.size(); ++m) {
        const MorphTarget& morph = source.Morphs[m];
        for (std::size_t v = 0; v < count; ++v) {
            const bool moves = v < morph.PositionDeltas.size() && morph.PositionDeltas[v] != glm::vec3(0);
            const bool turns = v < morph.NormalDeltas.size() && morph.NormalDeltas[v] != glm::vec3(0);
            if (moves || turns)
                _morphVertices[m].push_back(static_cast<std::uint32_t>(v));
        }
    }
}

void SkinnedMeshRenderer::Skin()
{
    const engine::Mesh& source = *SharedMesh;
    engine::Mesh& out = *_skinned;
    const std::size_t count = source.Positions.size();
    BuildPalette(_nextPalette);
    if (!_weightsChanged && _skinnedVersion == source.Version() && _nextPalette == _palette
        && out.Positions.size() == count)
        return;
    // Swapping rather than copying keeps both buffers' memory for the next call; the code below
    // reads _palette.
    std::swap(_palette, _nextPalette);
    IndexMorphs(source);
    _skinnedVersion = source.Version();
    _weightsChanged = false;
    if (out.Positions.size() != count || out.Indices.size() != source.Indices.size() || out.Version() == 1) {
        out.Positions = source.Positions;
        out.Normals = source.Normals;
        out.Tangents = source.Tangents;
        out.Colors = source.Colors;
        out.Uv0 = source.Uv0;
        out.Uv1 = source.Uv1;
        out.Indices = source.Indices;
        out.SubMeshes = source.SubMeshes;
    }
    // Morphs and bones change the copy in place, so each pass starts from the source again;
    // otherwise offsets would pile up on the last pose.
    std::copy(source.Positions.begin(), source.Positions.end(), out.Positions.begin());
    const bool normals = source.Normals.size() == count;
    if (normals)
        std::copy(source.Normals.begin(), source.Normals.end(), out.Normals.begin());
    for (std::size_t m = 0; m < source.Morphs.size() && m < _weights.size(); ++m) {
        const float weight = _weights[m];
        if (weight == 0.0F)
            continue;
        const MorphTarget& morph = source.Morphs[m];
        // A target may list fewer offsets than there are vertices (the rest stay put).
        for (const std::uint32_t v : _morphVertices[m]) {
            if (v < morph.PositionDeltas.size())
                out.Positions[v] += morph.PositionDeltas[v] * weight;
            if (normals && v < morph.NormalDeltas.size())
                out.Normals[v] += morph.NormalDeltas[v] * weight;
        }
    }
    // Bones come after morphs because the offsets are given in the mesh's own space, before any
    // bone has moved it.
    if (!Bones.empty() && source.Joints.size() == count && source.Weights.size() == count) {
        for (std::size_t v = 0; v < count; ++v) {
            glm::mat4 skin(0);
            float total = 0;
            for (int i = 0; i < 4; ++i) {
                const float w = source.Weights[v][i];
                const std::size_t joint = source.Joints[v][i];
                if (w <= 0 || joint >= _palette.size())
                    continue;
                skin += _palette[joint] * w;
                total += w;
            }
            // Skipped influences can leave the total short of 1, so the sum is divided by it:
            // weights 0.5 and 0.3 act as 0.625 and 0.375. A vertex with no usable influence
            // follows this object.
            if (total <= 0)
                skin = Transform().LocalToWorld();
            else
                skin /= total;
            out.Positions[v] = glm::vec3(skin * glm::vec4(out.Positions[v], 1));
            if (normals)
                out.Normals[v] = glm::normalize(glm::mat3(skin) * out.Normals[v]);
        }
    } else if (!Bones.empty()) {
        // Bones without joint data: the mesh follows this object, as an unskinned one would.
        const glm::mat4 world = Transform().LocalToWorld();
        for (auto& p : out.Positions)
            p = glm::vec3(world * glm::vec4(p, 1));
        if (normals)
            for (auto& n : out.Normals)
                n = glm::normalize(glm::mat3(world) * n);
    }
    out.MarkChanged();
}

} // namespace engine
