/*
 * Pins down what a raycast reports: which collider, where, with what normal, triangle and texture
 * coordinate, and which rays must miss. Most tests place colliders through the fixture, fire along
 * z and compare with distances worked out by hand. Tests that loop over cases clear the world
 * between passes, because a leftover collider on the same line would be hit instead. Moves count
 * only once the transforms are taken up, by a step or by `SyncTransforms`.
 */
#include "PhysicsFixture.h"

#include "Core/Time.h"
#include "Scene/Object.h"

using namespace engine;
using testing_support::PhysicsFixture;

namespace {

// Two millimetres, in the metres that the scene uses.
constexpr float Tolerance = 2e-3F;

void ExpectNear(glm::vec3 actual, glm::vec3 expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, Tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, Tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, Tolerance) << what;
}

class RaycastTest : public PhysicsFixture {
protected:
    enum class Shape { Box, Sphere, Capsule, ClosedMesh, Quad };

    /// A shape centred on (0, 0, 5) whose faces towards -z and +z are `HalfDepth` from its centre.
    Collider& Make(Shape shape)
    {
        const glm::vec3 centre(0, 0, 5);
        switch (shape) {
        case Shape::Box:
            return Box(centre, glm::vec3(1));
        case Shape::Sphere:
            return Place<SphereCollider>(centre);
        // The height includes both caps, so along z the capsule reaches 0.5 from its centre, like
        // the other solid shapes: 0.25 of straight half plus a cap of radius 0.25.
        case Shape::Capsule: {
            auto& capsule = Place<CapsuleCollider>(centre);
            capsule.Direction = CapsuleCollider::Axis::Z;
            capsule.Radius = 0.25F;
            capsule.Height = 1;
            return capsule;
        }
        case Shape::ClosedMesh:
            return Mesh(centre, BakedMesh::Bake(testing_support::CubeMesh()));
        case Shape::Quad:
            return Mesh(centre, BakedMesh::Bake(testing_support::QuadMesh()));
        }
        // Reached only by a value outside the enum; each listed shape returns above.
        throw std::logic_error("unknown shape");
    }
};

TEST_F(RaycastTest, RaysHitEveryShapeFromEitherSide)
{
    struct Case {
        Shape Kind;
        const char* Name;
        float HalfDepth; // at the ray's offset (0.1, 0.05) from the shape's axis
        float Within;    // curved caps come out a few millimetres short
    };
    // The ray is off the axis by 0.1 and 0.05, a squared distance of 0.0125. The sphere's half
    // depth is then sqrt(0.25 - 0.0125) = 0.48734, and the capsule's is 0.25 + sqrt(0.0625 -
    // 0.0125) = 0.47361.
    const Case cases[] = {
        {Shape::Box, "box", 0.5F, Tolerance},
        {Shape::Sphere, "sphere", 0.48734F, Tolerance},
        {Shape::Capsule, "capsule", 0.47361F, 0.005F},
        {Shape::ClosedMesh, "cube mesh", 0.5F, Tolerance},
        {Shape::Quad, "quad, a single layer of triangles", 0.0F, Tolerance},
    };
    for (const Case& test : cases) {
        Collider& collider = Make(test.Kind);
        for (const float side : {-1.0F, 1.0F}) {
            const std::string what = std::string(test.Name) + (side < 0 ? " from the front" : " from behind");
            // Side -1 starts at z = 0 and looks along +z; side 1 starts at z = 10 and looks back.
            // For the box the hits are at z = 4.5 and 5.5, both 4.5 from the start.
            const glm::vec3 origin(0.1F, 0.05F, 5 + side * 5);
            const auto hit = Ray(origin, {0, 0, -side});
            ASSERT_TRUE(hit) << what;
            EXPECT_EQ(hit->Collider.Get(), &collider) << what;
            EXPECT_NEAR(hit->Point.z, 5 + side * test.HalfDepth, test.Within) << what;
            EXPECT_NEAR(hit->Distance, 5 - test.HalfDepth, test.Within) << what;
            // The bound leaves room for the curved shapes: at this offset the capsule's normal has
            // a z of about 0.2236 / 0.25 = 0.89. The quad has one layer of triangles, so its
            // normal must turn to whichever side the ray comes from.
            EXPECT_GT(hit->Normal.z * side, 0.85F) << what << ": the normal faces the ray";
        }
        Destroy(&collider.Object());
        Step();
    }
}

