/*
 * Checks which avatar LocalAvatarMirror starts with, how it swaps to another, and where the avatar
 * stands. Most tests restart the engine with chosen environment variables, build a head and a
 * mirror, and step until the avatar is there. A robot placeholder fills in until a load finishes,
 * after which the placeholder and the loader's holder must be gone. AvatarLibrary holds the stored
 * avatars and the active hash, and it is shared between these tests' direct calls and the mirror.
 * Two tests need sample files and are skipped without them.
 */
#include "Home/LocalAvatarMirror.h"
#include "Avatar/AvatarLibrary.h"
#include "Avatar/RobotFallback.h"
#include "Core/Files.h"
#include "Core/Text.h"
#include "Render/Camera.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "support/EngineFixture.h"
#include "support/GlbBytes.h"
#include "support/Samples.h"

#include <string>
#include <vector>

using namespace quamel;
using Kind = LocalAvatarMirror::StartupSource::Kind;

namespace {

class LocalAvatarMirrorTest : public testing_support::EngineFixture {
protected:
    /// A head camera under a tracking space, and the component on its own object at `floor`.
    LocalAvatarMirror& Build(float floor = 0)
    {
        // The camera gets a parent of its own, apart from the mirror's holder, so head movement
        // and the holder's floor height can be set independently.
        engine::Object& space = World().Create("TrackingSpace");
        Head = &World().Create("CenterEyeAnchor", &space.Transform);
        Head->Tag = engine::Camera::MainTag;
        Head->AddComponent<engine::Camera>();
        Head->Transform.SetLocalPosition({0, 1.6F, 0});
        engine::Object& holder = World().Create(LocalAvatarMirror::HolderName);
        holder.Transform.SetPosition({0, floor, 0});
        return holder.AddComponent<LocalAvatarMirror>();
    }

    // Replaces the whole environment before restarting, so variables from an earlier call do not
    // linger. Call it before Build, because the objects of the old engine do not carry over.
    void RestartWith(std::map<std::string, std::string> variables)
    {
        Environment = std::move(variables);
        Restart();
    }

    /// A library entry whose file is a plain glTF, which loads as the robot.
    std::string AddPlainEntry(const std::string& name)
    {
        // The name goes into the extras field so that entries with different names have different
        // bytes. For "mine" the JSON is {"asset":{"version":"2.0"},"extras":"mine"}.
        const engine::Bytes bytes =
            testing_support::MakeGlb(fmt::format(R"({{"asset":{{"version":"2.0"}},"extras":"{}"}})", name));
        return AvatarLibrary::Add(bytes, name + ".vrm", "test", "", "", std::nullopt, "").hash;
    }

    // Looks at direct children only. Each matching name adds one, so a leftover or a duplicate
    // object shows up as a count other than the expected one.
    static int CountNamed(const engine::Object& parent, std::string_view name)
    {
        int count = 0;
        for (const engine::Transform* child : parent.Transform.Children())
            count += child->Owner().Name == name;
        return count;
    }

