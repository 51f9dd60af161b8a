#include "Vrm/Migration/SpringTails.h"
#include "Vrm/Migration/Steps.h"

#include <set>
#include <vector>

namespace engine::vrm::migration {

namespace {

/// 0.x's spring settings, which 1.0 keeps on every joint.
struct JointSettings {
    float HitRadius = 0;
    float Stiffness = 1;
    float GravityPower = 0;
    glm::vec3 GravityDir{0, -1, 0};
    float DragForce = 0.4F;
};

JointSettings SettingsOf(const Json& group)
{
    JointSettings settings;
    settings.HitRadius = NumberAt(group, "hitRadius", settings.HitRadius);
    // 0.x spells it so.
    settings.Stiffness = NumberAt(group, "stiffiness", settings.Stiffness);
    settings.GravityPower = NumberAt(group, "gravityPower", settings.GravityPower);
    settings.GravityDir = FromAuthoringSpace(VectorAt(group, "gravityDir", settings.GravityDir));
    settings.DragForce = NumberAt(group, "dragForce", settings.DragForce);
    return settings;
}

Json JointOf(int node, const JointSettings& settings)
{
    return Json{{"node", node},
                {"hitRadius", settings.HitRadius},
                {"stiffness", settings.Stiffness},
                {"gravityPower", settings.GravityPower},
                {"gravityDir", ToArray(settings.GravityDir)},
                {"dragForce", settings.DragForce}};
}

/// Collects the 0.x collider groups as 1.0 colliders and groups; the group indices stay as they were.
struct Colliders {
    Json Shapes = Json::array();
    Json Groups = Json::array();
};

Colliders MigrateColliders(const Source& source)
{
    Colliders out;
    for (const Json& group : ObjectsAt(ObjectAt(source.Vrm0, "secondaryAnimation"), "colliderGroups")) {
        const int node = IndexAt(group, "node", source.Doc.Nodes.size(), "node");
        Json members = Json::array();
        for (const Json& collider : ObjectsAt(group, "colliders")) {
            if (node < 0)
                break;
            const glm::vec3 offset = FromAuthoringSpace(VectorAt(collider, "offset", {}));
            const Json sphere{{"offset", ToArray(offset)}, {"radius", NumberAt(collider, "radius", 0)}};
            members.push_back(out.Shapes.size());
            out.Shapes.push_back(Json{{"node", node}, {"shape", {{"sphere", sphere}}}});
        }
        out.Groups.push_back(Json{{"colliders", members}});
    }
    return out;
}

/// What one 0.x bone group turns into: a spring along each chain below each of its roots.
class ChainWalker {
public:
    ChainWalker(const Source& source, const Json& group, std::set<int>& used, SpringTails& tails)
        : _source(source)
        , _group(group)
        , _settings(SettingsOf(group))
        , _used(used)
        , _tails(tails)
    {
    }

    /// Every node under a root moves in 0.x, so the first child continues a chain and each further child starts one.
    /// A chain stops at a leaf or at a node another spring moves, and ends in a new tail so that its last bone turns
    /// too. Branches wait on a list of their own, since a stranger's tree may be deeper than the stack.
    void Walk(int root, Json& springs)
    {
        std::vector<int> starts{root};
        while (!starts.empty()) {
            const int start = starts.back();
            starts.pop_back();
            Json joints = Json::array();
            int last = -1;
            int next = start;
            while (next >= 0 && _used.insert(next).second) {
                joints.push_back(JointOf(next, _settings));
                last = next;
                const auto& children = _source.Doc.Nodes[static_cast<std::size_t>(next)].Children;
                if (children.size() > 1)
                    starts.insert(starts.end(), children.rbegin(), children.rend() - 1);
                next = children.empty() ? -1 : children.front();
            }
            if (last < 0)
                continue;
            joints.push_back(JointOf(_tails.Add(last, next), _settings));
            springs.push_back(SpringOf(std::move(joints)));
        }
    }

private:
    Json SpringOf(Json joints) const
    {
        Json spring{{"name", TextAt(_group, "comment")}, {"joints", std::move(joints)}};
        const std::size_t groups = ArrayAt(ObjectAt(_source.Vrm0, "secondaryAnimation"), "colliderGroups").size();
        Json colliderGroups = Json::array();
        for (const Json& index : ArrayAt(_group, "colliderGroups"))
            if (const int checked = IndexAt(Json{{"group", index}}, "group", groups, "collider group"); checked >= 0)
                colliderGroups.push_back(checked);
        spring["colliderGroups"] = colliderGroups;
        if (const int center = IndexAt(_group, "center", _source.Doc.Nodes.size(), "node"); center >= 0)
            spring["center"] = center;
        return spring;
    }

    const Source& _source;
    const Json& _group;
    JointSettings _settings;
    std::set<int>& _used;
    SpringTails& _tails;
};

} // namespace

MigratedSprings MigrateSprings(const Source& source)
{
    const Json& secondary = ObjectAt(source.Vrm0, "secondaryAnimation");
    Colliders colliders = MigrateColliders(source);
    Json springs = Json::array();
    // A node is a joint of one spring only, however many groups name it.
    std::set<int> used;
    SpringTails tails(source.Doc);
    for (const Json& group : ObjectsAt(secondary, "boneGroups")) {
        ChainWalker walker(source, group, used, tails);
        for (const Json& bone : ArrayAt(group, "bones"))
            walker.Walk(IndexAt(Json{{"bone", bone}}, "bone", source.Doc.Nodes.size(), "node"), springs);
    }
    if (springs.empty() && colliders.Shapes.empty())
        return {};
    return {Json{{"specVersion", "1.0"},
                 {"colliders", std::move(colliders.Shapes)},
                 {"colliderGroups", std::move(colliders.Groups)},
                 {"springs", std::move(springs)}},
            tails.Nodes()};
}

} // namespace engine::vrm::migration
