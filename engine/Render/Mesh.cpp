/*
 * Computes the derived data of a mesh (bounds, normals and tangents) from its vertex and index
 * arrays, and provides the box arithmetic for it. Tangents build on normals and the first UV set,
 * so normals must be up to date before RecalculateTangents. Those two mark the mesh as changed
 * themselves; RecalculateBounds does not, so its caller has to when the vertices changed too.
 */
#include "Render/Mesh.h"

#include "Render/Gl/GlUploads.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Bounds::Encapsulate(glm::vec3 point)
{
    Encapsulate(Bounds{point, glm::vec3(0)});
}

void Bounds::Encapsulate(const Bounds& other)
{
    *this = FromMinMax(glm::min(Min(), other.Min()), glm::max(Max(), other.Max()));
}

Bounds Bounds::Transformed(const glm::mat4& matrix) const
{
    const glm::vec3 center = glm::vec3(matrix * glm::vec4(Center, 1));
    // The 3 x 3 part drops the translation, which moves the centre but not the size. Absolute
    // values keep the box enclosing under rotation: extents (1, 2, 3) turned 90 degrees about z
    // become (2, 1, 3).
    const glm::mat3 axes(matrix);
    glm::vec3 extents(0);
    for (int column = 0; column < 3; ++column)
        extents += glm::abs(axes[column]) * Extents[column];
    return {center, extents};
}

Bounds Bounds::FromMinMax(glm::vec3 min, glm::vec3 max)
{
    return {(min + max) * 0.5F, (max - min) * 0.5F};
}

Mesh::Mesh()
    : _gpu(std::make_unique<gl::MeshUpload>())
{
}

// Defined here because destroying the unique_ptr needs the complete type of the upload.
Mesh::~Mesh() = default;

std::shared_ptr<Mesh> Mesh::Clone() const
{
    // The copy gets its own upload object from the constructor; only the CPU-side data and the
    // bounds are copied.
    auto copy = std::make_shared<Mesh>();
    copy->Name = Name;
    copy->Positions = Positions;
    copy->Normals = Normals;
    copy->Tangents = Tangents;
    copy->Colors = Colors;
    copy->Uv0 = Uv0;
    copy->Uv1 = Uv1;
    copy->Joints = Joints;
    copy->Weights = Weights;
    copy->Indices = Indices;
    copy->SubMeshes = SubMeshes;
    copy->Morphs = Morphs;
    copy->_bounds = _bounds;
    copy->_shapeBounds = _shapeBounds;
    return copy;
}

Mesh::SubMesh Mesh::GetSubMesh(std::size_t index) const
{
    // Without submeshes the whole index array counts as one. Otherwise an index past the end is
    // clamped to the last submesh.
    if (SubMeshes.empty())
        return {0, static_cast<std::uint32_t>(Indices.size())};
    return SubMeshes.at(std::min(index, SubMeshes.size() - 1));
}

void Mesh::RecalculateBounds()
{
    if (Positions.empty()) {
        _bounds = _shapeBounds = {};
        return;
    }
    glm::vec3 min = Positions.front();
    glm::vec3 max = min;
    for (const glm::vec3& p : Positions) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    // Covers the base shape alone, before the morph targets widen the box.
    _shapeBounds = Bounds::FromMinMax(min, max);
    // A blend shape at full weight may reach beyond the base; widen by its largest offsets.
    for (const MorphTarget& morph : Morphs) {
        // Starting at zero means a target can widen the box but not shrink it. Targets add up, as
        // all may be at full weight together: a maximum of 1 with offsets of 0.5 and 0.25 gives
        // 1.75.
        glm::vec3 low(0);
        glm::vec3 high(0);
        for (const glm::vec3& d : morph.PositionDeltas) {
            low = glm::min(low, d);
            high = glm::max(high, d);
        }
        min += low;
        max += high;
    }
    _bounds = Bounds::FromMinMax(min, max);
}

void Mesh::RecalculateNormals()
{
    Normals.assign(Positions.size(), glm::vec3(0));
    // One or two leftover indices at the end form no triangle and are ignored.
    for (std::size_t i = 0; i + 2 < Indices.size(); i += 3) {
        const auto a = Indices[i];
        const auto b = Indices[i + 1];
        const auto c = Indices[i + 2];
        if (a >= Positions.size() || b >= Positions.size() || c >= Positions.size())
            continue;
        // Clockwise from the front in a left-handed space: (b - a) x (c - a) points out of the front.
        const glm::vec3 n = glm::cross(Positions[b] - Positions[a], Positions[c] - Positions[a]);
        // The cross product is added unnormalized, so larger triangles weigh more in a shared
        // vertex's normal.
        Normals[a] += n;
        Normals[b] += n;
        Normals[c] += n;
    }
    // Unused vertices, or those whose faces cancel out, have no direction and get +y.
    for (glm::vec3& n : Normals)
        n = glm::length(n) > 1e-12F ? glm::normalize(n) : glm::vec3(0, 1, 0);
    MarkChanged();
}

void Mesh::RecalculateTangents()
{
    if (Uv0.size() != Positions.size() || Normals.size() != Positions.size())
        return;
    std::vector<glm::vec3> tan(Positions.size(), glm::vec3(0));
    std::vector<glm::vec3> bitan(Positions.size(), glm::vec3(0));
    for (std::size_t i = 0; i + 2 < Indices.size(); i += 3) {
        const auto a = Indices[i];
        const auto b = Indices[i + 1];
        const auto c = Indices[i + 2];
        if (a >= Positions.size() || b >= Positions.size() || c >= Positions.size())
            continue;
        const glm::vec3 e1 = Positions[b] - Positions[a];
        const glm::vec3 e2 = Positions[c] - Positions[a];
        const glm::vec2 d1 = Uv0[b] - Uv0[a];
        const glm::vec2 d2 = Uv0[c] - Uv0[a];
        // Twice the signed area of the triangle in UV space. Near zero the mapping has no usable
        // direction and the division below would blow up, so the triangle is skipped.
        const float det = d1.x * d2.y - d2.x * d1.y;
        if (std::abs(det) < 1e-12F)
            continue;
        const float r = 1.0F / det;
        // Solves for the directions in which u and v grow. With UV edges (1, 0) and (0, 1) the
        // determinant is 1, t is e1 and s is e2.
        const glm::vec3 t = (e1 * d2.y - e2 * d1.y) * r;
        const glm::vec3 s = (e2 * d1.x - e1 * d2.x) * r;
        for (auto v : {a, b, c}) {
            tan[v] += t;
            bitan[v] += s;
        }
    }
    Tangents.resize(Positions.size());
    for (std::size_t v = 0; v < Positions.size(); ++v) {
        const glm::vec3 n = Normals[v];
        // Removes the part along the normal, so that the tangent lies in the surface even after
        // averaging over triangles.
        glm::vec3 t = tan[v] - n * glm::dot(n, tan[v]);
        t = glm::length(t) > 1e-12F ? glm::normalize(t) : glm::vec3(1, 0, 0);
        // The sign records whether the UVs are mirrored, so the bitangent can be rebuilt as
        // cross(n, t) * w.
        const float w = glm::dot(glm::cross(n, t), bitan[v]) < 0 ? -1.0F : 1.0F;
        Tangents[v] = glm::vec4(t, w);
    }
    MarkChanged();
}

} // namespace engine
