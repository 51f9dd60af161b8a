/*
 * Loads avatar files through the app's loader, poses them through the adapter and judges the
 * outcome by the real skeleton, the rendered picture, the log and the allocation counter. Each
 * test calls `Load` first, since that sets the `Avatar`, `Vrm`, `Adapter` and `Rig` pointers the
 * helpers read. `HoldHandsForward` then settles the body, derives hand targets from the measured
 * arm and keeps them, so a test can compare the bones with them or move them on. A file that
 * cannot be read as a VRM still yields an avatar root, so the tests look at the root's name and
 * components too.
 */
#include "Avatar/RobotFallback.h"
#include "Core/Files.h"
#include "Core/Text.h"
#include "LoadedAvatarFixture.h"
#include "support/AllocationCounter.h"
#include "support/Samples.h"

#include <filesystem>
#include <string>
#include <vector>

using avatar_testing::LoadedAvatarFixture;
using engine::vrm::HumanBone;

namespace {

class LoadedAvatarPoseTest : public LoadedAvatarFixture {
protected:
    /// How straight a finger is: 1 along the hand, less as it curls. None when the avatar has no such finger.
    std::optional<float> Straightness(HumanBone proximal, HumanBone distal, HumanBone hand) const
    {
        // `Skeleton` answers with the avatar root for an absent bone, which would give a plausible
        // but meaningless direction, so absence is settled first.
        if (!Rig->SkeletonBone(proximal) || !Rig->SkeletonBone(distal) || !Rig->SkeletonBone(hand))
            return std::nullopt;
        const glm::vec3 palm = glm::normalize(Skeleton(proximal) - Skeleton(hand));
        const glm::vec3 finger = glm::normalize(Skeleton(distal) - Skeleton(proximal));
        // Both directions are unit length, so this is the cosine of the bend: a finger bent by 60
        // degrees gives 0.5, one at a right angle gives 0.
        return glm::dot(palm, finger);
    }

    /// The length of the right arm, shoulder to wrist.
    float Reach() const
    {
        return glm::distance(Skeleton(HumanBone::RightUpperArm), Skeleton(HumanBone::RightLowerArm))
               + glm::distance(Skeleton(HumanBone::RightLowerArm), Skeleton(HumanBone::RightHand));
    }

    /// Both hands held forward before the shoulders, a little down and in; the right one pressing trigger and grip.
    void HoldHandsForward(int frames)
    {
        // The shoulders and the arm are measured below, so the body must first have taken its
        // standing pose.
        Stand(0.5);
        const float reach = Reach();
        // Scaled by the arm, so that avatars of different sizes get the same bend. With the inward
        // shift of 0.15 the target is about 0.78 of the arm's length from the shoulder, within
        // reach with the elbow bent.
        const glm::vec3 forward = reach * glm::vec3(0, -0.3F, 0.7F);
        // The left shoulder is at -x, so adding x brings this hand inward; the right hand
        // subtracts it.
        _left = {Skeleton(HumanBone::LeftUpperArm) + forward + glm::vec3(reach * 0.15F, 0, 0), glm::quat(1, 0, 0, 0)};
        _right = {Skeleton(HumanBone::RightUpperArm) + forward - glm::vec3(reach * 0.15F, 0, 0), glm::quat(1, 0, 0, 0)};
        _reach = reach;
        Adapter->ApplyHandStates(quamel::AvatarHandState::Default(), {1, 1, true});
        for (int i = 0; i < frames; ++i) {
            Adapter->Apply(Head(), _left, _right);
            Step(Frame);
        }
    }

