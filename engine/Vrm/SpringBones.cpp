/*
 * Builds a spring simulation over the avatar's nodes and advances it in fixed steps, so that the
 * step length does not depend on the frame rate. The constructor runs the builder once: colliders
 * first, then each spring, which looks its colliders up, then Finish, which needs every chain and
 * joint in place. Each update then tracks the nodes' poses, carries the chains along if the root
 * jumped, takes the steps that fit the time and writes the result. The simulation holds plain
 * pointers to transforms, so updates and resets first ask whether the nodes are still alive.
 */
#include "Vrm/SpringBones.h"

#include "Core/Log.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Vrm/SpringSimulation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace engine::vrm {

namespace {

/// The simulation's fixed step, and how many of them one frame may take: a longer frame (a hitch, a load) lets
/// the rest of its time go rather than stall the next frames catching up.
constexpr float StepSeconds = 1.0F / 90.0F;
// Ten steps are about 0.11 s; a frame of 0.5 s would need 45 and loses the other 35.
constexpr int MaxStepsPerFrame = 10;
constexpr float StepSlack = 1e-5F;
/// Further than anyone walks or runs in one frame: the avatar was put somewhere else.
constexpr float TeleportMetres = 1.0F;

// The finite test comes first because std::max(NaN, 0) would hand the NaN on.
float NonNegative(float value)
{
    return std::isfinite(value) ? std::max(value, 0.0F) : 0.0F;
}

glm::vec3 FiniteOr(glm::vec3 value, glm::vec3 fallback)
{
    return Rotation::IsFinite(value) ? value : fallback;
}

// Unit length, or straight down for a vector that is too short or whose length is not finite. (0,
// -2, 0) becomes (0, -1, 0).
glm::vec3 Direction(glm::vec3 value)
{
    const float length = glm::length(value);
    return std::isfinite(length) && length > 1e-6F ? value / length : glm::vec3(0, -1, 0);
}

/// Turns the description's springs and colliders into a simulation over the imported nodes.
class SpringBuilder {
public:
    SpringBuilder(SpringSimulation& sim, std::span<const Ref<engine::Object>> nodes, engine::Transform& root)
        : _sim(sim)
        , _nodes(nodes)
        , _root(root)
    {
        // The root goes in before anything else, so a later walk up from a node below it ends
        // here, and the nodes above the root are not tracked through it.
        _sim.Root = Track(&root);
    }

    void AddColliders(const VrmDocument& vrm)
    {
        for (const SpringCollider& source : vrm.SpringColliders) {
            engine::Transform* node = NodeAt(source.Node);
            // One entry per collider of the document, -1 where its node is gone, so that the
            // groups' indices still fit. The size is taken before the push below, so it is the
            // place the collider will get.
            _colliderIndex.push_back(node ? static_cast<int>(_sim.Colliders.size()) : -1);
            if (!node)
                continue;
            _sim.Colliders.push_back({Track(node), source.Type == SpringCollider::Shape::Capsule,
                                      FiniteOr(source.Offset, glm::vec3(0)), FiniteOr(source.Tail, glm::vec3(0)),
                                      NonNegative(source.Radius)});
        }
        _sim.Placed.resize(_sim.Colliders.size());
    }

    void AddSpring(const VrmDocument& vrm, const Spring& spring)
    {
        const std::string label =
            spring.Name.empty() ? fmt::format("{}", _springsSeen) : fmt::format("'{}'", spring.Name);
        ++_springsSeen;
        const std::vector<engine::Transform*> chain = UsableJoints(spring, label);
        // The last joint only serves as the tail of the one before: four usable joints give three
        // that swing, and one gives none.
        if (chain.size() < 2) {
            Log::Warning("[Vrm] spring {} has no joint with a tail to swing; left out", label);
            return;
        }
        SpringSimulation::Chain built;
        built.FirstJoint = static_cast<std::uint32_t>(_sim.Joints.size());
        built.JointCount = static_cast<std::uint32_t>(chain.size() - 1);
        // UsableJoints returns a leading part of the spring's joints, so chain[j] and
        // spring.Joints[j] are the same joint.
        for (std::size_t j = 0; j + 1 < chain.size(); ++j)
            AddJoint(*chain[j], *chain[j + 1], spring.Joints[j]);
        if (engine::Transform* center = NodeAt(spring.Center))
            built.Center = Track(center);
        AddChainColliders(vrm, spring, built);
        // Pushed after its joints: AddJoint notes the number of chains so far as the index of this
        // one, which holds only until the push.
        _sim.Chains.push_back(built);
        // Tails count here, although this spring adds no simulated joint for its tail.
        _jointCount += static_cast<int>(chain.size());
    }

