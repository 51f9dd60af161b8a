/*
 * Checks that a load request ends in one callback with an avatar root, whether the source is a
 * path, a URL or bytes. When the source cannot be used, that root is the robot fallback and the
 * log gives the reason. Requests without a usable source are answered inside the call; the others
 * finish later, so tests run the engine until Received fills up. The tests on real avatars need
 * the sample files and are skipped without them.
 */
#include "Avatar/AvatarLoader.h"
#include "Avatar/RobotFallback.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "Core/Files.h"
#include "Core/Text.h"
#include "Render/Graphics.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vrm/VrmInstance.h"
#include "support/EngineFixture.h"
#include "support/GlbBytes.h"
#include "support/Samples.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace quamel;

namespace {

class AvatarLoaderTest : public testing_support::EngineFixture {
protected:
    // Created on first use and then shared by the whole test. The pointer is not reset when the
    // object is destroyed, so a test that destroys the loader must not call Loader() again.
    AvatarLoader& Loader()
    {
        if (!_loader)
            _loader = &World().Create("Loader").AddComponent<AvatarLoader>();
        return *_loader;
    }

    /// The callback of one request: every root it receives.
    AvatarLoader::ReadyCallback Collect()
    {
        return [this](engine::Object& root) { Received.push_back(engine::Ref<engine::Object>(&root)); };
    }

    // Counts everything received since the last clear. A test that loads several times must clear
    // Received first, or the wait ends at once on an old avatar.
    bool AwaitAvatars(std::size_t count, double seconds = 30)
    {
        return RunUntil([&] { return Received.size() >= count; }, seconds);
    }

    // Walks the whole tree, because a single child left on another layer would be drawn apart from
    // the rest of the avatar.
    static void ExpectEverythingOnLayer(const engine::Object& root, int layer)
    {
        EXPECT_EQ(root.Layer(), layer) << root.Name;
        for (const engine::Transform* child : root.Transform.Children())
            ExpectEverythingOnLayer(child->Owner(), layer);
    }

    /// A plain glTF file on disk, which the loader reads on a worker.
    std::string PlainGlbFile()
    {
        const std::filesystem::path path = DataDir / "plain.glb";
        const engine::Bytes bytes = testing_support::MakeGlb(R"({"asset":{"version":"2.0"}})");
        EXPECT_FALSE(engine::Files::WriteAtomic(path, engine::AsText(bytes)));
        return path.string();
    }

    std::vector<engine::Ref<engine::Object>> Received;

private:
    AvatarLoader* _loader = nullptr;
};

TEST_F(AvatarLoaderTest, NoSourceGivesTheRobotBeforeTheCallReturnsOnTheAvatarLayer)
{
    const std::string missing = (DataDir / "nowhere.vrm").string();
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"the robot by name", [&] { Loader().LoadFromUrl("robot", Collect()); }},
        {"an empty url", [&] { Loader().LoadFromUrl("", Collect()); }},
        {"empty bytes", [&] { Loader().LoadFromBytes({}, Collect()); }},
        {"an empty path", [&] { Loader().LoadFromPath("", Collect()); }},
        {"a missing file", [&] { Loader().LoadFromPath(missing, Collect()); }},
    };
    for (const auto& [what, load] : cases) {
        SCOPED_TRACE(what);
        Received.clear();
        load();
        // No frame is run between the call and this check, so the robot must have been delivered
        // before the load returned.
        ASSERT_EQ(Received.size(), 1U);
        ASSERT_TRUE(Received.front());
        EXPECT_EQ(Received.front()->Name, RobotFallback::RootName);
        ExpectEverythingOnLayer(*Received.front(), AvatarLoader::AfterPostFXLayer);
    }
    EXPECT_TRUE(Logged("[AvatarLoader] LoadFromPath: missing file '" + missing + "', using robot fallback"));
    EXPECT_TRUE(Logged("[AvatarLoader] LoadFromPath: missing file '', using robot fallback"));
    // A null callback is allowed.
    Loader().LoadFromUrl("robot", nullptr);
}

TEST_F(AvatarLoaderTest, TheAvatarGoesUnderTheParentWithItsLocalPlace)
{
    engine::Object& parent = World().Create("Holder");
    parent.Transform.SetPosition({3, 1, -2});
    Loader().Parent = &parent;
    Loader().LoadFromUrl("robot", Collect());
    ASSERT_EQ(Received.size(), 1U);
    EXPECT_EQ(Received.front()->Transform.Parent(), &parent.Transform);
    // The holder is at (3, 1, -2). Attaching while keeping a world position at the origin would
    // leave (-3, -1, 2) here, so zero shows that the avatar moves to its parent.
    EXPECT_EQ(Received.front()->Transform.LocalPosition(), glm::vec3(0));
}

