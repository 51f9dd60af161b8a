#pragma once

#include "Gltf/GltfDocument.h"

#include <vector>

namespace engine::vrm::migration {

/// The nodes that show a mesh, in node order: 0.x names meshes where 1.0 names the nodes that carry them.
std::vector<int> NodesShowing(const gltf::Document& doc, int mesh);

} // namespace engine::vrm::migration