    engine::Pose _left;
    engine::Pose _right;
    float _reach = 0;
};

TEST_F(LoadedAvatarPoseTest, EverySampleAvatarStandsFacingAheadAndReachesWithACurledPressedHand)
{
    // The bundled avatar is in the list regardless; a sample whose path is not found is left out
    // without failing the test.
    std::vector<std::pair<std::string, std::string>> avatars = {{"bundled", BundledAvatarPath()}};
    for (const char* name : {"vrm0_godette.vrm", "vrm0_witch.vrm", "vrm0_the_worm.vrm", "vrm0_cool_spaguetti.vrm",
                             "vrm1_binary_overridden.vrm", "vrm1_binary_overrides.vrm", "vrm1_debug_robot.vrm"}) {
        const auto path = testing_support::SamplePath(std::string("avatars/") + name);
        if (path)
            avatars.emplace_back(std::filesystem::path(name).stem().string(), path->string());
    }
    for (const auto& [name, path] : avatars) {
        SCOPED_TRACE(name);
        // The previous avatar has to go before the next one is posed and pictured. `Load` then
        // replaces the pointers that led into it.
        if (Avatar)
            engine::Destroy(Avatar);
        ASSERT_NE(Load(path), nullptr);
        // A non-null root alone does not prove that the file loaded, because the fallback robot
        // arrives through the same callback.
        ASSERT_NE(Avatar->Name, quamel::RobotFallback::RootName) << "a VRM, not the robot";
        ASSERT_NE(Vrm, nullptr);
        ASSERT_NE(Adapter, nullptr);
        ASSERT_NE(Rig, nullptr);
        EXPECT_EQ(Avatar->Layer(), quamel::AvatarLoader::AfterPostFXLayer);

        HoldHandsForward(90);
        // Facing +z with its left at -x: the real shoulders say so, not only the root.
        const glm::vec3 across = Skeleton(HumanBone::RightUpperArm) - Skeleton(HumanBone::LeftUpperArm);
        // Normalizing takes the shoulder width out: 0.9 allows about 26 degrees off the x axis for
        // any build.
        EXPECT_GT(glm::normalize(across).x, 0.9F) << "the right shoulder is at +x";
        EXPECT_GT((Avatar->Transform.Rotation() * glm::vec3(0, 0, 1)).z, 0.98F);
        const float head = Skeleton(HumanBone::Head).y;
        // Target, eye and distance all scale with the head's height, so small and tall avatars
        // fill the picture alike. A head at 1.5 m is seen from 3.15 m in front.
        const auto front =
            Look({0, 0.6F * head, 0}, {0, 0.75F * head, 2.1F * head}, 36, "loaded-avatar-" + name + "-front");
        // At 360 by 360 the figure has to cover more than 5184 pixels.
        EXPECT_GT(Figure(front), front.Width * front.Height / 25) << "the avatar is drawn";

        // A creature whose eyes are lower than a child's keeps its own size and has no arms to reach with.
        if (Adapter->EyeHeightFromRoot() == quamel::Vrm10AvatarAdapter::DefaultEyeHeight) {
            EXPECT_LT(head, 1.0F);
            continue;
        }
        EXPECT_GT(head, 1.2F) << "the head stands near the user's";
        EXPECT_LT(head, 1.8F);

        // Five percent of the arm, but at least 2 cm: an arm of 0.6 m allows 3 cm, one of 0.3 m
        // still 2 cm.
        const float near = std::max(0.02F, 0.05F * _reach);
        EXPECT_LT(glm::distance(Skeleton(HumanBone::LeftHand), _left.Position), near);
        EXPECT_LT(glm::distance(Skeleton(HumanBone::RightHand), _right.Position), near);

        const auto openIndex =
            Straightness(HumanBone::LeftIndexProximal, HumanBone::LeftIndexDistal, HumanBone::LeftHand);
        const auto pressedIndex =
            Straightness(HumanBone::RightIndexProximal, HumanBone::RightIndexDistal, HumanBone::RightHand);
        const auto openMiddle =
            Straightness(HumanBone::LeftMiddleProximal, HumanBone::LeftMiddleDistal, HumanBone::LeftHand);
        const auto pressedMiddle =
            Straightness(HumanBone::RightMiddleProximal, HumanBone::RightMiddleDistal, HumanBone::RightHand);
        // The open left hand is the yardstick for the pressed right one, so the curl is judged
        // against the avatar's own finger shape. An open value of 0.95 requires less than 0.55
        // when pressed. Avatars without these bones skip the check.
        if (openIndex && pressedIndex) {
            EXPECT_GT(*openIndex, 0.8F) << "the open hand's index stays out";
            EXPECT_LT(*pressedIndex, *openIndex - 0.4F) << "the trigger curls the index";
        }
        if (openMiddle && pressedMiddle)
            EXPECT_LT(*pressedMiddle, *openMiddle - 0.4F) << "the grip curls the middle finger";
    }
}

TEST_F(LoadedAvatarPoseTest, ABrokenFileGivesTheRobotWithItsWarning)
{
    const auto bundled = engine::Files::ReadBytes(BundledAvatarPath());
    ASSERT_TRUE(bundled);
    struct Case {
        const char* What;
        engine::Bytes Bytes;
        const char* Warning;
    };
    // The two cases stop at different stages, as their warnings tell: half a VRM gets as far as
    // the load itself, plain text already fails at version detection.
    const Case cases[] = {
        {"a truncated file", engine::Bytes(bundled->begin(), bundled->begin() + bundled->size() / 2),
         "[QUAMEL] VRM 1.0 load failed: "},
        {"a text file", engine::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'v', 'r', 'm'},
         "[QUAMEL] VRM version detection / migration failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Without this, a warning left from an earlier case could satisfy the check for the
        // present one.
        Logs.clear();
        const std::filesystem::path path = DataDir / "broken.vrm";
        // A true result means the write failed.
        ASSERT_FALSE(engine::Files::WriteAtomic(path, engine::AsText(c.Bytes)));
        ASSERT_NE(Load(path.string()), nullptr);
        EXPECT_EQ(Avatar->Name, quamel::RobotFallback::RootName);
        EXPECT_EQ(Vrm, nullptr);
        EXPECT_TRUE(Logged(c.Warning));
        EXPECT_EQ(Avatar->GetComponent<quamel::Vrm10AvatarAdapter>(), nullptr);
    }
}

TEST_F(LoadedAvatarPoseTest, APosedFrameAllocatesNothing)
{
    ASSERT_NE(Load(BundledAvatarPath()), nullptr);
    ASSERT_NE(Adapter, nullptr);
    // Walking forward with both hands held out, the right one pressing: every driver, the face and the springs work.
    HoldHandsForward(30);
    Adapter->ApplyHandStates({0.5F, 0.2F, true}, {1, 1, true});
    if (!testing_support::AllocationCounter::Available())
        GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
    glm::vec3 head = Head().Position;
    // Counting starts only after the avatar has been loaded and posed for a while, so allocations
    // made during that warm-up are not held against the steady frames.
    testing_support::AllocationCounter::Start();
    for (int frame = 0; frame < 72; ++frame) {
        // Head and hands advance by the same step, 1.2 m over the 72 frames, so the arms keep
        // their reach while the body walks.
        head.z += 1.2F * static_cast<float>(Frame);
        _left.Position.z += 1.2F * static_cast<float>(Frame);
        _right.Position.z += 1.2F * static_cast<float>(Frame);
        Adapter->Apply({head, glm::quat(1, 0, 0, 0)}, _left, _right);
        Step(Frame);
    }
    // The count spans `Apply` and the whole engine step of all 72 frames; a single allocation
    // fails the test.
    EXPECT_EQ(testing_support::AllocationCounter::Stop(), 0);
}

} // namespace
