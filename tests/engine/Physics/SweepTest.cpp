/*
 * Sweeps capsules and spheres the way a walking body uses them, and checks overlap queries.
 * `Build` lays out a floor and perhaps a wall, from boxes, from meshes or from one mesh for both,
 * and `Sweep` moves a standing body through it. The rule under test is that a body already
 * slightly inside a surface may slide along it or leave, but is stopped at once if it would go
 * deeper. Running the same moves over several layouts keeps boxes and meshes in agreement.
 */
#include "PhysicsFixture.h"

#include "Scene/Object.h"

using namespace engine;
using testing_support::PhysicsFixture;

namespace {

constexpr float Radius = 0.25F;
// A body whose lowest point is 5 cm inside a floor at y = 0.
constexpr glm::vec3 Feet{0, Radius - 0.05F, 0};
// The centre of the upper end sphere, so the body's top is at 1.65 m.
constexpr glm::vec3 Head{0, 1.4F, 0};
constexpr float WallX = 2;

// Matches the height callback that `GridMesh` takes.
float Flat(float, float)
{
    return 0;
}

/// A floor of many triangles, 20 m across, with a wall across +x at `WallX` when asked.
CollisionMesh Room(bool wall)
{
    // Squares of 0.5 m, 3200 triangles in all, so a sliding body crosses many inner edges that it
    // must not catch on.
    CollisionMesh mesh = testing_support::GridMesh(40, 20, Flat);
    if (!wall)
        return mesh;
    // Taken before the wall's corners are added, so it is the index of the first of them: 41 x 41
    // = 1681.
    const auto first = static_cast<std::uint32_t>(mesh.Positions.size());
    // Wound to face -x, towards the body.
    mesh.Positions.insert(mesh.Positions.end(), {{WallX, 0, -10}, {WallX, 0, 10}, {WallX, 3, 10}, {WallX, 3, -10}});
    mesh.Indices.insert(mesh.Indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    return mesh;
}

class SweepTest : public PhysicsFixture {
protected:
    enum class Layout { BoxFloor, MeshFloor, BoxFloorBoxWall, MeshFloorBoxWall, OneMeshForFloorAndWall };

    void Build(Layout layout)
    {
        const bool meshFloor = layout != Layout::BoxFloor && layout != Layout::BoxFloorBoxWall;
        // With one mesh, floor and wall belong to a single collider, so a sweep cannot pass over
        // the floor by skipping the whole collider. The box floor has its top at y = 0, level with
        // the mesh floor.
        if (layout == Layout::OneMeshForFloorAndWall)
            Mesh({0, 0, 0}, BakedMesh::Bake(Room(true)));
        else if (meshFloor)
            Mesh({0, 0, 0}, BakedMesh::Bake(Room(false)));
        else
            Box({0, -0.5F, 0}, {20, 1, 20});
        // The centre is half the wall's thickness behind `WallX`, which puts its near face exactly
        // at x = 2.
        if (layout == Layout::BoxFloorBoxWall || layout == Layout::MeshFloorBoxWall)
            Box({WallX + 0.1F, 1.5F, 0}, {0.2F, 3, 20});
    }

    // `offset` shifts both ends together, so the body keeps its shape and stays upright.
    std::optional<RaycastHit> Sweep(glm::vec3 direction, float distance, glm::vec3 offset = glm::vec3(0))
    {
        RaycastHit hit;
        if (!Physics::CapsuleCast(Feet + offset, Head + offset, Radius, direction, distance, Physics::AllLayers, hit))
            return std::nullopt;
        return hit;
    }
};

TEST_F(SweepTest, ABodyStandingInAFloorSlidesAlongItWithoutSticking)
{
    for (const Layout layout : {Layout::BoxFloor, Layout::MeshFloor}) {
        Build(layout);
        // Without this overlap the misses below would prove nothing about starting inside a
        // surface.
        ASSERT_TRUE(Physics::CheckCapsule(Feet, Head, Radius, Physics::AllLayers)) << "it starts inside the floor";
        for (const glm::vec3 direction : {glm::vec3(1, 0, 0), glm::vec3(-0.6F, 0, 0.8F), glm::vec3(0, 1, 0)})
            EXPECT_FALSE(Sweep(direction, 3)) << "layout " << static_cast<int>(layout) << " along " << direction.x
                                              << "," << direction.y << "," << direction.z;
        World().DestroyAll();
    }
}

TEST_F(SweepTest, ABodyWalkingIntoAWallStopsBeforeIt)
{
    for (const Layout layout : {Layout::BoxFloorBoxWall, Layout::MeshFloorBoxWall, Layout::OneMeshForFloorAndWall}) {
        Build(layout);
        const auto hit = Sweep({1, 0, 0}, 5);
        ASSERT_TRUE(hit) << "layout " << static_cast<int>(layout);
        // The body's side is a radius ahead of its axis, so it stops after 2 - 0.25 = 1.75 m. The
        // floor it stands in must not be reported first, at distance 0.
        EXPECT_NEAR(hit->Distance, WallX - Radius, 0.01F);
        EXPECT_NEAR(hit->Point.x, WallX, 0.01F);
        EXPECT_LT(hit->Normal.x, -0.95F) << "the normal faces back along the walk";
        EXPECT_FALSE(Sweep({1, 0, 0}, WallX - Radius - 0.1F)) << "short of the wall";
        EXPECT_FALSE(Sweep({0, 0, 1}, 5)) << "along the wall";
        World().DestroyAll();
    }
}

TEST_F(SweepTest, ABodyLeaningInAWallMovesAlongOrAwayButNeverDeeper)
{
    for (const Layout layout : {Layout::BoxFloorBoxWall, Layout::OneMeshForFloorAndWall}) {
        Build(layout);
        // Puts the axis at x = 1.8, so the side reaches 2.05, 5 cm into the wall. Raising it by
        // 0.1 lifts the lowest point to y = 0.05, clear of the floor, so the wall alone decides.
        const glm::vec3 inWall(WallX - Radius + 0.05F, 0.1F, 0);
        EXPECT_FALSE(Sweep({0, 0, 1}, 3, inWall)) << "along, layout " << static_cast<int>(layout);
        EXPECT_FALSE(Sweep({-1, 0, 0}, 3, inWall)) << "away";
        // The second direction is mostly along the wall, yet its part towards +x still takes the
        // body deeper.
        for (const glm::vec3 deeper : {glm::vec3(1, 0, 0), glm::vec3(0.6F, 0, 0.8F)}) {
            const auto hit = Sweep(deeper, 3, inWall);
            ASSERT_TRUE(hit) << "deeper, layout " << static_cast<int>(layout);
            EXPECT_EQ(hit->Distance, 0);
            EXPECT_LT(hit->Normal.x, -0.95F) << "the way out";
        }
        World().DestroyAll();
    }
}

TEST_F(SweepTest, ASphereSweepStopsWhereItFirstTouches)
{
    BoxCollider& box = Box({0, 0, 5}, glm::vec3(1));
    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5F, {0, 0, 1}, 10, Physics::AllLayers, hit));
    EXPECT_EQ(hit.Collider.Get(), &box);
    // The near face is at z = 4.5 and the sphere's radius is 0.5, so the centre travels 4 m. The
    // limit of 3.9 below falls just short.
    EXPECT_NEAR(hit.Distance, 4, 0.01F);
    EXPECT_NEAR(hit.Point.z, 4.5F, 0.01F);
    EXPECT_LT(hit.Normal.z, -0.99F);
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.5F, {0, 0, 1}, 3.9F, Physics::AllLayers, hit));
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.5F, {0, 1, 0}, 10, Physics::AllLayers, hit));
}