    /// Hangs each chain from its parent, which may be a joint of another chain; those come first.
    void Finish()
    {
        std::vector<int> depth(_sim.Chains.size(), 0);
        for (std::size_t c = 0; c < _sim.Chains.size(); ++c) {
            SpringSimulation::Chain& chain = _sim.Chains[c];
            // Not null: UsableJoints takes a first joint only when it has a parent.
            engine::Transform* parent = _sim.Joints[chain.FirstJoint].Node->Parent();
            const auto joint = _jointIndex.find(parent);
            if (joint != _jointIndex.end())
                chain.ParentJoint = joint->second;
            else
                chain.ParentNode = Track(parent);
        }
        for (std::size_t c = 0; c < _sim.Chains.size(); ++c)
            depth[c] = DepthOf(c);
        std::vector<std::size_t> order(_sim.Chains.size());
        for (std::size_t c = 0; c < order.size(); ++c)
            order[c] = c;
        // Chains of equal depth keep the order they were added in. Depths {1, 0, 0} give the order
        // 1, 2, 0.
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return depth[a] != depth[b] ? depth[a] < depth[b] : a < b; });
        std::vector<SpringSimulation::Chain> sorted;
        sorted.reserve(order.size());
        for (const std::size_t c : order)
            sorted.push_back(_sim.Chains[c]);
        // Joints stay where they are, so FirstJoint and ParentJoint still hold, but _jointChain
        // now names old places and DepthOf must not be called again.
        _sim.Chains = std::move(sorted);
        for (const SpringSimulation::TrackedNode& tracked : _sim.Tracked)
            _sim.Touched.emplace_back(&tracked.Node->Owner());
        for (const SpringSimulation::Joint& joint : _sim.Joints)
            _sim.Touched.emplace_back(&joint.Node->Owner());
    }

    int JointCount() const { return _jointCount; }

