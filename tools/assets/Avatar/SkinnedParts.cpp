/*
 * Merges many small shapes into one skinned mesh with a primitive per material. Add places each
 * vertex at rest, binds it to bones through a weighting and records how far every morph target
 * moves it; Build then copies out what has gathered. Rigid and Chain make the weightings, with
 * bone names resolved to joint indices once, when they are called.
 */
#include "Avatar/SkinnedParts.h"

#include <algorithm>

namespace quamel::assets::avatar {

float HeadSurfaceZ(float x, float y)
{
    const glm::vec2 across((x - HeadCentre.x) / HeadRadii.x, (y - HeadCentre.y) / HeadRadii.y);
    // At x = 0.095 and the centre's height, across is 0.5 and z is 0.18 * sqrt(0.75), about 0.156.
    // Outside the head's outline the clamp keeps the root real and gives the centre's z.
    return HeadCentre.z + HeadRadii.z * glm::sqrt(glm::max(0.0F, 1 - glm::dot(across, across)));
}

SkinnedParts::SkinnedParts(std::string name, std::vector<std::string> targets)
    : _name(std::move(name))
    , _targets(std::move(targets))
{
}

void SkinnedParts::Add(const glb::Mesh& shape, const Weighting& weighting, const Shaping& shaping)
{
    for (const auto& source : shape.Primitives) {
        glb::Primitive& into = _primitives[source.Material];
        into.Material = source.Material;
        into.Targets.resize(_targets.size());
        // Indices of a shape count from its own first vertex: with 100 vertices already gathered,
        // index 3 becomes 103.
        const auto first = static_cast<std::uint32_t>(into.Positions.size());
        for (std::size_t v = 0; v < source.Positions.size(); ++v) {
            const glm::vec3 built = source.Positions[v];
            const glm::vec3 rest = shaping ? shaping(-1, built) : built;
            into.Positions.push_back(rest);
            into.Normals.push_back(source.Normals.empty() ? glm::vec3(0, 1, 0) : source.Normals[v]);
            into.Uvs.push_back(source.Uvs.empty() ? glm::vec2(0) : source.Uvs[v]);
            // Weights depend on the resting place, not on where the shape was built about the
            // origin.
            const Skinning skinning = weighting(rest);
            into.Joints.push_back(skinning.Joints);
            into.Weights.push_back(skinning.Weights);
            // Targets hold offsets from rest. An unshaped vertex still gets a zero for each, so
            // that every target stays as long as the positions.
            for (std::size_t t = 0; t < _targets.size(); ++t)
                into.Targets[t].Positions.push_back(shaping ? shaping(static_cast<int>(t), built) - rest
                                                            : glm::vec3(0));
        }
        for (std::uint32_t index : source.Indices)
            into.Indices.push_back(first + index);
    }
}

SkinnedParts::Weighting SkinnedParts::Rigid(const std::string& bone) const
{
    const auto joint = static_cast<std::uint16_t>(BoneIndex(bone));
    return [joint](glm::vec3) { return Skinning{{joint, 0, 0, 0}, {1, 0, 0, 0}}; };
}

SkinnedParts::Weighting SkinnedParts::Chain(const std::vector<std::string>& bones, float blend) const
{
    const auto skeleton = Skeleton();
    std::vector<std::uint16_t> joints;
    std::vector<glm::vec3> points;
    for (const auto& name : bones) {
        joints.push_back(static_cast<std::uint16_t>(BoneIndex(name)));
        points.push_back(skeleton[joints.back()].Position);
    }
    // The chain needs at least two bones, its first and last at different places, or there is no
    // axis to measure along.
    const glm::vec3 axis = glm::normalize(points.back() - points.front());
    std::vector<float> stops;
    for (const glm::vec3& point : points)
        stops.push_back(glm::dot(point - points.front(), axis));
    return [=](glm::vec3 position) {
        const float t = glm::dot(position - points.front(), axis);
        std::size_t owner = 0;
        while (owner + 1 < stops.size() && stops[owner + 1] <= t)
            ++owner;
        // The joint nearest the vertex shares it with the bone on its other side.
        std::size_t joint = owner;
        // With stops 0, 0.1 and 0.2 and a blend of 0.02, t = 0.09 picks joint 1 and gives it about
        // 0.16, leaving 0.84 on bone 0; t = 0.15 lies wholly on bone 1.
        if (owner + 1 < stops.size() && t > stops[owner + 1] - blend)
            joint = owner + 1;
        else if (owner == 0 || t >= stops[owner] + blend)
            return Skinning{{joints[owner], 0, 0, 0}, {1, 0, 0, 0}};
        const float after = glm::smoothstep(stops[joint] - blend, stops[joint] + blend, t);
        return Skinning{{joints[joint - 1], joints[joint], 0, 0}, {1 - after, after, 0, 0}};
    };
}

glb::Mesh SkinnedParts::Build() const
{
    glb::Mesh mesh;
    mesh.Name = _name;
    mesh.TargetNames = _targets;
    for (const auto& [material, primitive] : _primitives)
        mesh.Primitives.push_back(primitive);
    return mesh;
}

} // namespace quamel::assets::avatar
