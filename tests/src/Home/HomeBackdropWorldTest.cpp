/*
 * Checks how a loaded home world replaces the procedural room: where the rig is put, which way it
 * faces, and when the view is turned to the mirror. The tests call OnWorldReady with a manifest
 * read from JSON and a root object, then compare positions and yaws. The placement can be read as
 * soon as that call returns, while the turn of the gaze comes in later frames and needs stepping.
 * Manifest z is the negative of scene z, and a spawn's rot_y becomes a yaw of 180 - rot_y.
 */
#include "Home/HomeBackdropWorld.h"

#include "Core/Files.h"
#include "Core/Json.h"
#include "Home/Rig/PlayerRig.h"
#include "Home/Rig/SpawnFaceTarget.h"
#include "Render/Camera.h"
#include "Render/Primitives.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Worlds/PlanarReflections.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "support/EngineFixture.h"

#include <cmath>
#include <string>

using namespace quamel;
using Manifest = WorldLoader::WorldManifest;

namespace {

Manifest ManifestFromJson(std::string_view text)
{
    return engine::json::Read<Manifest>(text).value();
}

float Yaw(const engine::Transform& transform)
{
    return engine::Rotation::YawOf(transform.Forward());
}

// The remainder brings the difference into -180 to 180, so angles on both sides of north compare
// properly: 350 and 10 differ by 340, which becomes -20 and gives 20.
float AngleApart(float a, float b)
{
    return std::abs(std::remainder(a - b, 360.0F));
}

class HomeBackdropWorldTest : public testing_support::EngineFixture {
protected:
    // Members are built in the order declared, so the rig and the fallback exist before the
    // backdrop does.
    engine::Object& Rig = PlayerRig::Build(World());
    engine::Object& Fallback = World().Create("ProceduralRoom");
    HomeBackdropWorld& Backdrop = World().Create("HomeBackdropWorld").AddComponent<HomeBackdropWorld>();

    void SetUp() override
    {
        // Set before the first step, so the backdrop already has its fallback when its first frame
        // runs.
        Backdrop.ProceduralRoom = &Fallback;
        Step();
    }

    // The head's anchor is a child of this transform, so moving or turning it carries the view
    // along.
    engine::Transform& Space() { return *Rig.Transform.Find("TrackingSpace"); }
    const engine::Transform& Head() { return engine::Camera::Main()->Transform(); }

    /// A room from x -3 to 3 and z -2 to 4, its floor's underside at y -0.1.
    engine::Object& Room()
    {
        // The floor is the one object given a renderer, so the room's extent is the floor's: its
        // middle is at x 0 and z 1, and its lowest point at -0.05 - 0.05 = -0.1, the height at
        // which the rig is expected.
        engine::Object& root = World().Create("WorldRoot");
        engine::Object& floor = engine::Primitives::Create(engine::PrimitiveType::Cube, "Floor");
        floor.Transform.SetParent(&root.Transform, false);
        floor.Transform.SetLocalPosition({0, -0.05F, 1});
        floor.Transform.SetLocalScale({6, 0.1F, 6});
        return root;
    }

    /// The mirror that the binder would make for the manifest's mirror at (3, 1.5, -1).
    void Mirror()
    {
        engine::Object& surface = World().Create("MirrorSurface");
        surface.Transform.SetPosition({3, 1.5F, 1});
        surface.AddComponent<PlanarReflections>().target = &surface;
    }
};

TEST_F(HomeBackdropWorldTest, TheCacheKeyIsTheVersionsUnlessTheOverrideFileNamesAnother)
{
    const std::string versioned = HomeBackdropWorld::CacheKey();
    EXPECT_TRUE(versioned.starts_with("home-default-0.")) << versioned;
    const auto file = engine::Application::PersistentDataPath() / HomeBackdropWorld::OverrideFileName;
    // WriteAtomic's result tests false on success. A file of nothing but blanks leaves the
    // versioned key in force, and blanks around a key are trimmed.
    ASSERT_FALSE(engine::Files::WriteAtomic(file, " \t\n"));
    EXPECT_EQ(HomeBackdropWorld::CacheKey(), versioned);
    ASSERT_FALSE(engine::Files::WriteAtomic(file, "  0123abcd\n"));
    EXPECT_EQ(HomeBackdropWorld::CacheKey(), "0123abcd");
    EXPECT_TRUE(Logged("[HomeBackdropWorld] DEBUG override \u2192 loading cached world hash='0123abcd' instead of "
                       "default-home."));
}

TEST_F(HomeBackdropWorldTest, TheRigStandsInTheRoomsMiddleFacingTheMirrorElseAtTheSpawn)
{
    // Renderers chooses between a root with a floor and an empty one, which has no middle to stand
    // in. Position and Yaw are the expected values in scene terms.
    struct Case {
        const char* Name;
        bool Renderers;
        const char* Json;
        glm::vec3 Position;
        float Yaw;
    };
    // The mirror at manifest (3, 1.5, -1) stands at (3, 1.5, 1) in the scene, due +x of the room's middle.
    const Case cases[] = {
        {"towards the mirror",
         true,
         R"({"interactables":[{"type":"mirror","pos":{"x":3,"y":1.5,"z":-1}}]})",
         {0, -0.1F, 1},
         90},
        {"mirror in the middle, spawn's yaw",
         true,
         R"({"interactables":[{"type":"mirror","pos":{"x":0.005,"y":1,"z":-1}},
             {"type":"spawn","pos":{"x":9,"y":0,"z":9},"rot_y":30}]})",
         {0, -0.1F, 1},
         150},
        {"mirror in the middle, no spawn",
         true,
         R"({"interactables":[{"type":"mirror","pos":{"x":0,"y":1,"z":-1}}]})",
         {0, -0.1F, 1},
         0},
        {"no renderers, the spawn element",
         false,
         R"({"interactables":[{"type":"mirror","pos":{"x":3,"y":1,"z":0}},
             {"type":"spawn","pos":{"x":1,"y":0,"z":2},"rot_y":90}]})",
         {1, 0, -2},
         90},
        {"no renderers, the legacy spawn",
         false,
         R"({"spawn":{"x":2,"y":0,"z":3,"rot_y":0},"interactables":[{"type":"mirror","pos":{"x":3,"y":1,"z":0}}]})",
         {2, 0, -3},
         180},
        {"no mirror",
         true,
         R"({"interactables":[{"type":"spawn","pos":{"x":1,"y":0,"z":2},"rot_y":90}]})",
         {1, 0, -2},
         90},
    };
    // The room's middle is used only with both renderers and a mirror. A mirror 0.005 from the
    // middle gives no usable direction, so the yaw comes from the spawn, 180 - 30 = 150, or is 0
    // without one. In the other cases position and yaw both come from the spawn: z 2 becomes -2,
    // and the legacy rot_y of 0 becomes 180.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Shown again for each case, so that finding it hidden is the work of this call.
        Fallback.SetActive(true);
        Backdrop.OnWorldReady(ManifestFromJson(c.Json), c.Renderers ? &Room() : &World().Create("WorldRoot"));
        EXPECT_FALSE(Fallback.ActiveSelf());
        EXPECT_LT(glm::distance(Space().Position(), c.Position), 1e-3F);
        EXPECT_LT(AngleApart(Yaw(Space()), c.Yaw), 0.05F);
    }
    EXPECT_TRUE(Logged("[HomeBackdropWorld] centre-spawn (0.00,-0.10,1.00) facing mirror @(3.00,1.50,1.00)"));
}

