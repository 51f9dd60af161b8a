/*
 * Shows an emote's name as a floating label over an avatar and checks its text, movement and
 * colour over its life. For finds or makes the reaction of an object, Show turns the key into
 * readable words and restarts the label, and the frame steps then move, scale, fade and finally
 * deactivate it. A last test renders the label and counts its tinted pixels. Those that animate
 * the label need a main camera, which it turns to.
 */
#include "Avatar/EmoteReaction.h"
#include "Core/Files.h"
#include "Core/Time.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Scene/Object.h"
#include "Text/TextMesh.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace quamel;

namespace {

// Each underscore becomes one space, so doubled and leading ones are kept, and the first letter of
// each word is raised. The other letters stay as they are ("NO"), and a first letter outside ASCII
// is raised as well.
TEST(EmoteReactionPrettyTest, UnderscoredKeysReadAsCapitalisedWords)
{
    const std::pair<const char*, const char*> cases[] = {
        {"big_wave", "Big Wave"},     {"happy", "Happy"},   {"a__b", "A  B"}, {"_x", " X"}, {"", ""},
        {"über alles", "Über Alles"}, {"Yes_NO", "Yes NO"},
    };
    for (const auto& [key, pretty] : cases)
        EXPECT_EQ(EmoteReaction::Pretty(key), pretty) << key;
}

class EmoteReactionTest : public testing_support::EngineFixture {
protected:
    // The camera stands three units in front of the avatar and carries the main tag. The avatar
    // gets a layer other than the default, so the test can tell that the label takes it over.
    EmoteReactionTest()
    {
        Avatar = &World().Create("avatar");
        Avatar->SetLayer(11);
        Avatar->Transform.SetPosition({1, 0, 2});
        auto& eye = World().Create("eye");
        eye.Tag = engine::Camera::MainTag;
        eye.Transform.SetPosition({1, 1.6F, -1});
        eye.AddComponent<engine::Camera>();
        Step();
    }

    engine::Object* Avatar = nullptr;
};

TEST_F(EmoteReactionTest, TheLabelPopsInRisesFacesTheCameraAndFadesOut)
{
    EXPECT_EQ(EmoteReaction::For(nullptr), nullptr);
    EmoteReaction* reaction = EmoteReaction::For(Avatar);
    ASSERT_NE(reaction, nullptr);
    // Asking twice gives the same reaction, so an avatar does not gather several labels.
    EXPECT_EQ(EmoteReaction::For(Avatar), reaction);

    const double start = engine::Time::Unscaled();
    reaction->Show("big_wave");
    engine::TextMesh* label = reaction->Label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Text, "Big Wave");
    EXPECT_EQ(label->Object().Name, "emote-reaction");
    EXPECT_EQ(label->Object().Layer(), 11);
    EXPECT_EQ(label->FontSize, 3);
    EXPECT_TRUE(label->Style.Bold);

    // What the label should look like a given number of seconds after Show; Rise is counted from
    // its base height of 2.4.
    struct Moment {
        double At;
        float Scale;
        float Rise;
        float Alpha;
    };
    // The scale grows evenly from 0.45 to 1 in 0.18 s, so at 0.09 s it is 0.45 + 0.55 / 2 = 0.725.
    // The rise is 0.1 a second up to 0.16. The alpha stays 1 until 1.8 s and falls to 0 at 2.6 s:
    // at 2.59 s 0.01 / 0.8 = 0.0125 is left.
    const Moment moments[] = {{0.0, 0.45F, 0, 1},       {0.09, 0.725F, 0.009F, 1}, {0.18, 1, 0.018F, 1},
                              {1.0, 1, 0.1F, 1},        {1.8, 1, 0.16F, 1},        {2.2, 1, 0.16F, 0.5F},
                              {2.59, 1, 0.16F, 0.0125F}};
    for (const Moment& moment : moments) {
        Step(start + moment.At - engine::Time::Unscaled());
        SCOPED_TRACE(moment.At);
        const engine::Transform& placed = label->Object().Transform;
        EXPECT_TRUE(label->Object().ActiveSelf());
        EXPECT_NEAR(placed.LocalScale().x, moment.Scale, 1e-3F);
        EXPECT_NEAR(placed.LocalPosition().y, 2.4F + moment.Rise, 1e-3F);
        EXPECT_NEAR(label->Color.a, moment.Alpha, 1e-3F);
        EXPECT_NEAR(label->Color.g, 0.93F, 1e-6F);
        // It reads from the camera: its +z points away from the eye.
        const glm::vec3 away = glm::normalize(placed.Position() - glm::vec3(1, 1.6F, -1));
        EXPECT_GT(glm::dot(placed.Forward(), away), 0.999F);
    }
    Step(start + 2.6 - engine::Time::Unscaled());
    EXPECT_FALSE(label->Object().ActiveSelf()) << "gone after its 2.6 s";
}

