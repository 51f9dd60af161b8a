/*
 * Checks that the collider created with each primitive matches its drawn surface, and that
 * primitives of one type share a baked mesh. Rays go through the fixture's `Ray`, and a step after
 * each `Destroy` lets the removal take effect before the next query.
 */
#include "PhysicsFixture.h"

#include "Physics/PrimitiveColliders.h"
#include "Physics/RenderMeshCollision.h"
#include "Scene/Object.h"

using namespace engine;
using testing_support::PhysicsFixture;

namespace {

class PrimitiveCollidersTest : public PhysicsFixture {};

TEST_F(PrimitiveCollidersTest, EachPrimitiveCollidesWhereItIsDrawn)
{
    struct Case {
        PrimitiveType Type;
        glm::vec3 Origin;
        glm::vec3 Direction;
        float Distance; // from the origin to the drawn surface
    };
    // Offsets are chosen to tell shapes apart. At y = 0.7 a capsule would already curve away and
    // be met near 4.54, not at the cylinder's 4.5. The quad is approached from behind, and the
    // plane near a corner, to prove its full width.
    const Case cases[] = {
        {PrimitiveType::Cube, {0.3F, 0.3F, -5}, {0, 0, 1}, 4.5F},
        {PrimitiveType::Sphere, {0, 0, -5}, {0, 0, 1}, 4.5F},
        {PrimitiveType::Capsule, {0, 5, 0}, {0, -1, 0}, 4},
        {PrimitiveType::Cylinder, {0, 0.7F, -5}, {0, 0, 1}, 4.5F},
        {PrimitiveType::Cylinder, {0.1F, 5, 0.1F}, {0, -1, 0}, 4},
        {PrimitiveType::Quad, {0.4F, -0.4F, 5}, {0, 0, -1}, 5},
        {PrimitiveType::Plane, {4.5F, 3, -4.5F}, {0, -1, 0}, 3},
    };
    for (const Case& test : cases) {
        Object& primitive = PrimitiveColliders::Create(test.Type);
        const auto hit = Ray(test.Origin, test.Direction);
        ASSERT_TRUE(hit) << primitive.Name;
        EXPECT_EQ(&hit->Collider->Object(), &primitive);
        EXPECT_NEAR(hit->Distance, test.Distance, 0.02F) << primitive.Name;
        Destroy(&primitive);
        Step();
    }
}

TEST_F(PrimitiveCollidersTest, APrimitivesColliderCanBeRemovedAndItsMeshIsShared)
{
    Object& first = PrimitiveColliders::Create(PrimitiveType::Quad, "first");
    Object& second = PrimitiveColliders::Create(PrimitiveType::Quad, "second");
    EXPECT_EQ(first.GetComponent<MeshCollider>()->Mesh, second.GetComponent<MeshCollider>()->Mesh);
    // The first quad stays nearer the ray's start, so a hit on the second shows that the first no
    // longer collides.
    second.Transform.SetPosition({0, 0, 2});
    Destroy(first.GetComponent<Collider>());
    Step();
    const auto hit = Ray({0, 0, -5}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->Collider->Object(), &second);
    EXPECT_GT(first.Components().size(), 0U) << "the drawn part stays";

    const CollisionMesh quad = ToCollisionMesh(*Primitives::Get(PrimitiveType::Quad));
    EXPECT_EQ(quad.TextureCoords.size(), quad.Positions.size());
    RaycastHit corner;
    // Starts at z = 0 and meets the second quad at z = 2. The offset 0.45 from its centre gives u
    // and v of 0.45 + 0.5 = 0.95.
    ASSERT_TRUE(Physics::Raycast({0.45F, 0.45F, 0}, {0, 0, 1}, 5, Physics::AllLayers, corner));
    EXPECT_NEAR(corner.TextureCoord.x, 0.95F, 1e-3F) << "u along +x";
    EXPECT_NEAR(corner.TextureCoord.y, 0.95F, 1e-3F) << "v up";
}

} // namespace