TEST_F(HomeBackdropWorldTest, OnceTheHeadSettlesTheGazeTurnsToTheMirrorAndTheStartUpTurnNoLongerUndoesIt)
{
    engine::SimulatedDevice& headset = PlaySimulatedHeadset();
    headset.Script().HeadTracked = true;
    headset.Script().Head = {{0.3F, 1.6F, -0.2F}, engine::Rotation::Yaw(-130)};
    // The world arrives before the rig's own turn, which waits a quarter of a second after tracking, is due.
    Step(1.0 / 72, 2);
    Mirror();
    Backdrop.OnWorldReady(ManifestFromJson(R"({"interactables":[{"type":"mirror","pos":{"x":3,"y":1.5,"z":-1}}]})"),
                          &Room());
    ASSERT_TRUE(RunUntil([&] { return Logged("[HomeBackdropWorld] recentred view to face mirror"); }, 5, 1.0 / 72));
    // Kept to show that the turn pivots on the head. Turning the space about its own origin would
    // swing the head round, as it stands about 0.36 to the side of it.
    const glm::vec3 headAfterTurn = Head().Position();

    // Five more seconds, far beyond the quarter second after which the rig's own turn would have
    // been due.
    Step(0.25, 20);
    const glm::vec3 toMirror = glm::vec3(3, 0, 1) - glm::vec3(Head().Position().x, 0, Head().Position().z);
    EXPECT_LT(AngleApart(Yaw(Head()), engine::Rotation::YawOf(toMirror)), 0.05F);
    EXPECT_LT(glm::distance(Head().Position(), headAfterTurn), 1e-3F) << "the head keeps its place on the floor";
    EXPECT_EQ(World().FindFirst<SpawnFaceTarget>(true), nullptr);
}

TEST_F(HomeBackdropWorldTest, AViewThatStaysVerticalIsNotTurnedAndAFailedLoadKeepsTheFallback)
{
    engine::SimulatedDevice& headset = PlaySimulatedHeadset();
    // Looking straight down leaves the gaze without a horizontal direction, so there is no yaw to
    // correct.
    headset.Script().Head = {{0, 1.6F, 0}, engine::Rotation::Euler({90, 0, 0})};
    Step(0.1, 2);
    Mirror();
    Backdrop.OnWorldReady(ManifestFromJson(R"({"interactables":[{"type":"mirror","pos":{"x":3,"y":1.5,"z":-1}}]})"),
                          &Room());
    // Taken after OnWorldReady, which already turns the space when it places the rig. The space is
    // compared and not the head, whose yaw means nothing here.
    const float yawBefore = Yaw(Space());
    Step(1.0 / 72, HomeBackdropWorld::MaxSettleFrames + 5);
    EXPECT_FALSE(Logged("[HomeBackdropWorld] recentred view"));
    EXPECT_LT(AngleApart(Yaw(Space()), yawBefore), 1e-3F);

    const char* failed = "[HomeBackdropWorld] default-home load failed; keeping procedural fallback.";
    // Compared as a difference, because the same line may have been logged earlier in the test.
    const int failuresBefore = CountLogged(failed);
    Fallback.SetActive(true);
    Backdrop.OnWorldReady(std::nullopt, nullptr);
    EXPECT_TRUE(Fallback.ActiveSelf());
    EXPECT_EQ(CountLogged(failed), failuresBefore + 1);
}

} // namespace