TEST_F(EmoteReactionTest, ANewShowRestartsTheLabelAndAnEmptyOneHidesIt)
{
    EmoteReaction* reaction = EmoteReaction::For(Avatar);
    reaction->Show("happy");
    Step(2.0);
    // By the check the first label would be 3 s old and gone. At 1 s into its own life the second
    // is still there, with full alpha, which shows that Show set the clock back.
    reaction->Show("sad");
    Step(1.0);
    EXPECT_TRUE(reaction->Label()->Object().ActiveSelf());
    EXPECT_EQ(reaction->Label()->Text, "Sad");
    EXPECT_EQ(reaction->Label()->Color.a, 1.0F);
    // An empty key hides the label within the call; no step is needed.
    reaction->Show("");
    EXPECT_FALSE(reaction->Label()->Object().ActiveSelf());
}

} // namespace

namespace {

// Starts real graphics, which the other label tests do without.
class EmoteReactionPictureTest : public testing_support::EngineFixture {};

TEST_F(EmoteReactionPictureTest, TheLabelReadsAboveTheAvatarInItsTint)
{
    std::string error;
    ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    auto& eye = World().Create("eye");
    eye.Tag = engine::Camera::MainTag;
    eye.Transform.SetPosition({0, 2.0F, -2.5F});
    auto& camera = eye.AddComponent<engine::Camera>();
    camera.ClearFlags = engine::CameraClear::Color;
    camera.BackgroundColor = {0.1F, 0.12F, 0.18F, 1};
    auto& avatar = World().Create("avatar");
    avatar.SetLayer(11);
    Step();
    EmoteReaction::For(&avatar)->Show("big_wave");
    // At half a second the label has its full size and has not begun to fade. It has risen 0.05
    // above 2.4, hence the 2.45 the camera is aimed at next.
    Step(0.5);
    eye.Transform.SetRotation(engine::Rotation::LookRotation(glm::vec3(0, 2.45F, 0) - eye.Transform.Position()));
    // The label faces the camera when it is stepped, so it gets one more frame after the camera
    // has turned.
    Step();

    const auto png = engine::Image::CaptureCameraPngNow(camera, 640, 360);
    // The picture is kept only if a folder is named; a failed write does not fail the test.
    if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
        (void)engine::Files::WriteAtomic(std::filesystem::path(folder) / "emote-label.png",
                                         std::string(png.begin(), png.end()));
    const engine::ImagePixels picture = engine::Image::Decode(png);
    int tinted = 0;
    int leftHalf = 0;
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            // Pixels lie row by row with four bytes each; the cast comes first so that the product
            // is worked out in std::size_t.
            const std::size_t at = (static_cast<std::size_t>(y) * picture.Width + x) * 4;
            // High red and green with low blue picks out the label's yellow; the dark blue
            // background fails on red and green.
            const bool yellow = picture.Rgba[at] > 200 && picture.Rgba[at + 1] > 180 && picture.Rgba[at + 2] < 150;
            tinted += yellow;
            leftHalf += yellow && x < picture.Width / 2;
        }
    EXPECT_GT(tinted, 1000) << "the label shows in its yellow";
    // In whole numbers, the left half must hold between 30 and 70 percent of the yellow pixels.
    // The margin is there because the letters are not symmetrical.
    EXPECT_GT(leftHalf * 10, tinted * 3) << "centred over the avatar";
    EXPECT_LT(leftHalf * 10, tinted * 7) << "centred over the avatar";
}

} // namespace