    // Set by Build and null before it.
    engine::Object* Head = nullptr;
};

TEST_F(LocalAvatarMirrorTest, TheStartupAvatarComesFromTheOverridesThenTheLibrary)
{
    struct Case {
        std::map<std::string, std::string> Variables;
        Kind From;
        std::string Location;
        bool Override;
    };
    // The path wins over the URL, and the URL wins over the default setting. An empty path counts
    // as not set, and only the exact lower-case "robot" turns loading off, so "Robot" still leads
    // to the bundled avatar.
    const Case cases[] = {
        {{{"QUAMEL_AVATAR_PATH", "/a.vrm"}, {"QUAMEL_AVATAR_URL", "http://127.0.0.1/b.vrm"}},
         Kind::Path,
         "/a.vrm",
         true},
        {{{"QUAMEL_AVATAR_URL", "http://127.0.0.1/b.vrm"}, {"QUAMEL_AVATAR_DEFAULT", "robot"}},
         Kind::Url,
         "http://127.0.0.1/b.vrm",
         true},
        {{{"QUAMEL_AVATAR_PATH", ""}, {"QUAMEL_AVATAR_DEFAULT", "robot"}}, Kind::Nothing, "", false},
        {{{"QUAMEL_AVATAR_DEFAULT", "Robot"}}, Kind::Url, "bundled", false},
        {{}, Kind::Url, "bundled", false},
    };
    for (const Case& c : cases) {
        RestartWith(c.Variables);
        const auto source = LocalAvatarMirror::ChooseStartupSource();
        SCOPED_TRACE(c.Location);
        EXPECT_EQ(source.From, c.From);
        // The word "bundled" in a case is a marker for the real address, which is asked for here,
        // after the restart.
        EXPECT_EQ(source.Location, c.Location == "bundled" ? AvatarLibrary::BundledDefaultUrl() : c.Location);
        EXPECT_EQ(source.Override, c.Override);
    }
    EXPECT_TRUE(Logged("[LocalAvatarMirror] empty library; bundled ReziZizor fallback: file://"));
}

TEST_F(LocalAvatarMirrorTest, TheLibrarysActiveAvatarIsChosenWhileItsFileExists)
{
    AvatarLibrary::EnsureLoaded();
    const std::string hash = AddPlainEntry("mine");
    // Adding an entry does not by itself show which avatar is wanted, so the test marks it as used
    // to make it the active one.
    AvatarLibrary::MarkUsed(hash);
    auto source = LocalAvatarMirror::ChooseStartupSource();
    EXPECT_EQ(source.From, Kind::Path);
    EXPECT_EQ(source.Location, AvatarLibrary::PathFor(hash)->string());
    EXPECT_TRUE(Logged("[LocalAvatarMirror] library active hash=" + hash + " path="));

    // Only the file is removed, not the library entry. The choice has to notice this and fall back
    // to the bundled avatar instead of returning a dead path.
    std::filesystem::remove(*AvatarLibrary::PathFor(hash));
    source = LocalAvatarMirror::ChooseStartupSource();
    EXPECT_EQ(source.From, Kind::Url);
    EXPECT_EQ(source.Location, AvatarLibrary::BundledDefaultUrl());
}

TEST_F(LocalAvatarMirrorTest, TheRobotStandsInAtOnceOnTheMirrorOnlyLayer)
{
    // With "robot" no load is started, so the placeholder stays and can be inspected.
    RestartWith({{"QUAMEL_AVATAR_DEFAULT", "robot"}});
    LocalAvatarMirror& mirror = Build();
    Step();
    ASSERT_TRUE(mirror.AvatarRoot);
    EXPECT_EQ(mirror.AvatarRoot->Name, LocalAvatarMirror::PlaceholderName);
    EXPECT_EQ(mirror.AvatarRoot->Transform.Parent(), &mirror.Transform());
    std::vector<engine::Renderer*> renderers;
    // Every renderer below the avatar is collected, because a single part on another layer would
    // break the mirror-only rule. The count is also compared with the logged one.
    mirror.AvatarRoot->GetComponentsInChildren(renderers, true);
    for (const engine::Renderer* renderer : renderers)
        EXPECT_EQ(renderer->Object().Layer(), LocalAvatarMirror::MirrorOnlyLayer);
    EXPECT_TRUE(
        Logged(fmt::format("[LocalAvatarMirror] spawned avatar with {} renderer(s); scene=", renderers.size())));
    EXPECT_EQ(LocalAvatarMirror::Instance(), &mirror);
    // Destroying the mirror must clear the shared instance, or later callers would hold a pointer
    // to a dead object.
    engine::Destroy(&mirror.Object());
    Step();
    EXPECT_EQ(LocalAvatarMirror::Instance(), nullptr);
}

TEST_F(LocalAvatarMirrorTest, AMissingOverrideFileIsWornAsTheRobotAndReplacesThePlaceholder)
{
    // The path is chosen without asking whether the file exists. The failed load then delivers a
    // robot under the startup avatar's name, which tells it apart from the placeholder.
    RestartWith({{"QUAMEL_AVATAR_PATH", "/nowhere/at/all.vrm"}});
    LocalAvatarMirror& mirror = Build();
    Step();
    ASSERT_TRUE(mirror.AvatarRoot);
    EXPECT_EQ(mirror.AvatarRoot->Name, LocalAvatarMirror::StartupAvatarName);
    EXPECT_EQ(mirror.AvatarRoot->Layer(), LocalAvatarMirror::MirrorOnlyLayer);
    EXPECT_TRUE(Logged("[LocalAvatarMirror] QUAMEL_AVATAR_PATH override: /nowhere/at/all.vrm"));
    EXPECT_TRUE(Logged("[LocalAvatarMirror] swapped to VRM with 31 renderer(s)"));
    // The new avatar is already worn after the first frame. One more frame gives the removal of
    // the placeholder and the loader's holder time to finish.
    Step();
    EXPECT_EQ(CountNamed(mirror.Object(), LocalAvatarMirror::PlaceholderName), 0);
    EXPECT_EQ(CountNamed(mirror.Object(), LocalAvatarMirror::StartupAvatarName), 1);
    EXPECT_EQ(CountNamed(mirror.Object(), LocalAvatarMirror::StartupLoaderName), 0) << "the loader's holder stays";
}

TEST_F(LocalAvatarMirrorTest, WhatIsAddedToANewAvatarWithinHalfASecondGoesToTheMirrorOnlyLayer)
{
    // A missing file gives a new avatar within one frame, without the need for a real model.
    RestartWith({{"QUAMEL_AVATAR_PATH", "/nowhere.vrm"}});
    LocalAvatarMirror& mirror = Build();
    Step();
    // Hangs a new cube under the worn avatar without setting its layer, so a later change of layer
    // can only come from the mirror. AvatarRoot must already be set.
    const auto addPart = [&](const char* name) {
        engine::Object& part = engine::Primitives::Create(engine::PrimitiveType::Cube, name);
        part.Transform.SetParent(&mirror.AvatarRoot->Transform, false);
        return engine::Ref<engine::Object>(&part);
    };
    const auto early = addPart("Early");
    Step(0.1, 2);
    EXPECT_EQ(early->Layer(), LocalAvatarMirror::MirrorOnlyLayer);
    // 0.2 s and then 0.4 s make 0.6 s since the avatar arrived, which is past the half second in
    // which added parts are moved. The late part therefore keeps layer 0.
    Step(0.2, 2);
    const auto late = addPart("Late");
    Step(0.1, 3);
    EXPECT_EQ(late->Layer(), 0);
}

TEST_F(LocalAvatarMirrorTest, AnUnknownHashSwapsNothing)
{
    RestartWith({{"QUAMEL_AVATAR_DEFAULT", "robot"}});
    LocalAvatarMirror& mirror = Build();
    Step();
    const std::string before = AvatarLibrary::ActiveHash();
    // The hash belongs to no entry. The swap must stop before it changes the worn avatar or the
    // active hash.
    mirror.SwapAndMarkActive(std::string(64, 'a'));
    Step();
    EXPECT_TRUE(Logged("[LocalAvatarMirror] SwapAndMarkActive: library has no file for hash " + std::string(64, 'a')));
    EXPECT_EQ(mirror.AvatarRoot->Name, LocalAvatarMirror::PlaceholderName);
    EXPECT_EQ(AvatarLibrary::ActiveHash(), before);
}

TEST_F(LocalAvatarMirrorTest, TheAvatarAskedForLastIsWornWhenLoadsOverlap)
{
    const auto vrm0 = testing_support::SamplePath("avatars/vrm0_godette.vrm");
    if (!vrm0)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    RestartWith({{"QUAMEL_AVATAR_DEFAULT", "robot"}});
    LocalAvatarMirror& mirror = Build();
    Step();
    // The first takes a migration on a worker; the second fails at the sniff and so arrives first.
    const auto bytes = engine::Files::ReadBytes(*vrm0);
    const std::string slow =
        AvatarLibrary::Add(engine::AsBytes(*bytes), "slow.vrm", "test", "", "", std::nullopt, "").hash;
    // The plain file carries no VRM data and ends up as a robot, which is enough here because the
    // test is about the order of arrival.
    const std::string fast = AddPlainEntry("fast");
    mirror.SwapAndMarkActive(slow);
    EXPECT_EQ(AvatarLibrary::ActiveHash(), slow) << "marked before it has loaded";
    // Asked for while the first load is still running. From here on the slow result is out of
    // date, however good it is.
    mirror.SwapAndMarkActive(fast);
    // Waits until the slow avatar has really arrived and been dropped. Checking sooner would prove
    // nothing about a late arrival.
    ASSERT_TRUE(
        RunUntil([&] { return Logged("[LocalAvatarMirror] dropped an avatar that a later one overtook"); }, 60));
    Step(1.0 / 72, 2);
    // Dropping the overtaken avatar must not bring back its hash, which had been marked active
    // when it was asked for.
    EXPECT_EQ(AvatarLibrary::ActiveHash(), fast);
    EXPECT_EQ(mirror.AvatarRoot->Name, LocalAvatarMirror::LibraryAvatarName);
    EXPECT_EQ(CountNamed(mirror.Object(), LocalAvatarMirror::LibraryAvatarName), 1);
    EXPECT_EQ(CountNamed(mirror.Object(), LocalAvatarMirror::PlaceholderName), 0);
    EXPECT_EQ(CountNamed(mirror.Object(), LocalAvatarMirror::SwapLoaderName), 0);
}

TEST_F(LocalAvatarMirrorTest, TheWornLibraryAvatarLendsItsThumbnailAndAnOverrideLendsNone)
{
    const auto godette = testing_support::SamplePath("avatars/vrm0_godette.vrm");
    if (!godette)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    const auto bytes = engine::Files::ReadBytes(*godette);
    AvatarLibrary::EnsureLoaded();
    const std::string hash =
        AvatarLibrary::Add(engine::AsBytes(*bytes), "godette.vrm", "test", "", "", std::nullopt, "").hash;
    // The entry remains in the library across the restarts below, so the second run can start with
    // it.
    AvatarLibrary::MarkUsed(hash);

    // Another avatar by override: the active entry is not what is worn, so it gets no thumbnail of it.
    RestartWith({{"QUAMEL_AVATAR_PATH", godette->string()}});
    LocalAvatarMirror* mirror = &Build();
    ASSERT_TRUE(RunUntil([&] { return Logged("[LocalAvatarMirror] swapped to VRM with"); }, 120));
    // The override points to the same model as the active entry, yet nothing is attached. What
    // counts is how the avatar was chosen, not whether the files are alike.
    EXPECT_FALSE(AvatarLibrary::ThumbBytesFor(hash));
    EXPECT_FALSE(Logged("attached VRM-embedded thumbnail"));

    // Without variables the active library entry is worn, and this time its embedded picture is
    // stored with the entry.
    RestartWith({});
    mirror = &Build();
    ASSERT_TRUE(RunUntil([&] { return Logged("[LocalAvatarMirror] swapped to VRM with"); }, 120));
    EXPECT_TRUE(Logged("[LocalAvatarMirror] attached VRM-embedded thumbnail to library entry hash=" + hash));
    const auto thumb = AvatarLibrary::ThumbBytesFor(hash);
    ASSERT_TRUE(thumb);
    // Every PNG file begins with the byte 0x89 followed by the letters PNG.
    EXPECT_TRUE(engine::AsText(*thumb).starts_with("\x89PNG"));

    // The VRM got its lip-sync child on the mirror-only layer, once however often it is asked.
    LocalAvatarMirror::MountLocalLipSync(mirror->AvatarRoot.Get());
    // Loading has already mounted the lip-sync child, so this extra call must find it and add no
    // second one.
    EXPECT_EQ(CountNamed(*mirror->AvatarRoot, LocalAvatarMirror::LipSyncName), 1);
    EXPECT_EQ(mirror->AvatarRoot->Transform.Find(LocalAvatarMirror::LipSyncName)->Owner().Layer(),
              LocalAvatarMirror::MirrorOnlyLayer);
    engine::Object& robot = RobotFallback::Build(nullptr);
    // The robot is not a VRM, so asking for lip sync on it leaves it unchanged.
    LocalAvatarMirror::MountLocalLipSync(&robot);
    EXPECT_EQ(CountNamed(robot, LocalAvatarMirror::LipSyncName), 0);
}

TEST_F(LocalAvatarMirrorTest, TheAvatarStandsOnTheHoldersFloorUnderTheHeadTurnedLikeIt)
{
    RestartWith({{"QUAMEL_AVATAR_DEFAULT", "robot"}, {"QUAMEL_AVATAR_PATH", ""}});
    // The holder stands at 0.25 so that a root height taken from the head or from the world's
    // origin would be noticed.
    LocalAvatarMirror& mirror = Build(0.25F);
    mirror.DebugLog = true;
    Head->Transform.SetLocalPosition({1, 1.7F, 2});
    // Pitch and roll are added to the yaw so the test can show that the avatar ignores them.
    Head->Transform.SetLocalRotation(engine::Rotation::Euler({20, 90, 5}));
    Step(0.5, 3);
    const glm::vec3 root = mirror.AvatarRoot->Transform.Position();
    EXPECT_NEAR(root.x, 1, 1e-5F);
    // The root takes x and z from the head but its height from the holder: 0.25, not 1.7.
    EXPECT_NEAR(root.y, 0.25F, 1e-5F);
    EXPECT_NEAR(root.z, 2, 1e-5F);
    const glm::vec3 forward = mirror.AvatarRoot->Transform.Forward();
    // A yaw of 90 degrees turns forward from +z to +x. If the pitch of 20 degrees came through as
    // well, y would be about 0.34 away from zero.
    EXPECT_NEAR(forward.x, 1, 1e-4F);
    EXPECT_NEAR(forward.y, 0, 1e-4F);
    EXPECT_TRUE(Logged("[LocalAvatarMirror] cam=CenterEyeAnchor headW=(1.00,1.70,2.00) avRoot=(1.00,0.25,2.00) "
                       "avActive=True avLayer=6 mirrorPos.y=0.25"));
}

} // namespace
