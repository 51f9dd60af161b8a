/*
 * Simulates a short hanging tail and checks how it droops, swings, follows a jump, meets
 * colliders, resets and copes with bad input. A rig builds the scene objects and a matching
 * document in memory, and makes the simulation from them only when it is first asked for. A test
 * therefore edits the document first, then steps time, and reads the joint transforms back. Most
 * comparisons use the tip's place relative to the avatar root, so that the root's own motion drops
 * out.
 */
#include "support/AllocationCounter.h"
#include "support/EngineFixture.h"

#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vrm/SpringBones.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace engine;
using namespace engine::vrm;
using testing_support::AllocationCounter;

namespace {

// Four joints make three links, which is why the loops over links start at 1.
constexpr int JointsInTail = 4;
constexpr float Link = 0.1F;

// Index into the rig's nodes: the body is 0, the tail 1 to 4, so the props come at JointsInTail +
// 1 and must follow any change of the tail's length.
constexpr int PropsNode = 5;

/// An avatar root with a body (node 0) 1 m up, and a tail of four joints (nodes 1 to 4) sticking out behind it
/// along -z, 0.1 m apart, that gravity pulls down; node 5 holds the colliders.
struct TailRig {
    explicit TailRig(engine::World& world)
    {
        Root = &world.Create("avatar");
        auto& body = world.Create("body", &Root->Transform);
        body.Transform.SetLocalPosition(glm::vec3(0, 1, 0));
        Nodes.emplace_back(&body);
        Transform* parent = &body.Transform;
        for (int j = 0; j < JointsInTail; ++j) {
            auto& joint = world.Create("tail " + std::to_string(j), parent);
            // The first joint sits exactly on the body and each later one a link behind its
            // parent, so the tip starts 0.3 m behind the body.
            joint.Transform.SetLocalPosition(j == 0 ? glm::vec3(0) : glm::vec3(0, 0, -Link));
            Nodes.emplace_back(&joint);
            parent = &joint.Transform;
        }
        // Left at the root's origin: while the root is at the world origin too, a world position
        // can serve unchanged as a collider offset on this node.
        Nodes.emplace_back(&world.Create("props", &Root->Transform));

        Spring tail;
        tail.Name = "tail";
        // Node numbers are one more than joint numbers, because node 0 is the body. The 0.02 is
        // the hit radius that the collider test counts on.
        for (int j = 0; j < JointsInTail; ++j)
            tail.Joints.push_back({j + 1, 0.02F, 0.3F, 1.5F, glm::vec3(0, -1, 0), 0.4F});
        Document.Springs = {tail};
    }

    // Builds the simulation on the first call and keeps it, so changes to the document belong
    // before the first Springs() or Run().
    SpringBones& Springs()
    {
        if (!_springs)
            _springs = std::make_unique<SpringBones>(Document, Nodes, Root->Transform);
        return *_springs;
    }

    Transform& Joint(int j) const { return Nodes[static_cast<std::size_t>(j + 1)]->Transform; }
    glm::vec3 Tip() const { return Joint(JointsInTail - 1).Position(); }
    // Undoes the root's position and turn, so that tips from different moments or different rigs
    // can be compared.
    glm::vec3 TipInRoot() const { return Root->Transform.InverseTransformPoint(Tip()); }

    /// Runs `seconds` at `fps`, the root swaying from side to side by `sway` metres.
    void Run(float seconds, float fps, float sway = 0)
    {
        const int frames = static_cast<int>(std::lround(seconds * fps));
        for (int f = 0; f < frames; ++f) {
            // Time carries on from one run to the next, so the sway keeps its phase. With no sway
            // the root is still set to the origin on every frame, which undoes any move a test
            // made before.
            _time += 1.0 / fps;
            Root->Transform.SetPosition(
                glm::vec3(sway * static_cast<float>(std::sin(2 * std::numbers::pi * 0.8 * _time)), 0, 0));
            // Stepped after the root has moved, so the chain meets this frame's pose.
            Springs().Update(1.0F / fps);
        }
    }

    // Adds a collider and points the tail's only group at it: the first gets index 0. The group is
    // written anew each time, so it holds just the collider added last.
    void AddCollider(SpringCollider collider)
    {
        Document.SpringColliders.push_back(collider);
        Document.SpringColliderGroups = {{"props", {static_cast<int>(Document.SpringColliders.size()) - 1}}};
        Document.Springs[0].ColliderGroups = {0};
    }

