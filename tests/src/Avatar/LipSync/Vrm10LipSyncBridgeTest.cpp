/*
 * Raises the analyser's reports by hand and checks the mouth weights the bridge writes to the
 * avatar. A report sets the phoneme and volume and updates the recent peak; the weights move only
 * when a frame is stepped, each easing toward its target. The last report stays in force until the
 * next, so one call can drive many frames.
 */
#include "Avatar/LipSync/Vrm10LipSyncBridge.h"
#include "../TinyVrmAvatar.h"
#include "Audio/LipSyncAnalyser.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quamel;
using avatar_test::TinyVrmAvatar;
using engine::vrm::ExpressionPreset;

namespace {

constexpr ExpressionPreset Aa = ExpressionPreset::Aa;
constexpr ExpressionPreset Oh = ExpressionPreset::Oh;

class Vrm10LipSyncBridgeTest : public testing_support::EngineFixture {
protected:
    Vrm10LipSyncBridgeTest()
    {
        Avatar = TinyVrmAvatar::Make(World(), {{ExpressionPreset::Aa},
                                               {ExpressionPreset::Ee},
                                               {ExpressionPreset::Ih},
                                               {ExpressionPreset::Oh},
                                               {ExpressionPreset::Ou}});
        Bridge = &World().Create("voice").AddComponent<Vrm10LipSyncBridge>();
        Bridge->Vrm = Avatar.Vrm;
        Step();
    }

    /// What the analyser would report after a block.
    void Hear(std::string_view phoneme, float volume) { Bridge->Analyser()->OnLipSyncUpdate.Raise(phoneme, volume); }

    TinyVrmAvatar Avatar;
    Vrm10LipSyncBridge* Bridge = nullptr;
};

TEST_F(Vrm10LipSyncBridgeTest, TheMouthOpensByTheVoiceAgainstItsOwnRecentPeak)
{
    ASSERT_NE(Bridge->Analyser(), nullptr);
    ASSERT_TRUE(Bridge->Analyser()->Profile()) << "the analyser carries the built-in profile";
    // The volume heard first, which sets the peak, and how far the mouth should then open for
    // 0.06.
    struct Case {
        float PreviousPeak;
        float Opening;
    };
    // 0.06 opens fully against a quiet peak; against 0.12 (decayed to 0.11988) it opens (0.055 / 0.11488)^0.65.
    const Case cases[] = {{0.02F, 1.0F}, {0.12F, std::pow(0.055F / 0.11488F, 0.65F)}};
    // A volume of 0.005 counts as silence and is taken off both volume and peak: 0.06 - 0.005 =
    // 0.055 and 0.11988 - 0.005 = 0.11488. After the peak of 0.02 the new volume is itself the
    // peak, so the ratio is 1.
    for (const Case& c : cases) {
        // Each case needs a bridge that has heard nothing, or the peak of the case before would
        // linger. Avatar and Bridge point into the old world after this and are made anew.
        Restart();
        Avatar = TinyVrmAvatar::Make(World(), {{Aa}});
        Bridge = &World().Create("voice").AddComponent<Vrm10LipSyncBridge>();
        Bridge->Vrm = Avatar.Vrm;
        Hear("A", c.PreviousPeak);
        Hear("A", 0.06F);
        EXPECT_EQ(Bridge->LastVolume(), 0.06F);
        Step();
        // One frame covers 0.35 of the way from 0, so the louder peak gives about 0.35 * 0.62 =
        // 0.217.
        EXPECT_NEAR(Avatar.Weight(Aa), 0.35F * c.Opening, 1e-4F) << "a third of the way in one frame";
    }
    EXPECT_NEAR(std::pow(0.055F / 0.11488F, 0.65F), 0.62F, 0.005F);
}

TEST_F(Vrm10LipSyncBridgeTest, AWeightRisesAThirdAndFallsATenthOfTheWayEachFrame)
{
    Hear("O", 0.06F);
    // After 40 frames 0.65^40 of the way is left, far below the tolerance.
    Step(1.0 / 72, 40);
    EXPECT_NEAR(Avatar.Weight(Oh), 1.0F, 1e-3F);

    Hear("A", 0.06F);
    float oh = Avatar.Weight(Oh);
    float aa = Avatar.Weight(Aa);
    for (int frame = 0; frame < 3; ++frame) {
        Step();
        // The shape no longer spoken falls while the new one rises, so for a few frames both are
        // open and the mouth blends from one to the other.
        oh *= 0.9F;
        aa += (1 - aa) * 0.35F;
        EXPECT_NEAR(Avatar.Weight(Oh), oh, 1e-4F);
        EXPECT_NEAR(Avatar.Weight(Aa), aa, 1e-4F);
    }

    // Too quiet: everything falls to closed, snapping shut below a thousandth.
    Hear("A", 0.004F);
    // Falling by a tenth from 1 takes 66 frames to get below 0.001, where the weight is set to 0.
    // Hence 80 frames and an exact comparison.
    Step(1.0 / 72, 80);
    EXPECT_EQ(Avatar.Weight(Aa), 0.0F);
    EXPECT_EQ(Avatar.Weight(Oh), 0.0F);
}

TEST_F(Vrm10LipSyncBridgeTest, PhonemesAnyCaseOpenTheirShapeAndOtherTextClosesTheMouth)
{
    const std::pair<const char*, ExpressionPreset> cases[] = {
        {"a", ExpressionPreset::Aa}, {"e", ExpressionPreset::Ee}, {"I", ExpressionPreset::Ih},
        {"o", ExpressionPreset::Oh}, {"u", ExpressionPreset::Ou},
    };
    for (const auto& [phoneme, preset] : cases) {
        Hear(phoneme, 0.06F);
        Step(1.0 / 72, 40);
        EXPECT_NEAR(Avatar.Weight(preset), 1.0F, 1e-3F) << phoneme;
    }
    // An unknown phoneme closes the mouth even at a volume that would open it fully.
    Hear("X", 0.06F);
    Step(1.0 / 72, 80);
    for (const auto& [phoneme, preset] : cases)
        EXPECT_EQ(Avatar.Weight(preset), 0.0F) << phoneme;
}

TEST_F(Vrm10LipSyncBridgeTest, WithoutAnAvatarNothingIsWritten)
{
    // The volume is still recorded without an avatar; only the writing of weights is left out.
    Bridge->Vrm = nullptr;
    Hear("A", 0.06F);
    Step(1.0 / 72, 10);
    EXPECT_EQ(Avatar.Weight(Aa), 0.0F);
    EXPECT_EQ(Bridge->LastVolume(), 0.06F);
}

} // namespace
