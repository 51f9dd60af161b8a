/*
 * Checks when colliders enter and leave raycasts as they are disabled, destroyed, deactivated
 * through their objects, or reshaped. Each test puts shapes on the z axis and casts from the
 * origin, so the expected distances follow from position, size and scale. Disabling and enabling
 * must count at once, within the frame, while destruction and changed fields are checked after a
 * Step.
 */
#include "PhysicsFixture.h"

#include "Scene/Object.h"

using namespace engine;
using testing_support::PhysicsFixture;

namespace {

class ColliderLifetimeTest : public PhysicsFixture {};

TEST_F(ColliderLifetimeTest, ACollidersRemovalTakesItOutOfQueries)
{
    // Remove and Restore are plain function pointers, so their lambdas capture nothing. A null
    // Restore marks the cases that destroy the collider for good.
    struct Case {
        const char* Name;
        void (*Remove)(Collider&);
        void (*Restore)(Collider&);
    };
    const Case cases[] = {
        {"disabled", [](Collider& c) { c.SetEnabled(false); }, [](Collider& c) { c.SetEnabled(true); }},
        {"its parent deactivated", [](Collider& c) { c.Transform().Parent()->Owner().SetActive(false); },
         [](Collider& c) { c.Transform().Parent()->Owner().SetActive(true); }},
        {"destroyed", [](Collider& c) { Destroy(&c); }, nullptr},
        {"its object destroyed", [](Collider& c) { Destroy(&c.Object()); }, nullptr},
        {"its parent destroyed", [](Collider& c) { Destroy(&c.Transform().Parent()->Owner()); }, nullptr},
    };
    for (const Case& test : cases) {
        Object& parent = World().Create("parent");
        Object& child = World().Create("child", &parent.Transform);
        child.Transform.SetPosition({0, 0, 5});
        auto& mesh = child.AddComponent<MeshCollider>();
        mesh.Mesh = BakedMesh::Bake(testing_support::CubeMesh());
        // Turns empty when the collider is destroyed. After such a removal the plain reference
        // dangles, so only this handle may be examined.
        Ref<Collider> held = &mesh;
        const auto before = Ray({0, 0, 0}, {0, 0, 1});
        ASSERT_TRUE(before) << test.Name;

        test.Remove(mesh);
        Step();
        EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1})) << test.Name;
        if (test.Restore) {
            test.Restore(mesh);
            // No step in between: restoring has to count immediately.
            EXPECT_TRUE(Ray({0, 0, 0}, {0, 0, 1})) << test.Name << ", then restored";
        } else {
            EXPECT_FALSE(held) << test.Name;
            // The hit was taken while the collider lived and is kept past its end.
            EXPECT_FALSE(before->Collider) << "an old hit no longer reaches it";
        }
        // Clears what the case left behind, since a restored collider would stop the next case's
        // ray at the same spot.
        World().DestroyAll();
    }
}

TEST_F(ColliderLifetimeTest, DisablingLeavesQueriesWithinTheFrame)
{
    BoxCollider& box = Box({0, 0, 5}, glm::vec3(1));
    ASSERT_TRUE(Ray({0, 0, 0}, {0, 0, 1}));
    box.SetEnabled(false);
    EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1}));
    // Being hit takes both an enabled collider and an active object, so enabling alone does not
    // bring it back.
    box.Object().SetActive(false);
    box.SetEnabled(true);
    EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1})) << "enabled on an inactive object";
    box.Object().SetActive(true);
    EXPECT_TRUE(Ray({0, 0, 0}, {0, 0, 1}));
}

TEST_F(ColliderLifetimeTest, ChangingAShapesFieldsTakesEffect)
{
    SphereCollider& ball = Place<SphereCollider>({0, 0, 5});
    // The default radius is 0.5: 5 - 0.5 = 4.5.
    EXPECT_NEAR(Ray({0, 0, 0}, {0, 0, 1})->Distance, 4.5F, 2e-3F);
    ball.Radius = 1;
    ball.Center = {0, 0, -1};
    Step();
    // The centre moves to 4 and the radius is 1, so the surface is at 3.
    EXPECT_NEAR(Ray({0, 0, 0}, {0, 0, 1})->Distance, 3, 2e-3F);
    ball.Transform().SetLocalScale({1, 1, 2});
    Step();
    // The offset of -1 doubles, which puts the centre at 3; less the doubled radius of 2, that
    // leaves 1.
    EXPECT_NEAR(Ray({0, 0, 0}, {0, 0, 1})->Distance, 1, 2e-3F) << "the centre scales too, and the radius by 2";

    // Placed behind the origin, so rays towards it cannot meet the ball.
    MeshCollider& mesh = Place<MeshCollider>({0, 0, -5});
    EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, -1})) << "no mesh yet";
    mesh.Mesh = BakedMesh::Bake(testing_support::QuadMesh());
    Step();
    // The quad is flat, so the distance is that of its position, with no half size to subtract.
    EXPECT_NEAR(Ray({0, 0, 0}, {0, 0, -1})->Distance, 5, 2e-3F);
}

} // namespace
