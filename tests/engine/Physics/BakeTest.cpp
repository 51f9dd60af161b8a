/*
 * Bakes triangle meshes on a worker with Physics::BakeAsync and in place with BakedMesh::Bake, and
 * compares the two by triangle counts, raycasts and thrown reasons. Await runs the engine until a
 * worker's bake is done and hands over its result or its exception. The fixture's Mesh then puts a
 * baked mesh into the world as a collider that rays can hit. The last test ends the engine while
 * bakes are still outstanding.
 */
#include "PhysicsFixture.h"

#include "Scene/Object.h"

#include <cmath>

using namespace engine;
using testing_support::PhysicsFixture;

namespace {

// Heights stay within 0.6 of zero. The two axes use different waves, so a mesh with x and z
// swapped would not match.
float Hills(float x, float z)
{
    return 0.6F * std::sin(x * 0.9F) * std::cos(z * 0.7F);
}

class BakeTest : public PhysicsFixture {};

TEST_F(BakeTest, AMeshBakedOnAWorkerGivesTheSameHitsAsOneBakedHere)
{
    const CollisionMesh hills = testing_support::GridMesh(60, 12, Hills);
    auto onWorker = Await(Physics::BakeAsync(hills));
    auto here = BakedMesh::Bake(hills);
    // 60 by 60 cells with two triangles each.
    ASSERT_EQ(onWorker->TriangleCount(), 7200U);
    constexpr int WorkerLayer = 1;
    constexpr int HereLayer = 2;
    // Both colliders sit in the same place, so their hits can be equal; the layers let each ray
    // see only one of them.
    Mesh({0.5F, -1, 0.25F}, onWorker).Object().SetLayer(WorkerLayer);
    Mesh({0.5F, -1, 0.25F}, here).Object().SetLayer(HereLayer);

    int compared = 0;
    for (float x = -5; x <= 5; x += 0.37F)
        for (float z = -5; z <= 5; z += 0.41F) {
            const glm::vec3 origin(x, 5, z);
            // The slant carries a ray about 1.2 in x and 0.6 in z on its way down, so the expected
            // height must be taken at the hit point, not at the origin.
            const glm::vec3 slant(0.2F, -1, 0.1F);
            RaycastHit worker;
            RaycastHit local;
            ASSERT_TRUE(Physics::Raycast(origin, slant, 20, 1 << WorkerLayer, worker));
            ASSERT_TRUE(Physics::Raycast(origin, slant, 20, 1 << HereLayer, local));
            EXPECT_EQ(worker.TriangleIndex, local.TriangleIndex);
            EXPECT_EQ(worker.Point, local.Point);
            EXPECT_EQ(worker.Normal, local.Normal);
            // Undoes the collider's offset: a hit at x 0.5 and z 0.25 should lie at Hills(0, 0) -
            // 1 = -1. The tolerance covers flat triangles standing in for a curved surface.
            EXPECT_NEAR(worker.Point.y, Hills(worker.Point.x - 0.5F, worker.Point.z - 0.25F) - 1, 0.05F);
            ++compared;
        }
    // 28 values of x times 25 of z; guards against loops that compare nothing.
    EXPECT_GE(compared, 700);
}

TEST_F(BakeTest, SeveralMeshesBakeInOneJobInTheirOrder)
{
    // The empty mesh is valid input and bakes to zero triangles.
    std::vector<CollisionMesh> meshes{testing_support::QuadMesh(), testing_support::CubeMesh(), CollisionMesh{}};
    const auto baked = Await(Physics::BakeAsync(std::move(meshes)));
    ASSERT_EQ(baked.size(), 3U);
    EXPECT_EQ(baked[0]->TriangleCount(), 2U);
    EXPECT_TRUE(baked[0]->HasTextureCoords());
    EXPECT_EQ(baked[1]->TriangleCount(), 12U);
    EXPECT_EQ(baked[2]->TriangleCount(), 0U);

    // One baked mesh serves colliders of any scale; an empty one is never hit.
    Mesh({0, 0, 2}, baked[1]);
    Mesh({0, 0, 8}, baked[1]).Transform().SetLocalScale({1, 1, 3});
    Mesh({0, 0, 1}, baked[2]);
    const auto all = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 20, Physics::AllLayers);
    ASSERT_EQ(all.size(), 2U);
    // The cube reaches 0.5 from its centre: 2 - 0.5 = 1.5, and stretched by 3 along z, 8 - 1.5 =
    // 6.5. The empty mesh at 1 would come first if it could be hit.
    EXPECT_NEAR(all[0].Distance, 1.5F, 1e-3F);
    EXPECT_NEAR(all[1].Distance, 6.5F, 1e-3F);
}

TEST_F(BakeTest, AMalformedMeshFailsItsBakeWithTheReason)
{
    struct Case {
        CollisionMesh Mesh;
        const char* Reason;
    };
    const float nan = std::nanf("");
    // Each mesh breaks one rule: two indices, an index of 3 where 0 to 2 exist, a NaN coordinate,
    // and one texture coordinate for three positions. Leaving texture coordinates out altogether
    // is allowed.
    const std::vector<Case> cases = {
        {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1}, {}}, "not a multiple of three"},
        {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3}, {}}, "index 2 is 3, past its 3 positions"},
        {{{{0, 0, 0}, {1, nan, 0}, {0, 1, 0}}, {0, 1, 2}, {}}, "position 1 is not finite"},
        {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {{0, 0}}}, "1 texture coordinates for 3 positions"},
    };
    for (const Case& test : cases) {
        try {
            Await(Physics::BakeAsync(test.Mesh));
            ADD_FAILURE() << "baked: " << test.Reason;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(test.Reason), std::string::npos) << error.what();
        }
        EXPECT_THROW(BakedMesh::Bake(test.Mesh), std::invalid_argument);
    }
}

TEST_F(BakeTest, AnEngineThatEndsDuringABakeEndsCleanly)
{
    bool finished = false;
    Spawn([](bool* done) -> Task<> {
        // At 200 cells a side this is 80000 triangles, meant to outlast the single step below; the
        // final check relies on that.
        co_await Physics::BakeAsync(testing_support::GridMesh(200, 50, Hills));
        *done = true;
    }(&finished));
    Spawn([]() -> Task<> { co_await Physics::BakeAsync(testing_support::QuadMesh()); }());
    Step();
    // Ends the engine with the coroutine still suspended. It must never resume, so its flag stays
    // false.
    Restart();
    EXPECT_FALSE(finished);
    // The new engine bakes as before.
    EXPECT_EQ(Await(Physics::BakeAsync(testing_support::QuadMesh()))->TriangleCount(), 2U);
}

} // namespace
