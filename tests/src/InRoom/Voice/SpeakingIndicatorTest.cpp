/*
 * Steps a small world and checks where the speaking badge floats, which way it reads and when it
 * lights. A test builds an avatar, adds the indicator and binds it, either with Init to a peer of
 * a voice component or with InitLocal to a function that returns the user's own level. A Step then
 * has to run before placement or colour is checked, because the badge follows its target and its
 * level frame by frame. Remote speech is forced through the shared Voice; local speech comes from
 * a variable the level function captures.
 */
#include "InRoom/Voice/SpeakingIndicator.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Render/Camera.h"
#include "Render/Mesh.h"
#include "Render/Primitives.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Text/TextMesh.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using quamel::SpatialVoice;
using quamel::SpeakingIndicator;

namespace {

class SpeakingIndicatorTest : public testing_support::EngineFixture {
protected:
    SpeakingIndicatorTest() { Voice = &World().Create("SpatialVoice").AddComponent<SpatialVoice>(); }

    void Camera(glm::vec3 position)
    {
        engine::Object& head = World().Create("Head");
        head.Tag = engine::Camera::MainTag;
        head.AddComponent<engine::Camera>();
        head.Transform.SetPosition(position);
    }

    /// An avatar root with a body 1.8 m tall, standing at `at`.
    engine::Object& Avatar(glm::vec3 at)
    {
        engine::Object& root = World().Create("Remote-p");
        root.Transform.SetPosition(at);
        engine::Object& body = engine::Primitives::Create(engine::PrimitiveType::Cube, "Body");
        body.Transform.SetParent(&root.Transform, false);
        body.Transform.SetLocalPosition({0, 0.9F, 0});
        // A height of 1.8 about a centre at 0.9 puts the feet at 0 and the top at 1.8, the number
        // the height checks build on.
        body.Transform.SetLocalScale({0.5F, 1.8F, 0.3F});
        return root;
    }

    engine::Ref<SpatialVoice> Voice;
};

TEST_F(SpeakingIndicatorTest, ARemoteBadgeFloatsOverTheAvatarReadsTowardsTheViewerAndLightsWhileItsPeerSpeaks)
{
    // The eye is 3 m from the avatar along +z and lower than the badge. Tilting for even the 0.2 m
    // between the eye and the body's top would bring the dot product below down to about 0.998,
    // outside its tolerance, so the badge has to turn level.
    Camera({0, 1.6F, 0});
    engine::Object& avatar = Avatar({0, 0, 3});
    auto& badge = avatar.AddComponent<SpeakingIndicator>();
    badge.Init(Voice.Get(), "p", "");
    EXPECT_EQ(badge.Name(), "Player") << "an empty name is ignored";
    badge.SetName("Mika");
    Step();

    ASSERT_NE(badge.Badge(), nullptr);
    engine::TextMesh* label = badge.Label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Text, "Mika");
    EXPECT_FALSE(label->RichText) << "names come from strangers";
    const glm::vec3 at = badge.Badge()->Position();
    EXPECT_NEAR(at.x, 0, 1e-4F);
    EXPECT_NEAR(at.z, 3, 1e-4F);
    EXPECT_GT(at.y, 1.8F + SpeakingIndicator::AboveBounds) << "above the body's top";
    EXPECT_LT(at.y, 1.8F + SpeakingIndicator::AboveBounds + 0.5F + 1e-3F);
    // The text reads along its +z, so the badge looks from the camera towards itself.
    EXPECT_NEAR(glm::dot(badge.Badge()->Forward(), glm::vec3(0, 0, 1)), 1, 1e-4F);
    EXPECT_EQ(label->Color, badge.IdleName);

    // The id must be the one given to Init. One step is enough in both directions here: a forced
    // level of 0 brings the idle colour back at once, without the slow fall of the local badge.
    Voice->DebugForceSpeaking("p", 0.5F);
    Step();
    EXPECT_EQ(label->Color, badge.Tint);
    Voice->DebugForceSpeaking("p", 0);
    Step();
    EXPECT_EQ(label->Color, badge.IdleName);

    badge.SetName("Mika Two");
    // No step lies between, so SetName has to write into the label itself.
    EXPECT_EQ(label->Text, "Mika Two");
    badge.SetName("");
    EXPECT_EQ(label->Text, "Mika Two");
}

TEST_F(SpeakingIndicatorTest, OverASkinnedAvatarTheBadgeFloatsJustAboveItsHeadNotTheRoomLeftForCulling)
{
    Camera({0, 1.6F, 0});
    engine::Object& avatar = World().Create("Remote-p");
    avatar.Transform.SetPosition({0, 0, 3});
    engine::Object& body = World().Create("Body", &avatar.Transform);
    auto& skin = body.AddComponent<engine::SkinnedMeshRenderer>();
    skin.SharedMesh = std::make_shared<engine::Mesh>();
    skin.SharedMesh->Positions = {{-0.3F, 0, -0.1F}, {0.3F, 1.8F, 0.1F}, {0, 0.9F, 0}};
    skin.SharedMesh->Indices = {0, 1, 2};
    // A blend shape that could raise the head, but is not applied.
    skin.SharedMesh->Morphs.resize(1);
    // The delta belongs to the top vertex and could lift it from 1.8 to 2.4. A badge placed over
    // that height would sit 0.6 above the expected base and break the upper limit of 0.5 below.
    skin.SharedMesh->Morphs[0].PositionDeltas = {glm::vec3(0), {0, 0.6F, 0}, glm::vec3(0)};
    // Comes after the positions and the morph, so that the bounds are worked out from the finished
    // mesh.
    skin.SharedMesh->RecalculateBounds();
    skin.Bones = {&avatar.Transform};
    // One bone with an identity bind pose adds no offset, and the root stands at y 0, so heights
    // in the mesh are heights in the world.
    skin.BindPoses = {glm::mat4(1)};
    skin.RootBone = &avatar.Transform;
    auto& badge = avatar.AddComponent<SpeakingIndicator>();
    badge.Init(Voice.Get(), "p", "Mika");
    Step();

    ASSERT_NE(badge.Badge(), nullptr);
    const float y = badge.Badge()->Position().y;
    EXPECT_GT(y, 1.8F + SpeakingIndicator::AboveBounds) << "above the head";
    EXPECT_LT(y, 1.8F + SpeakingIndicator::AboveBounds + 0.5F + 1e-3F)
        << "not over the room left for limbs and blend shapes";
}

