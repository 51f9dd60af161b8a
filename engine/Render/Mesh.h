#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace gl {
struct MeshUpload;
}

/// An axis-aligned box.
struct Bounds {
    glm::vec3 Center{0};
    glm::vec3 Extents{0};
    glm::vec3 Min() const { return Center - Extents; }
    glm::vec3 Max() const { return Center + Extents; }
    glm::vec3 Size() const { return Extents * 2.0F; }
    void Encapsulate(glm::vec3 point);
    void Encapsulate(const Bounds& other);
    /// The box around this one after the matrix moved it.
    Bounds Transformed(const glm::mat4& matrix) const;
    static Bounds FromMinMax(glm::vec3 min, glm::vec3 max);
};

/// One blend shape: offsets added to the base positions and normals, scaled by the renderer's weight (0..1).
struct MorphTarget {
    std::string Name;
    std::vector<glm::vec3> PositionDeltas;
    std::vector<glm::vec3> NormalDeltas;
};

/// Geometry on the CPU with its upload to the GPU. Every attribute but positions may be empty; filled ones have
/// one entry per vertex. Triangles are listed clockwise as seen from their front (the space is left-handed).
/// Editing an attribute and calling `MarkChanged` uploads it again at the next draw. Shared by `shared_ptr`.
class Mesh {
public:
    struct SubMesh {
        std::uint32_t IndexStart = 0;
        std::uint32_t IndexCount = 0;
    };

    Mesh();
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string Name;
    std::vector<glm::vec3> Positions;
    std::vector<glm::vec3> Normals;
    /// xyz the tangent, w the handedness of the bitangent (+1 or -1).
    std::vector<glm::vec4> Tangents;
    /// Linear vertex colours.
    std::vector<glm::vec4> Colors;
    std::vector<glm::vec2> Uv0;
    std::vector<glm::vec2> Uv1;
    std::vector<glm::u16vec4> Joints;
    std::vector<glm::vec4> Weights;
    std::vector<std::uint32_t> Indices;
    /// Ranges of `Indices`, one per material slot; none means one submesh of every index.
    std::vector<SubMesh> SubMeshes;
    std::vector<MorphTarget> Morphs;

    /// A new mesh with the same data, to edit without touching this one.
    std::shared_ptr<Mesh> Clone() const;

    /// Computes the bounds from the positions (morph deltas widen them).
    void RecalculateBounds();
    /// Smooth normals from the triangles.
    void RecalculateNormals();
    /// Tangents from the first UV set; needed for normal maps.
    void RecalculateTangents();
    void MarkChanged() { ++_version; }
    /// Sends the mesh to the GPU now, on the main thread with the GPU running, so that an importer can spread uploads
    /// over frames; without a GPU it does nothing.
    void Upload();

    /// Room for every vertex, blend shapes at full weight included.
    const engine::Bounds& Bounds() const { return _bounds; }
    /// The vertices as they are, without the room for blend shapes.
    const engine::Bounds& ShapeBounds() const { return _shapeBounds; }
    void SetBounds(const engine::Bounds& bounds) { _bounds = _shapeBounds = bounds; }
    std::size_t SubMeshCount() const { return SubMeshes.empty() ? 1 : SubMeshes.size(); }
    SubMesh GetSubMesh(std::size_t index) const;
    std::size_t VertexCount() const { return Positions.size(); }
    std::size_t TriangleCount() const { return Indices.size() / 3; }
    std::uint64_t Version() const { return _version; }

    gl::MeshUpload& Gpu() { return *_gpu; }

private:
    engine::Bounds _bounds;
    engine::Bounds _shapeBounds;
    std::uint64_t _version = 1;
    std::unique_ptr<gl::MeshUpload> _gpu;
};

} // namespace engine