TEST_F(SweepTest, ASweepMeetsAMeshFromEitherSideAndNamesTheTriangle)
{
    Mesh({0, 0, 3}, BakedMesh::Bake(testing_support::QuadMesh()));
    for (const float side : {-1.0F, 1.0F}) {
        const glm::vec3 start(0.2F, 0, 3 + side * 3);
        RaycastHit hit;
        ASSERT_TRUE(Physics::CapsuleCast(start - glm::vec3(0, 0.1F, 0), start + glm::vec3(0, 0.1F, 0), 0.1F,
                                         {0, 0, -side}, 5, Physics::AllLayers, hit));
        EXPECT_GE(hit.TriangleIndex, 0);
        // The axis starts 3 m from the quad, and the radius of 0.1 takes up the last of it.
        EXPECT_NEAR(hit.Distance, 2.9F, 0.01F);
        EXPECT_GT(hit.Normal.z * side, 0.99F);
    }
}

TEST_F(SweepTest, OverlapsFindWhatABallTouches)
{
    BoxCollider& near = Box({0, 0, 0}, glm::vec3(1));
    BoxCollider& touching = Box({1.4F, 0, 0}, glm::vec3(1));
    Box({5, 0, 0}, glm::vec3(1));
    BoxCollider& trigger = Box({0, 1.2F, 0}, glm::vec3(1));
    trigger.IsTrigger = true;
    BoxCollider& elsewhere = Box({-1.2F, 0, 0}, glm::vec3(1));
    elsewhere.Object().SetLayer(5);

    Ref<Collider> found[8];
    // The ball spans x from 0 to 1: it touches the box at the origin and the one whose side begins
    // at 0.9.
    const int count = Physics::OverlapSphere({0.5F, 0, 0}, 0.5F, ~(1 << 5), found, QueryTriggers::Ignore);
    ASSERT_EQ(count, 2);
    // Overlap results come in no promised order, so both are accepted.
    EXPECT_TRUE((found[0] == &near && found[1] == &touching) || (found[0] == &touching && found[1] == &near));
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1.0F, Physics::AllLayers, found), 4) << "the trigger and layer 5 too";
    // The span's length caps the count as well as what is written: four colliders touch, one is
    // reported.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1.0F, Physics::AllLayers, std::span(found, 1)), 1);
    // The box's top is at y = 0.5. A ball of 0.2 reaches down to 0.4 from the first centre, but
    // only to 0.6 from the second.
    EXPECT_TRUE(Physics::CheckSphere({5, 0.6F, 0}, 0.2F, Physics::AllLayers));
    EXPECT_FALSE(Physics::CheckSphere({5, 0.8F, 0}, 0.2F, Physics::AllLayers));
    EXPECT_FALSE(Physics::CheckCapsule({3, -1, 0}, {3, 1, 0}, 0.4F, Physics::AllLayers));
    // The end at 4.2 plus the radius reaches x = 4.6, past the box's side at 4.5.
    EXPECT_TRUE(Physics::CheckCapsule({3, 0, 0}, {4.2F, 0, 0}, 0.4F, Physics::AllLayers));
}

} // namespace
