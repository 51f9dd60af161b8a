#include "Vrm/Migration/SpringTails.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>

namespace engine::vrm::migration {

namespace {

constexpr double LeafTailMetres = 0.07;
/// Closer than this, a leaf sits on its parent and the line between them points nowhere in particular.
constexpr double SamePlaceMetres = 1e-5;
/// Where a leaf's tail goes when its own space cannot say where 7 cm beyond it is, as under a zero scale.
constexpr glm::vec3 FallbackTail{0, LeafTailMetres, 0};

glm::dmat4 LocalMatrix(const gltf::Node& node)
{
    if (node.Matrix)
        return glm::dmat4(*node.Matrix);
    return glm::translate(glm::dmat4(1), glm::dvec3(node.Translation)) * glm::mat4_cast(glm::dquat(node.Rotation))
           * glm::scale(glm::dmat4(1), glm::dvec3(node.Scale));
}

bool IsFinite(const glm::dvec3& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

/// Written back as floats, which the reader takes only when finite.
bool FitsAFloat(const glm::dvec3& value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    return IsFinite(value) && std::abs(value.x) <= largest && std::abs(value.y) <= largest
           && std::abs(value.z) <= largest;
}

} // namespace

SpringTails::SpringTails(const gltf::Document& doc)
    : _doc(doc)
    , _world(doc.Nodes.size())
{
}

int SpringTails::Add(int bone, int child)
{
    const gltf::Node& node = _doc.Nodes[static_cast<std::size_t>(bone)];
    const glm::vec3 at = child < 0 ? BeyondLeaf(bone) : _doc.Nodes[static_cast<std::size_t>(child)].Translation;
    _nodes.push_back(AddedNode{bone, node.Name + "_end", at});
    return static_cast<int>(_doc.Nodes.size() + _nodes.size() - 1);
}

glm::vec3 SpringTails::BeyondLeaf(int leaf)
{
    const glm::dmat4& world = WorldOf(leaf);
    const int parent = _doc.Nodes[static_cast<std::size_t>(leaf)].Parent;
    // A top node hangs from the avatar's root, which stands at the origin.
    const glm::dvec3 from = parent < 0 ? glm::dvec3(0) : glm::dvec3(WorldOf(parent)[3]);
    glm::dvec3 direction = glm::dvec3(world[3]) - from;
    if (const double length = glm::length(direction); !std::isfinite(length) || length <= SamePlaceMetres)
        direction = glm::dvec3(world[1]);
    const glm::dmat3 linear(world);
    if (!(std::abs(glm::determinant(linear)) > 0))
        return FallbackTail;
    const glm::dvec3 local = glm::inverse(linear) * (LeafTailMetres * glm::normalize(direction));
    return FitsAFloat(local) ? glm::vec3(local) : FallbackTail;
}

const glm::dmat4& SpringTails::WorldOf(int node)
{
    // Filled from the highest ancestor not yet known downwards; the checked document is a forest, so the walk up
    // ends, and a stranger's chain may be deeper than the stack.
    std::vector<int> unknown;
    for (int at = node; at >= 0 && !_world[static_cast<std::size_t>(at)];
         at = _doc.Nodes[static_cast<std::size_t>(at)].Parent)
        unknown.push_back(at);
    for (auto at = unknown.rbegin(); at != unknown.rend(); ++at) {
        const gltf::Node& current = _doc.Nodes[static_cast<std::size_t>(*at)];
        const glm::dmat4 above = current.Parent < 0 ? glm::dmat4(1) : *_world[static_cast<std::size_t>(current.Parent)];
        _world[static_cast<std::size_t>(*at)] = above * LocalMatrix(current);
    }
    return *_world[static_cast<std::size_t>(node)];
}

void AddNodes(Json& gltf, const std::vector<AddedNode>& nodes)
{
    if (nodes.empty())
        return;
    Json& list = gltf["nodes"];
    for (const AddedNode& node : nodes) {
        const std::size_t index = list.size();
        list.push_back(Json{{"name", node.Name}, {"translation", ToArray(node.Translation)}});
        list.at(static_cast<std::size_t>(node.Parent))["children"].push_back(index);
    }
}

} // namespace engine::vrm::migration