TEST_F(RaycastTest, LayerMasksAndTriggersDecideWhatARayHits)
{
    struct Case {
        int Layer;
        bool Trigger;
        int Mask;
        QueryTriggers Triggers;
        bool Hits;
    };
    // A hit needs the layer's bit in the mask and, for a trigger, `Collide` as well. Layer 31 uses
    // the sign bit of the int, so its negative mask must still match. `Ignore` leaves solid
    // colliders alone, as that row shows.
    const Case cases[] = {
        {0, false, Physics::AllLayers, QueryTriggers::Collide, true},
        {8, false, 1 << 8, QueryTriggers::Collide, true},
        {8, false, ~(1 << 8), QueryTriggers::Collide, false},
        {31, false, 1 << 31, QueryTriggers::Ignore, true},
        {3, true, Physics::AllLayers, QueryTriggers::Collide, true},
        {3, true, Physics::AllLayers, QueryTriggers::Ignore, false},
        {3, true, 1 << 4, QueryTriggers::Collide, false},
        {0, false, 0, QueryTriggers::Collide, false},
    };
    for (const Case& test : cases) {
        BoxCollider& box = Box({0, 0, 3}, glm::vec3(1));
        box.Object().SetLayer(test.Layer);
        box.IsTrigger = test.Trigger;
        RaycastHit hit;
        const bool hits = Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10, test.Mask, hit, test.Triggers);
        EXPECT_EQ(hits, test.Hits) << "layer " << test.Layer << " trigger " << test.Trigger << " mask " << test.Mask;
        RaycastHit swept;
        // The sphere sweep has to apply the same filter as the ray, so it shares the expected
        // result.
        EXPECT_EQ(Physics::SphereCast({0, 0, 0}, 0.2F, {0, 0, 1}, 10, test.Mask, swept, test.Triggers), test.Hits);
        Destroy(&box.Object());
        Step();
    }
}

TEST_F(RaycastTest, RaycastAllGivesEachColliderOnceNearestFirst)
{
    // Created farthest first, so the expected order cannot come from the order of creation.
    BoxCollider& far = Box({0, 0, 9}, glm::vec3(1));
    MeshCollider& cube = Mesh({0, 0, 6}, BakedMesh::Bake(testing_support::CubeMesh()));
    BoxCollider& near = Box({0, 0, 3}, glm::vec3(1));
    Box({3, 0, 6}, glm::vec3(1)); // beside the ray

    const auto all = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 20, Physics::AllLayers);
    ASSERT_EQ(all.size(), 3U) << "the cube's two faces count once";
    EXPECT_EQ(all[0].Collider.Get(), &near);
    EXPECT_EQ(all[1].Collider.Get(), &cube);
    EXPECT_NEAR(all[1].Distance, 5.5F, Tolerance);
    EXPECT_EQ(all[2].Collider.Get(), &far);

    // Three colliders lie on the ray but the buffer holds two. The far box must be the one
    // dropped, whatever order the search finds them in.
    RaycastHit two[2];
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 20, Physics::AllLayers, two), 2);
    EXPECT_EQ(two[1].Collider.Get(), &cube) << "a short buffer keeps the nearest";
    // The near box starts at 2.5 and the cube at 5.5, so a limit of 4 leaves one.
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 4, Physics::AllLayers, two), 1) << "the distance limits it";
}