TEST_F(SpeakingIndicatorTest, ABadgeWithoutBoundsStandsItsHeightOverTheObject)
{
    engine::Object& holder = World().Create("Remote-q");
    holder.Transform.SetPosition({1, 0, 2});
    auto& badge = holder.AddComponent<SpeakingIndicator>();
    // Nothing here has a renderer, so there are no bounds to stand on and the badge's own Height
    // decides.
    badge.Init(nullptr, "q", "Q");
    Step();
    ASSERT_NE(badge.Badge(), nullptr);
    const glm::vec3 at = badge.Badge()->Position();
    // Together the two checks allow Height + 0.125 up to Height + 0.505: the first sets the upper
    // end, the second cuts off what lies below.
    EXPECT_NEAR(at.y, badge.Height + 0.125F, 0.38F);
    EXPECT_GE(at.y, badge.Height + 0.125F);
    EXPECT_FALSE(badge.Speaking()) << "no voice component: never speaking";
}

TEST_F(SpeakingIndicatorTest, TheOwnBadgeShowsOnlyInMirrorsHearsItsLevelAndGivesUpOnAMissingMirror)
{
    float level = 0;
    engine::Object& avatar = Avatar({0, 0, 0});
    auto& badge = avatar.AddComponent<SpeakingIndicator>();
    badge.InitLocal([&] { return level; }, "Me");
    Step();
    ASSERT_NE(badge.Badge(), nullptr);
    EXPECT_EQ(badge.Badge()->Owner().Layer(), SpeakingIndicator::MirrorOnlyLayer);
    // The label is checked on its own, since a label left on another layer would show outside
    // mirrors even with its badge hidden.
    EXPECT_EQ(badge.Label()->Transform().Owner().Layer(), SpeakingIndicator::MirrorOnlyLayer);

    // Ten searches, thirty frames apart, then the badge stops moving.
    int frames = 1;
    // The count starts at 1 for the step already made; 400 only ends the loop if the search never
    // gives up.
    for (; !badge.MirrorSearchExhausted() && frames < 400; ++frames)
        Step();
    // Ten searches have nine gaps between them, so at thirty frames apart the last falls no sooner
    // than frame 270, and no later than 302 with the slack below.
    EXPECT_GE(frames, 9 * SpeakingIndicator::MirrorSearchEveryFrames);
    EXPECT_LE(frames, 10 * SpeakingIndicator::MirrorSearchEveryFrames + 2);
    level = 1;
    Step(1.0 / 72, 3);
    // A live badge would light in its first frame at level 1, as the next test shows for a level
    // of only 0.1.
    EXPECT_FALSE(badge.Speaking()) << "no longer updated";
}

TEST_F(SpeakingIndicatorTest, TheOwnBadgeFacesOutOfTheMirrorAndLightsWithTheMicrophone)
{
    // A mirror on the wall ahead, its front towards the user.
    engine::Object& mirror = World().Create(SpeakingIndicator::MirrorName);
    mirror.Transform.SetPosition({0, 1.5F, 2});
    mirror.Transform.SetRotation(engine::Rotation::LookRotation({0, 0, -1}));
    float level = 0;
    engine::Object& avatar = Avatar({0, 0, 0});
    auto& badge = avatar.AddComponent<SpeakingIndicator>();
    badge.InitLocal([&] { return level; }, "Me");
    Step(1.0 / 72, 2);
    ASSERT_NE(badge.Badge(), nullptr);
    // In front of the mirror, the badge looks into it, as the user does.
    EXPECT_NEAR(glm::dot(badge.Badge()->Forward(), glm::vec3(0, 0, 1)), 1, 1e-4F);
    // The mirror keeps its rotation, so its front still points along -z and the avatar at 0 is now
    // behind it. The badge has to turn right round.
    mirror.Transform.SetPosition({0, 1.5F, -2});
    Step();
    EXPECT_NEAR(glm::dot(badge.Badge()->Forward(), glm::vec3(0, 0, -1)), 1, 1e-4F) << "behind its front";

    level = 0.1F;
    Step();
    EXPECT_TRUE(badge.Speaking()) << "0.05 after one frame";
    level = 0;
    int frames = 0;
    // After 13 steps the level is about 0.0127, still speaking; after 14 it is about 0.0114. The
    // condition is read before each step, so the count is the number of steps taken.
    for (; badge.Speaking() && frames < 100; ++frames)
        Step();
    EXPECT_EQ(frames, 14) << "0.05 x 0.9^14 is the first level at or below 0.012";
}

} // namespace