private:
    engine::Transform* NodeAt(int index) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= _nodes.size())
            return nullptr;
        engine::Object* object = _nodes[static_cast<std::size_t>(index)].Get();
        return object ? &object->Transform : nullptr;
    }

    /// The spring's joints up to the first that is missing, is not the child of the one before, or already swings
    /// in another spring.
    std::vector<engine::Transform*> UsableJoints(const Spring& spring, const std::string& label) const
    {
        std::vector<engine::Transform*> chain;
        for (const SpringJoint& joint : spring.Joints) {
            engine::Transform* node = NodeAt(joint.Node);
            // Stricter than the file reader, which lets other nodes lie between two joints: here
            // the joint before must be the direct parent.
            const bool linked = node && (chain.empty() ? node->Parent() != nullptr : node->Parent() == chain.back());
            // A tail is not entered in _jointIndex, so another spring may begin at the node where
            // an earlier one ends.
            const bool taken = node && _jointIndex.contains(node);
            if (!linked || taken) {
                Log::Warning("[Vrm] spring {} stops at joint {}: {}", label, chain.size(),
                             taken ? "it already swings in another spring" : "it does not hang from the one before");
                break;
            }
            chain.push_back(node);
        }
        return chain;
    }

    void AddJoint(engine::Transform& node, const engine::Transform& tail, const SpringJoint& settings)
    {
        SpringSimulation::Joint joint;
        joint.Node = &node;
        joint.LocalPosition = node.LocalPosition();
        joint.LocalScale = node.LocalScale();
        joint.RestRotation = node.LocalRotation();
        joint.TailLocal = tail.LocalPosition();
        const float length = glm::length(joint.TailLocal);
        joint.Fixed = !(length > 1e-6F);
        joint.BoneAxis = joint.Fixed ? glm::vec3(0, 1, 0) : joint.TailLocal / length;
        joint.Stiffness = NonNegative(settings.Stiffness);
        joint.Drag = std::clamp(NonNegative(settings.DragForce), 0.0F, 1.0F);
        joint.GravityPower = NonNegative(settings.GravityPower);
        joint.GravityDirection = Direction(settings.GravityDir);
        joint.HitRadius = NonNegative(settings.HitRadius);
        joint.Rotation = joint.RestRotation;
        _jointIndex.emplace(&node, static_cast<int>(_sim.Joints.size()));
        _jointChain.push_back(_sim.Chains.size());
        _sim.Joints.push_back(joint);
    }

    void AddChainColliders(const VrmDocument& vrm, const Spring& spring, SpringSimulation::Chain& chain)
    {
        chain.FirstCollider = static_cast<std::uint32_t>(_sim.ChainColliders.size());
        for (const int group : spring.ColliderGroups) {
            if (group < 0 || static_cast<std::size_t>(group) >= vrm.SpringColliderGroups.size())
                continue;
            for (const int source : vrm.SpringColliderGroups[static_cast<std::size_t>(group)].Colliders) {
                if (source < 0 || static_cast<std::size_t>(source) >= _colliderIndex.size())
                    continue;
                const int collider = _colliderIndex[static_cast<std::size_t>(source)];
                // Taken anew each time, since a push may move the vector's storage. The search
                // covers this chain's part only: groups {1, 2} and {2, 3} give 1, 2, 3, and
                // another chain may list the same colliders again.
                const auto begin = _sim.ChainColliders.begin() + chain.FirstCollider;
                if (collider >= 0 && std::find(begin, _sim.ChainColliders.end(), collider) == _sim.ChainColliders.end())
                    _sim.ChainColliders.push_back(static_cast<std::uint32_t>(collider));
            }
        }
        chain.ColliderCount = static_cast<std::uint32_t>(_sim.ChainColliders.size()) - chain.FirstCollider;
    }

    /// Tracks the node and every node between it and the avatar root (or the top of the scene), parents first.
    int Track(engine::Transform* node)
    {
        std::vector<engine::Transform*> missing;
        for (engine::Transform* walk = node; walk && !_trackedIndex.contains(walk); walk = walk->Parent()) {
            missing.push_back(walk);
            if (walk == &_root)
                break;
        }
        // Backwards, from the top down, so that a parent has its index before its child looks it
        // up. For C under B under a known root, missing is {C, B}, and B is added first.
        for (auto added = missing.rbegin(); added != missing.rend(); ++added) {
            // The root counts as a top node even when the scene has something above it.
            engine::Transform* parent = *added == &_root ? nullptr : (*added)->Parent();
            const auto known = parent ? _trackedIndex.find(parent) : _trackedIndex.end();
            const int parentIndex = known != _trackedIndex.end() ? known->second : -1;
            _trackedIndex.emplace(*added, static_cast<int>(_sim.Tracked.size()));
            _sim.Tracked.push_back({*added, parentIndex, {}, {}});
        }
        return _trackedIndex.at(node);
    }

    int DepthOf(std::size_t chain) const
    {
        int depth = 0;
        // The bound on the depth ends the walk even if chains should hang from each other in a
        // ring.
        for (int parent = _sim.Chains[chain].ParentJoint; parent >= 0 && depth <= static_cast<int>(_sim.Chains.size());
             parent = _sim.Chains[_jointChain[static_cast<std::size_t>(parent)]].ParentJoint)
            ++depth;
        return depth;
    }

    SpringSimulation& _sim;
    std::span<const Ref<engine::Object>> _nodes;
    engine::Transform& _root;
    std::unordered_map<const engine::Transform*, int> _trackedIndex;
    std::unordered_map<const engine::Transform*, int> _jointIndex;
    std::vector<std::size_t> _jointChain;
    std::vector<int> _colliderIndex;
    int _jointCount = 0;
    /// Springs without a name are told apart by their place in the file.
    std::size_t _springsSeen = 0;
};

} // namespace

struct SpringBones::Impl {
    SpringSimulation Sim;
    int JointCount = 0;
    /// Time of this frame not yet stepped, carried into the next.
    float Carried = 0;
    /// The first update carries the chains to wherever the avatar was put after it was built.
    bool Placed = false;
    // Once set it stays set; neither Update nor Reset clears it.
    bool Stopped = false;

