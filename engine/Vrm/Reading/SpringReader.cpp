/*
 * Reads the spring bone extension in three passes, colliders, then groups, then springs, because
 * groups name colliders and springs name groups by index. Each entry is read on its own: a failure
 * leaves out just that entry, and a map from file index to kept index lets later passes follow the
 * shift. A reference to a collider or group left out is dropped, while its owner stays. A failure
 * outside a single entry empties all three lists, so the avatar does not keep half of its springs.
 */
#include "Vrm/Reading/VrmJson.h"

#include <glm/gtx/norm.hpp>

namespace engine::vrm::reading {

namespace {

/// The file's index of each kept entry, -1 for one left out, so that what refers to it by index can follow.
using Kept = std::vector<int>;

SpringCollider ReadCollider(const Record& record, std::size_t nodes)
{
    SpringCollider collider;
    collider.Node = RequiredIndex(record, "node", nodes, "node");
    const Json* shape = record.Object("shape");
    if (!shape)
        gltf::Fail(record.Where(), "has no shape");
    const Record shapes(*shape, record.Where() + " shape");
    const Json* sphere = shapes.Object("sphere");
    const Json* capsule = shapes.Object("capsule");
    if (!sphere && !capsule)
        gltf::Fail(record.Where(), "is neither a sphere nor a capsule");
    // A shape that has both is read as a sphere, and its capsule is ignored.
    const Record form(sphere ? *sphere : *capsule, record.Where() + (sphere ? " sphere" : " capsule"));
    collider.Type = sphere ? SpringCollider::Shape::Sphere : SpringCollider::Shape::Capsule;
    collider.Offset = EngineAxes(gltf::VectorOf<3>(form, "offset", glm::vec3(0)));
    collider.Radius = std::max(form.Float("radius", 0), 0.0F);
    // A sphere's tail is its offset, which makes it a capsule of no length.
    collider.Tail = capsule && !sphere ? EngineAxes(gltf::VectorOf<3>(form, "tail", glm::vec3(0))) : collider.Offset;
    return collider;
}

/// Keeps the indices that name a kept entry, renumbered; drops the others with a warning.
std::vector<int> Renumbered(const std::vector<int>& indices, const Kept& kept, std::string_view owner,
                            std::string_view what)
{
    std::vector<int> out;
    for (const int index : indices) {
        // A negative index turns huge in the cast and fails the size test. With kept as {0, -1,
        // 1}, the indices 2, 1, 0 become 1, 0, with a warning for the 1.
        if (static_cast<std::size_t>(index) < kept.size() && kept[static_cast<std::size_t>(index)] >= 0) {
            out.push_back(kept[static_cast<std::size_t>(index)]);
            continue;
        }
        Log::Warning("[Vrm] {} names {} {}, which is missing or left out; it goes without it", owner, what, index);
    }
    return out;
}

SpringColliderGroup ReadGroup(const Record& record, const Kept& colliders)
{
    SpringColliderGroup group;
    group.Name = record.String("name");
    // This may come out empty; the group is kept all the same, and springs can still name it.
    group.Colliders = Renumbered(record.Ints("colliders"), colliders, record.Where(), "collider");
    return group;
}

SpringJoint ReadJoint(const Record& record, std::size_t nodes)
{
    SpringJoint joint;
    joint.Node = RequiredIndex(record, "node", nodes, "node");
    // An absent setting keeps the value a new SpringJoint starts with; a negative one becomes 0.
    joint.HitRadius = std::max(record.Float("hitRadius", joint.HitRadius), 0.0F);
    joint.Stiffness = std::max(record.Float("stiffness", joint.Stiffness), 0.0F);
    joint.GravityPower = std::max(record.Float("gravityPower", joint.GravityPower), 0.0F);
    const glm::vec3 gravity = gltf::VectorOf<3>(record, "gravityDir", glm::vec3(0, -1, 0));
    // A direction of no length pulls nowhere; the format's default stands in for it.
    if (glm::length2(gravity) > 1e-12F)
        joint.GravityDir = EngineAxes(glm::normalize(gravity));
    joint.DragForce = std::clamp(record.Float("dragForce", joint.DragForce), 0.0F, 1.0F);
    return joint;
}

// Each joint must lie somewhere below the one before, not necessarily as its direct child: with
// nodes A over B over C, the joints A, C pass and C, A fail. The walk starts at the parent, so the
// same node twice in a row fails too. The joints' nodes must be range-checked before this, as
// ReadJoint does.
void CheckChain(const std::vector<SpringJoint>& joints, const gltf::Document& gltf, const std::string& where)
{
    if (joints.empty())
        gltf::Fail(where, "has no joints");
    for (std::size_t i = 1; i < joints.size(); ++i) {
        bool below = false;
        for (int at = gltf.Nodes[static_cast<std::size_t>(joints[i].Node)].Parent; at >= 0 && !below;
             at = gltf.Nodes[static_cast<std::size_t>(at)].Parent)
            below = at == joints[i - 1].Node;
        if (!below)
            gltf::Fail(where, fmt::format("joint {} (node {}) is not below joint {} (node {})", i, joints[i].Node,
                                          i - 1, joints[i - 1].Node));
    }
}

Spring ReadSpring(const Record& record, const gltf::Document& gltf, const Kept& groups)
{
    Spring spring;
    spring.Name = record.String("name");
    const Json& joints = BoundedArray(record, "joints", MaxJointsPerSpring);
    for (std::size_t i = 0; i < joints.size(); ++i)
        spring.Joints.push_back(
            ReadJoint(Record(joints[i], fmt::format("{} joint {}", record.Where(), i)), gltf.Nodes.size()));
    CheckChain(spring.Joints, gltf, record.Where());
    // Absent gives -1, for no center; an index out of range fails the whole spring.
    spring.Center = IndexIn(record, "center", gltf.Nodes.size(), "node");
    spring.ColliderGroups = Renumbered(record.Ints("colliderGroups"), groups, record.Where(), "collider group");
    return spring;
}

/// Reads each entry of the array on its own: one that cannot be used is left out with a warning.
template <class T, class Read>
Kept ReadEach(const Record& root, const char* key, std::size_t limit, std::string_view singular, std::vector<T>& out,
              Read read)
{
    const Json& array = root.Array(key);
    Kept kept;
    for (std::size_t i = 0; i < array.size(); ++i) {
        // Pushed before the read, so that the map has a place for this entry even when the read
        // throws. Three entries of which the second fails give {0, -1, 1}.
        kept.push_back(-1);
        // The limit counts file entries, also those left out. Indices past the break have no place
        // in the map, and Renumbered takes them as missing.
        if (i >= limit) {
            Log::Warning("[Vrm] the spring bones hold more than {} {}s; the rest are left out", limit, singular);
            break;
        }
        try {
            out.push_back(read(Record(array[i], fmt::format("spring bone {} {}", singular, i))));
            kept.back() = static_cast<int>(out.size()) - 1;
        } catch (const gltf::ImportError& error) {
            Log::Warning("[Vrm] {}; it is left out", error.what());
        }
    }
    return kept;
}

void Read(const Json& springBone, const gltf::Document& gltf, VrmDocument& out)
{
    const Record root(springBone, "VRMC_springBone");
    const Kept colliders = ReadEach(root, "colliders", MaxColliders, "collider", out.SpringColliders,
                                    [&](const Record& r) { return ReadCollider(r, gltf.Nodes.size()); });
    const Kept groups = ReadEach(root, "colliderGroups", MaxColliderGroups, "collider group", out.SpringColliderGroups,
                                 [&](const Record& r) { return ReadGroup(r, colliders); });
    // The map is not needed here: nothing refers to a spring by index.
    ReadEach(root, "springs", MaxSprings, "spring", out.Springs,
             [&](const Record& r) { return ReadSpring(r, gltf, groups); });
}

} // namespace

void ReadSprings(const Json* springBone, const gltf::Document& gltf, VrmDocument& out)
{
    if (!springBone)
        return;
    try {
        Read(*springBone, gltf, out);
    } catch (const gltf::ImportError& error) {
        Log::Warning("[Vrm] {}; the avatar goes without spring bones", error.what());
        // Entries read before the failure are already in these lists.
        out.SpringColliders.clear();
        out.SpringColliderGroups.clear();
        out.Springs.clear();
    }
}

} // namespace engine::vrm::reading