TEST_F(AvatarLoaderTest, BytesThatAreNotAVrmGiveTheRobotWithTheReason)
{
    struct Case {
        const char* What;
        engine::Bytes Bytes;
    };
    engine::Bytes tooLong = testing_support::MakeGlb(R"({"asset":{"version":"2.0"},"extensionsUsed":["VRM"]})");
    // Byte 12 follows the 12-byte GLB header and is the low byte of the first chunk's length. The
    // JSON is 52 characters long, so 255 reaches past the end. The text does mention VRM, but the
    // chunk must be rejected before that counts.
    tooLong[12] = 0xFF; // the JSON chunk claims more than the file holds
    const Case cases[] = {
        {"a plain glTF", testing_support::MakeGlb(R"({"asset":{"version":"2.0"}})")},
        {"not a GLB", engine::Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"a chunk longer than the file", tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // All the cases expect the same robot and the same log lines, so leftovers from the
        // previous round would make this one pass without loading anything.
        Received.clear();
        Logs.clear();
        Loader().LoadFromBytes(c.Bytes, Collect());
        ASSERT_TRUE(AwaitAvatars(1));
        EXPECT_EQ(Received.front()->Name, RobotFallback::RootName);
        EXPECT_TRUE(Logged("[QUAMEL] VRM version detection / migration failed: "));
        EXPECT_TRUE(Logged("Not a VRM file — no `VRM` or `VRMC_vrm` extension in the GLB JSON chunk."));
    }
}

TEST_F(AvatarLoaderTest, ABrokenVrm0FileFailsItsMigrationAndGivesTheRobot)
{
    // The VRM key is enough to be recognised as version 0.x, but its empty object cannot be
    // migrated. This gets one step further than the files above, and the log names MigrationError.
    Loader().LoadFromBytes(testing_support::MakeGlb(R"({"asset":{"version":"2.0"},"extensions":{"VRM":{}}})"),
                           Collect());
    ASSERT_TRUE(AwaitAvatars(1));
    EXPECT_EQ(Received.front()->Name, RobotFallback::RootName);
    EXPECT_TRUE(Logged("[QUAMEL] VRM version detection / migration failed: engine::vrm::MigrationError: "));
    EXPECT_FALSE(Logged("[AvatarLoader] migrated VRM 0.x"));
}

TEST_F(AvatarLoaderTest, EveryVrm0SampleIsMigratedOnAWorkerAndItsSizesLogged)
{
    for (const char* name : {"vrm0_godette.vrm", "vrm0_witch.vrm", "vrm0_the_worm.vrm", "vrm0_cool_spaguetti.vrm"}) {
        SCOPED_TRACE(name);
        const auto path = testing_support::SamplePath(std::string("avatars/") + name);
        // The samples are not part of every setup. The skip leaves the whole test at the first
        // name that is not found.
        if (!path)
            GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
        const auto bytes = engine::Files::ReadBytes(*path);
        ASSERT_TRUE(bytes);
        Received.clear();
        Logs.clear();
        Loader().LoadFromPath(path->string(), Collect());
        // The file is read and migrated off the main thread: nothing arrives inside the call.
        EXPECT_TRUE(Received.empty());
        ASSERT_TRUE(AwaitAvatars(1, 60));
        // The size before migration must match the file exactly. The text stops at the arrow, so
        // the size after it is left open.
        EXPECT_TRUE(Logged(fmt::format("[AvatarLoader] migrated VRM 0.x → 1.0 ({} → ", bytes->size())));
        EXPECT_FALSE(Logged("migration failed"));
    }
}

TEST_F(AvatarLoaderTest, AVrmArrivesWithOneAdapterOnTheAvatarLayerAndItsCapabilitiesLogged)
{
    const auto path = testing_support::SamplePath("avatars/vrm0_godette.vrm");
    if (!path)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    engine::Object& parent = World().Create("Holder");
    Loader().Parent = &parent;
    Loader().LoadFromPath(path->string(), Collect());
    ASSERT_TRUE(AwaitAvatars(1, 120));
    engine::Object& root = *Received.front();
    ASSERT_NE(root.GetComponent<engine::vrm::VrmInstance>(), nullptr);
    EXPECT_EQ(root.Transform.Parent(), &parent.Transform);
    ExpectEverythingOnLayer(root, AvatarLoader::AfterPostFXLayer);
    // Its 16 hair bones on 8 chains, each chain ending in the tail its last bone swings toward.
    EXPECT_TRUE(Logged("[AvatarLoader] VRM loaded: name=Low-Poly Godette renderers=2 springBones=24"));
    EXPECT_TRUE(Logged("[AvatarLoader] caps animator=ok humanoid=True"));
    EXPECT_TRUE(Logged("[AvatarLoader] expression keys: [happy|preset=happy]"));
    // The total is one more than the four groups add up to: 4 + 5 + 3 + 4 is 16.
    EXPECT_TRUE(Logged("[AvatarLoader] caps emotes=4 visemes=5 blinks=3 lookats=4 total=17"));

    // Counts the adapters one by one, since GetComponent could not tell one from two.
    const auto adapters = [&] {
        int count = 0;
        for (const auto& component : root.Components())
            count += dynamic_cast<Vrm10AvatarAdapter*>(component.get()) != nullptr;
        return count;
    };
    EXPECT_EQ(adapters(), 1);
    // Handed over again, as an avatar that already has its adapter: it keeps the one.
    Loader().FinishVrmLoad(root, Collect());
    EXPECT_EQ(adapters(), 1);
    // The second hand-over still calls back, even though no new adapter was added.
    EXPECT_EQ(Received.size(), 2U);
}

TEST_F(AvatarLoaderTest, AFailedDownloadGivesTheRobotWithTheError)
{
    // A missing file given as a URL goes through the download, so the robot comes later and with a
    // different message than LoadFromPath gives for a missing path.
    const std::string missing = "file://" + (DataDir / "absent.vrm").string();
    Loader().LoadFromUrl(missing, Collect());
    ASSERT_TRUE(AwaitAvatars(1));
    EXPECT_EQ(Received.front()->Name, RobotFallback::RootName);
    EXPECT_TRUE(Logged("[QUAMEL] avatar download failed: "));
    EXPECT_TRUE(Logged("; using robot fallback"));
    EXPECT_FALSE(Logged(missing)) << "an error text never names the URL";
}

TEST_F(AvatarLoaderTest, ADownloadStopsAtItsSizeLimit)
{
    const std::filesystem::path huge = DataDir / "huge.vrm";
    {
        std::ofstream file(huge, std::ios::binary);
        file << "glTF";
    }
    // Sparse: the disk holds nearly nothing of it.
    std::filesystem::resize_file(huge, AvatarLoader::MaxDownloadBytes + 1);
    Loader().LoadFromUrl("file://" + huge.string(), Collect());
    ASSERT_TRUE(AwaitAvatars(1));
    EXPECT_EQ(Received.front()->Name, RobotFallback::RootName);
    EXPECT_TRUE(Logged("[QUAMEL] avatar download failed: "));
    EXPECT_FALSE(Logged("VRM version detection")) << "nothing of the cut-off file was looked at";
}

TEST_F(AvatarLoaderTest, OverlappingRequestsEachCallBackOnce)
{
    std::vector<std::string> order;
    // Each callback keeps its own copy of the name but refers to the shared order list, which
    // therefore has to outlive both requests.
    const auto named = [&](std::string name) { return [&order, name](engine::Object&) { order.push_back(name); }; };
    Loader().LoadFromPath(PlainGlbFile(), named("read"));
    Loader().LoadFromUrl("robot", named("at once"));
    ASSERT_TRUE(RunUntil([&] { return order.size() == 2; }));
    // The file was requested first but is answered second, because the robot needs no reading. A
    // later request neither cancels an earlier one nor waits for it.
    EXPECT_EQ(order, (std::vector<std::string>{"at once", "read"}));
}

TEST_F(AvatarLoaderTest, ALoaderDestroyedMidLoadCallsNothingBack)
{
    Loader().LoadFromPath(PlainGlbFile(), Collect());
    engine::Destroy(&Loader().Object());
    // Runs 30 more frames so that a late result from the worker has its chance to arrive. Checking
    // straight after Destroy would prove nothing.
    Step(1.0 / 72, 30);
    EXPECT_TRUE(Received.empty());
}

} // namespace