    bool Teleported() const
    {
        const SpringSimulation::TrackedNode& root = Sim.Tracked[static_cast<std::size_t>(Sim.Root)];
        return glm::length(root.Now.Position - root.Before.Position) > TeleportMetres;
    }

    bool RootIsFinite() const
    {
        const SpringPose& root = Sim.Tracked[static_cast<std::size_t>(Sim.Root)].Now;
        return Rotation::IsFinite(root.Position) && Rotation::IsFinite(root.Rotation) && Rotation::IsFinite(root.Scale);
    }

    void Run(float deltaSeconds)
    {
        Sim.TrackFrame();
        if (!RootIsFinite()) {
            // The frame is dropped: the tracked nodes take their earlier poses back, no step runs,
            // and the frame's time is not added.
            for (SpringSimulation::TrackedNode& tracked : Sim.Tracked)
                tracked.Now = tracked.Before;
            return;
        }
        if (!Placed || Teleported()) {
            Sim.CarryWithRoot();
            Placed = true;
        }
        // Time left from earlier frames, needed below to place the first step within this one.
        const float before = Carried;
        Carried += deltaSeconds;
        // A frame that is a whole number of steps long takes all of them, even when rounding left it a hair short.
        int steps = static_cast<int>((Carried + StepSlack) / StepSeconds);
        const bool capped = steps > MaxStepsPerFrame;
        if (capped) {
            steps = MaxStepsPerFrame;
            Carried = 0;
        } else {
            // At 60 frames a second the first frame takes one step and carries 1/180 s, the second
            // takes two and carries about nothing. The slack can count a step that is not quite
            // full, which without the max would leave a negative rest.
            Carried = std::max(Carried - static_cast<float>(steps) * StepSeconds, 0.0F);
        }
        for (int s = 0; s < steps; ++s) {
            // Where in the frame this step falls, so that it sees the avatar as it was at that moment.
            const float at = capped ? static_cast<float>(s + 1) / static_cast<float>(steps)
                                    : (StepSeconds - before + static_cast<float>(s) * StepSeconds) / deltaSeconds;
            // With 1/180 s carried into a frame of 1/60 s, the two steps fall at 1/3 and 1. The
            // slack can push the last one a hair past 1, hence the clamp.
            Sim.Step(StepSeconds, std::clamp(at, 0.0F, 1.0F));
        }
        if (steps > 0)
            Sim.Write();
    }
};

SpringBones::SpringBones(const VrmDocument& vrm, std::span<const Ref<engine::Object>> nodes, engine::Transform& root)
    : _impl(std::make_unique<Impl>())
{
    SpringBuilder builder(_impl->Sim, nodes, root);
    builder.AddColliders(vrm);
    // The order matters: of two springs that share a swinging joint, the earlier one gets it.
    for (const Spring& spring : vrm.Springs)
        builder.AddSpring(vrm, spring);
    builder.Finish();
    _impl->JointCount = builder.JointCount();
    _impl->Sim.TrackFrame();
    _impl->Sim.CarryWithRoot();
    _impl->Sim.Rest();
}

SpringBones::~SpringBones() = default;

void SpringBones::Update(float deltaSeconds)
{
    // Zero must not pass, since Run divides by the frame's length.
    if (!std::isfinite(deltaSeconds) || deltaSeconds <= 0 || _impl->Stopped || _impl->Sim.Joints.empty())
        return;
    if (!_impl->Sim.AllAlive()) {
        Log::Warning("[Vrm] a node of the avatar's springs was destroyed; its springs stop");
        _impl->Stopped = true;
        return;
    }
    _impl->Run(deltaSeconds);
}

void SpringBones::Reset()
{
    if (_impl->Stopped || !_impl->Sim.AllAlive())
        return;
    _impl->Sim.TrackFrame();
    _impl->Sim.CarryWithRoot();
    _impl->Sim.Rest();
    _impl->Sim.Write();
    _impl->Carried = 0;
}

int SpringBones::JointCount() const
{
    return _impl->JointCount;
}

} // namespace engine::vrm
