/*
 * Scans the document's nodes for those whose mesh index equals the given one; a mesh nobody shows
 * gives an empty list.
 */
#include "Vrm/Migration/MeshNodes.h"

namespace engine::vrm::migration {

std::vector<int> NodesShowing(const gltf::Document& doc, int mesh)
{
    std::vector<int> nodes;
    for (std::size_t node = 0; node < doc.Nodes.size(); ++node)
        if (doc.Nodes[node].Mesh == mesh)
            nodes.push_back(static_cast<int>(node));
    return nodes;
}

} // namespace engine::vrm::migration