    Object* Root = nullptr;
    std::vector<Ref<Object>> Nodes;
    VrmDocument Document;

private:
    std::unique_ptr<SpringBones> _springs;
    double _time = 0;
};

class SpringBonesTest : public testing_support::EngineFixture {
protected:
    TailRig NewRig() { return TailRig(World()); }
};

TEST_F(SpringBonesTest, ChainHangsUnderGravityAndSettles)
{
    TailRig rig = NewRig();
    EXPECT_EQ(rig.Springs().JointCount(), JointsInTail);
    const glm::vec3 start = rig.Tip();
    rig.Run(4, 72);
    const glm::vec3 settled = rig.Tip();
    rig.Run(0.5F, 72);
    EXPECT_LT(settled.y, start.y - 0.1F) << "the tail droops";
    EXPECT_LT(glm::distance(rig.Tip(), settled), 0.001F) << "and has come to rest";
    for (int j = 1; j < JointsInTail; ++j)
        EXPECT_NEAR(glm::distance(rig.Joint(j - 1).Position(), rig.Joint(j).Position()), Link, 1e-4F)
            << "link " << j << " keeps its length";
}

TEST_F(SpringBonesTest, SwingIsTheSameAtAnyFrameRate)
{
    std::vector<glm::vec3> tips;
    // The 2.5 seconds make exactly 75, 180 and 360 frames, so all three runs end at the same
    // moment. At 0.8 swings a second that is two full swings, which brings the root back to the
    // middle.
    for (const float fps : {30.0F, 72.0F, 144.0F}) {
        TailRig rig = NewRig();
        rig.Run(2.5F, fps, 0.3F);
        tips.push_back(rig.TipInRoot());
    }
    // An unswayed tail for comparison: without it, a tail that never moved would pass the frame
    // rate checks too.
    TailRig still = NewRig();
    still.Run(2.5F, 72);
    const glm::vec3 rest = still.TipInRoot();
    EXPECT_GT(glm::distance(tips[1], rest), 0.02F) << "the sway swings the tail";
    EXPECT_LT(glm::distance(tips[0], tips[1]), 0.002F);
    EXPECT_LT(glm::distance(tips[2], tips[1]), 0.002F);
}

TEST_F(SpringBonesTest, TeleportCarriesTheChainAlong)
{
    TailRig rig = NewRig();
    rig.Run(3, 72);
    const glm::vec3 before = rig.TipInRoot();
    // A jump of about 108 m with a quarter turn. The turn is about the vertical, so gravity still
    // pulls the same way as seen from the root.
    rig.Root->Transform.SetPositionAndRotation(glm::vec3(100, 0, -40), Rotation::Yaw(90));
    float worst = 0;
    for (int f = 0; f < 72; ++f) {
        // Updated directly, since Run() would put the root back at the origin. The worst distance
        // over the whole second is kept, so a whip that dies down again still fails.
        rig.Springs().Update(1.0F / 72);
        worst = std::max(worst, glm::distance(rig.TipInRoot(), before));
    }
    EXPECT_LT(worst, 0.002F) << "the tail neither whips nor trails behind";
}

TEST_F(SpringBonesTest, CenterSpaceIgnoresTheCentersMotion)
{
    TailRig rig = NewRig();
    // Node 0 is the body, which moves with the root, so the swaying below is motion of the centre
    // itself.
    rig.Document.Springs[0].Center = 0;
    rig.Run(3, 72);
    const glm::vec3 before = rig.TipInRoot();
    float worst = 0;
    for (int f = 0; f < 72; ++f) {
        rig.Root->Transform.SetPosition(glm::vec3(0.5F * std::sin(static_cast<float>(f) * 0.3F), 0, 0));
        rig.Springs().Update(1.0F / 72);
        worst = std::max(worst, glm::distance(rig.TipInRoot(), before));
    }
    EXPECT_LT(worst, 0.002F);

    TailRig felt = NewRig();
    felt.Run(3, 72);
    felt.Run(1, 72, 0.5F);
    EXPECT_GT(glm::distance(felt.TipInRoot(), before), 0.01F) << "without a centre the same motion swings it";
}

TEST_F(SpringBonesTest, CollidersPushTheJointsOut)
{
    // A rig without colliders shows where the tip comes to rest, so that each shape is sure to be
    // in its way.
    TailRig free = NewRig();
    free.Run(3, 72);
    // Each shape is centred where the tip hangs without it; a capsule lies across the tail.
    const glm::vec3 hang = free.Tip();
    constexpr float Radius = 0.05F;
    constexpr float HitRadius = 0.02F;
    const SpringCollider shapes[] = {
        {PropsNode, SpringCollider::Shape::Sphere, hang, Radius, glm::vec3(0)},
        {PropsNode, SpringCollider::Shape::Capsule, hang - glm::vec3(0.2F, 0, 0), Radius, hang + glm::vec3(0.2F, 0, 0)},
    };
    for (const SpringCollider& shape : shapes) {
        const bool capsule = shape.Type == SpringCollider::Shape::Capsule;
        SCOPED_TRACE(capsule ? "capsule" : "sphere");
        TailRig rig = NewRig();
        rig.AddCollider(shape);
        rig.Run(3, 72);
        for (int j = 1; j < JointsInTail; ++j) {
            const glm::vec3 p = rig.Joint(j).Position();
            // The capsule's axis runs along x, so its nearest point shares the joint's x, as long
            // as the joint stays within 0.2 m of the middle. Either shape must then keep the
            // joint's centre at least 0.068 m away.
            const glm::vec3 nearest = capsule ? glm::vec3(p.x, hang.y, hang.z) : hang;
            EXPECT_GE(glm::distance(p, nearest), Radius + HitRadius - 0.002F) << "joint " << j;
        }
        EXPECT_GT(glm::distance(rig.Tip(), hang), 0.05F) << "the tip hangs elsewhere";
    }
}

TEST_F(SpringBonesTest, ZeroNegativeAndNonFiniteTimeChangeNothing)
{
    TailRig rig = NewRig();
    rig.Run(0.2F, 72);
    const glm::quat turned = rig.Joint(1).LocalRotation();
    for (const float delta :
         {0.0F, -1.0F, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        rig.Springs().Update(delta);
    EXPECT_EQ(rig.Joint(1).LocalRotation(), turned);
    // A bad step could leave its mark in the simulation's own state without turning a joint, so
    // good steps follow to bring it out.
    rig.Run(0.2F, 72);
    EXPECT_TRUE(Rotation::IsFinite(rig.Joint(1).LocalRotation()));
}

TEST_F(SpringBonesTest, ResetPutsTheChainBackAtRest)
{
    TailRig rig = NewRig();
    rig.Run(1, 72, 0.3F);
    // Makes sure the chain has turned, or the checks after the reset would prove nothing.
    ASSERT_NE(rig.Joint(0).LocalRotation(), glm::quat(1, 0, 0, 0));
    rig.Root->Transform.SetPosition(glm::vec3(0));
    rig.Springs().Reset();
    for (int j = 0; j < JointsInTail; ++j)
        EXPECT_EQ(rig.Joint(j).LocalRotation(), glm::quat(1, 0, 0, 0)) << j;

    // A rig that has never moved: the two tips agree only if the reset also cleared the speed left
    // over from the sway.
    TailRig fresh = NewRig();
    rig.Run(0.25F, 72);
    fresh.Run(0.25F, 72);
    EXPECT_LT(glm::distance(rig.TipInRoot(), fresh.TipInRoot()), 1e-4F) << "it starts again from rest, unmoving";
}

TEST_F(SpringBonesTest, UnusableJointsAreLeftOutWithAWarning)
{
    Spring orphan;
    orphan.Name = "orphan";
    // The props and node 2 lie on different branches, so the chain breaks after its first joint
    // and adds nothing to the count.
    orphan.Joints = {{PropsNode, 0, 1, 0, glm::vec3(0, -1, 0), 0.5F}, {2, 0, 1, 0, glm::vec3(0, -1, 0), 0.5F}};
    Spring missing;
    missing.Name = "missing";
    missing.Joints = {{42, 0, 1, 0, glm::vec3(0, -1, 0), 0.5F}};
    TailRig rig = NewRig();
    // Joint 2 now names the props, which do not hang from joint 1, so only joints 0 and 1 remain.
    // The numbers in the warnings count from 0.
    rig.Document.Springs[0].Joints[2].Node = PropsNode;
    // The document has no collider groups, so both indices are out of range, one above and one
    // below.
    rig.Document.Springs[0].ColliderGroups = {3, -1};
    rig.Document.Springs.push_back(orphan);
    rig.Document.Springs.push_back(missing);
    rig.Document.Springs[0].Joints[0].GravityDir = glm::vec3(std::numeric_limits<float>::quiet_NaN());

    EXPECT_EQ(rig.Springs().JointCount(), 2) << "the tail stops before the joint that does not hang from it";
    EXPECT_TRUE(Logged("[Vrm] spring 'tail' stops at joint 2"));
    EXPECT_TRUE(Logged("[Vrm] spring 'orphan' stops at joint 1"));
    EXPECT_TRUE(Logged("[Vrm] spring 'missing' has no joint with a tail to swing"));
    rig.Run(1, 72);
    EXPECT_TRUE(Rotation::IsFinite(rig.Joint(0).LocalRotation()));
}

TEST_F(SpringBonesTest, UpdatingAllocatesNothing)
{
    TailRig rig = NewRig();
    rig.AddCollider({PropsNode, SpringCollider::Shape::Capsule, glm::vec3(-0.2F, 0.8F, -0.12F), 0.08F,
                     glm::vec3(0.2F, 0.8F, -0.12F)});
    // Builds the simulation and runs it in before counting starts, so that one-time allocations
    // are left out.
    rig.Run(0.5F, 72, 0.2F);
    if (!AllocationCounter::Available())
        GTEST_SKIP() << "no allocation counter under this sanitizer";
    AllocationCounter::Start();
    rig.Run(1, 72, 0.2F);
    // The jump and the half-second step are counted as well, so the less usual updates must do
    // without allocating too.
    rig.Root->Transform.SetPosition(glm::vec3(50, 0, 0));
    rig.Springs().Update(1.0F / 72);
    rig.Springs().Update(0.5F);
    EXPECT_EQ(AllocationCounter::Stop(), 0);
}

} // namespace
