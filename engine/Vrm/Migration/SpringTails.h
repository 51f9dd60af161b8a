#pragma once

#include "Vrm/Migration/Steps.h"

#include <glm/glm.hpp>

#include <optional>
#include <vector>

namespace engine::vrm::migration {

/// The nodes that end the migrated springs. 1.0 turns each joint of a spring toward the next and never the last, while
/// 0.x swings every bone of a chain: toward its first child, and a leaf toward a point 7 cm beyond it, along the line
/// from its parent. So each chain ends in a new node where its last bone aimed, numbered on from the file's nodes.
class SpringTails {
public:
    explicit SpringTails(const gltf::Document& doc);

    /// The index of a new child of `bone`: at `child`, a child of its own that another spring already moves, or 7 cm
    /// beyond a leaf for -1.
    int Add(int bone, int child);

    /// Every node added so far, in index order.
    const std::vector<AddedNode>& Nodes() const { return _nodes; }

private:
    glm::vec3 BeyondLeaf(int leaf);
    const glm::dmat4& WorldOf(int node);

    const gltf::Document& _doc;
    std::vector<std::optional<glm::dmat4>> _world;
    std::vector<AddedNode> _nodes;
};

} // namespace engine::vrm::migration