TEST_F(RaycastTest, AMovedRotatedAndUnevenlyScaledColliderIsHitWhereItNowIs)
{
    BoxCollider& box = Box({0, 0, 0}, glm::vec3(1));
    MeshCollider& quad = Mesh({0, 0, 20}, BakedMesh::Bake(testing_support::QuadMesh()));
    // Proves that the box can be hit at its first place, which gives the later miss there its
    // meaning.
    ASSERT_TRUE(Ray({0, 0, -10}, {0, 0, 1}));
    Step();

    // The box's own x (2 m) now runs along world -z, its z (4 m) along world x.
    box.Transform().SetPosition({3, 0, 0});
    box.Transform().SetLocalScale({2, 1, 4});
    box.Transform().SetRotation(Rotation::Yaw(90));
    quad.Transform().SetLocalScale({4, 2, 1});
    Step();

    // The limit of 15 ends the ray at z = 5. With the default of 100 it would go on to the quad at
    // z = 20.
    EXPECT_FALSE(Ray({0, 0, -10}, {0, 0, 1}, 15)) << "nothing is left where the box was";
    const auto fromFront = Ray({3, 0, -10}, {0, 0, 1});
    ASSERT_TRUE(fromFront);
    EXPECT_EQ(fromFront->Collider.Get(), &box);
    // The half extents in the world are now 2 along x and 1 along z. The front face is at z = -1,
    // and the left face at x = 3 - 2 = 1.
    EXPECT_NEAR(fromFront->Point.z, -1, Tolerance);
    const auto fromLeft = Ray({-10, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(fromLeft);
    EXPECT_NEAR(fromLeft->Point.x, 1, Tolerance);
    ExpectNear(fromLeft->Normal, {-1, 0, 0}, "the face's normal");

    // Scaled by 4 and 2, the quad reaches 2 m to each side and 1 m up and down, so 1.9 and 0.9 are
    // inside while 2.1 and 1.1 miss.
    EXPECT_TRUE(Ray({1.9F, 0.9F, 10}, {0, 0, 1})) << "inside the stretched quad";
    EXPECT_FALSE(Ray({2.1F, 0, 10}, {0, 0, 1})) << "past its stretched edge";
    EXPECT_FALSE(Ray({0, 1.1F, 10}, {0, 0, 1}));
}

TEST_F(RaycastTest, AMoveInTheSameFrameIsSeenOnceTheTransformsAreSynced)
{
    BoxCollider& box = Box({0, 0, 5}, glm::vec3(1));
    ASSERT_TRUE(Ray({0, 0, 0}, {0, 0, 1}));
    // The ray above has already seen the box at z = 5, so the next one still reports its old face
    // at 4.5. After the sync the face is at 8 - 0.5 = 7.5.
    box.Transform().SetPosition({0, 0, 8});
    EXPECT_NEAR(Ray({0, 0, 0}, {0, 0, 1})->Distance, 4.5F, Tolerance) << "taken up once a frame";
    Physics::SyncTransforms();
    EXPECT_NEAR(Ray({0, 0, 0}, {0, 0, 1})->Distance, 7.5F, Tolerance);

    // A collider added and then placed in one frame is seen where it was placed.
    BoxCollider& late = Box({0, 0, 0}, glm::vec3(1));
    // No sync follows here: a new collider is placed from its current transform at the next query,
    // not from where it was when added.
    late.Transform().SetPosition({0, 0, 2});
    EXPECT_NEAR(Ray({0, 0, 0}, {0, 0, 1})->Distance, 1.5F, Tolerance);
}

TEST_F(RaycastTest, AHitOnAMeshGivesItsTriangleAndTextureCoordinate)
{
    MeshCollider& quad = Mesh({1, 2, 3}, BakedMesh::Bake(testing_support::QuadMesh()));
    quad.Transform().SetLocalScale({4, 2, 1});
    struct Case {
        glm::vec2 Local; // on the unscaled quad
        glm::vec2 TextureCoord;
        int Triangle;
    };
    // Adding 0.5 to the local position gives the texture coordinate. The quad's diagonal parts the
    // triangles: x above y is triangle 0, x below y is triangle 1. No case lies on the diagonal,
    // where either answer could be right.
    const Case cases[] = {
        {{0.25F, -0.3F}, {0.75F, 0.2F}, 0},
        {{-0.4F, 0.4F}, {0.1F, 0.9F}, 1},
        {{0, 0.45F}, {0.5F, 0.95F}, 1},
    };
    for (const Case& test : cases)
        for (const float side : {-1.0F, 1.0F}) {
            // Applies the scale and position by hand: local (0.25, -0.3) becomes (2, 1.4, 3). The
            // texture coordinate must not change with the scale.
            const glm::vec3 onQuad = glm::vec3(1, 2, 3) + glm::vec3(test.Local.x * 4, test.Local.y * 2, 0);
            const auto hit = Ray(onQuad + glm::vec3(0, 0, side), {0, 0, -side});
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->TriangleIndex, test.Triangle);
            EXPECT_NEAR(hit->TextureCoord.x, test.TextureCoord.x, Tolerance);
            EXPECT_NEAR(hit->TextureCoord.y, test.TextureCoord.y, Tolerance);
            EXPECT_NEAR(hit->Barycentric.x + hit->Barycentric.y + hit->Barycentric.z, 1, Tolerance);
        }
    // The scaled quad spans y from 1 to 3, so a ray at y = 0 passes below it. The next ray can
    // therefore only hit the box.
    const auto box = Ray({0, 0, -20}, {0, 0, 1}, 100);
    EXPECT_FALSE(box);
    BoxCollider& plain = Box({0, 0, 0}, glm::vec3(1));
    const auto primitive = Ray({0, 0, -20}, {0, 0, 1});
    ASSERT_TRUE(primitive);
    EXPECT_EQ(primitive->Collider.Get(), &plain);
    // A primitive has no triangles: the index is -1 and the texture coordinate zero, so callers
    // must check the index before using it.
    EXPECT_EQ(primitive->TriangleIndex, -1);
    EXPECT_EQ(primitive->TextureCoord, glm::vec2(0));
}

TEST_F(RaycastTest, DegenerateRaysHitNothing)
{
    Box({0, 0, 0}, glm::vec3(10));
    RaycastHit hit;
    // In turn: no direction, no distance, a negative distance and a direction that is not a
    // number. Each line would hit the box if that one value were valid.
    EXPECT_FALSE(Physics::Raycast({0, 0, -20}, {0, 0, 0}, 100, Physics::AllLayers, hit));
    EXPECT_FALSE(Physics::Raycast({0, 0, -20}, {0, 0, 1}, 0, Physics::AllLayers, hit));
    EXPECT_FALSE(Physics::Raycast({0, 0, -20}, {0, 0, 1}, -5, Physics::AllLayers, hit));
    EXPECT_FALSE(Physics::Raycast({0, 0, -20}, {0, 0, std::nanf("")}, 100, Physics::AllLayers, hit));
    EXPECT_TRUE(
        Physics::Raycast({0, 0, -20}, {0, 0, 3}, std::numeric_limits<float>::infinity(), Physics::AllLayers, hit))
        << "a direction of any length, and no limit";
    // The box's front is at z = -5, 15 m from the start. Distance is in metres, not in multiples
    // of the direction, which would give 5 here.
    EXPECT_NEAR(hit.Distance, 15, Tolerance);
}

TEST_F(RaycastTest, ARayFromInsideAPrimitiveHitsOnlyWhatLiesBeyondIt)
{
    // The ray starts at the centre of each shape. The box at z = 9 shows that the ray carries on
    // and does not merely fail.
    for (const Shape kind : {Shape::Box, Shape::Sphere, Shape::Capsule}) {
        Make(kind);
        BoxCollider& beyond = Box({0, 0, 9}, glm::vec3(1));
        const auto hit = Ray({0, 0, 5}, {0, 0, 1});
        ASSERT_TRUE(hit) << static_cast<int>(kind);
        EXPECT_EQ(hit->Collider.Get(), &beyond) << static_cast<int>(kind);
        World().DestroyAll();
    }
}

} // namespace
