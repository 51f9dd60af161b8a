#pragma once

#include "Gltf/GltfDocument.h"
#include "Gltf/SpaceConversion.h"

#include <memory>
#include <vector>

namespace engine {
class Mesh;
}

namespace engine::gltf {

/// An engine mesh made of one glTF mesh: a submesh for each of its triangle primitives, with the glTF material
/// index of each (-1 for none).
struct BuiltMesh {
    std::shared_ptr<engine::Mesh> Mesh;
    std::vector<int> SubMeshMaterials;
};

/// Builds every mesh of a checked document in the engine's space, on any thread: attributes are decoded and
/// merged, strips and fans become triangles, missing normals (and tangents where a normal map needs them) are
/// computed, and morph targets take their names from the mesh's "targetNames". Points and lines are left out with a
/// warning. Throws `ImportError` for an index past its vertices or a joint past its skin.
std::vector<BuiltMesh> BuildMeshes(const Document& document, Handedness handedness);

} // namespace engine::gltf
