/*
 * Plays emotes on a tiny avatar and reads back the expression weights while the unscaled clock is
 * stepped by hand. Play looks a name up among the avatar's emotes, starts a fade in, hold and fade
 * out, and logs what it did. Clear starts the fade out early. The tests also cover name clashes,
 * refused names, the count of binds behind an expression and an applier that has no avatar.
 */
#include "Avatar/EmoteApplier.h"
#include "TinyVrmAvatar.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quamel;
using avatar_test::Described;
using avatar_test::TinyVrmAvatar;
using engine::vrm::ExpressionKey;
using engine::vrm::ExpressionPreset;

namespace {

const ExpressionKey Happy = ExpressionKey::CreateFromPreset(ExpressionPreset::Happy);

class EmoteApplierTest : public testing_support::EngineFixture {
protected:
    // The list holds two customs that differ only in case, presets that are not emotes, and a
    // "Shrug" without binds, so that lookup, refusal and the bind probe each have something to
    // meet. The avatar is set before the first step.
    EmoteApplierTest()
    {
        Avatar = TinyVrmAvatar::Make(World(), {{ExpressionPreset::Neutral},
                                               {ExpressionPreset::Happy},
                                               {ExpressionPreset::Blink},
                                               {ExpressionPreset::Aa},
                                               {ExpressionPreset::LookUp},
                                               {ExpressionPreset::Custom, "Big_Wave"},
                                               {ExpressionPreset::Sad},
                                               {ExpressionPreset::Custom, "big_wave"},
                                               {ExpressionPreset::Custom, "Shrug", false}});
        Applier = &Avatar.Root->AddComponent<EmoteApplier>();
        Applier->Vrm = Avatar.Vrm;
        Step();
    }

    /// Steps to `seconds` after the emote started and gives its weight as the face gets it.
    float WeightAt(double startedAt, double seconds, const ExpressionKey& key = Happy)
    {
        // Steps by the difference to the present clock, so times passed in a row are all measured
        // from the same start and rounding does not add up. They must ascend.
        Step(startedAt + seconds - engine::Time::Unscaled());
        return Avatar.Weight(key);
    }

    TinyVrmAvatar Avatar;
    EmoteApplier* Applier = nullptr;
};

// One play and its expected envelope. An infinite EndsAt marks an emote that ends only through
// Clear.
struct EnvelopeCase {
    const char* Name;
    float DurationMs;
    const char* Logged;
    /// Seconds after the start and the weight then.
    std::vector<std::pair<double, float>> Weights;
    double EndsAt;
};

TEST_F(EmoteApplierTest, AnEmoteFadesInHoldsAndFadesOutAsItsDurationSays)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The fade in takes 0.12 s and the fade out 0.4 s, and the hold is what the duration leaves: 3
    // - 0.12 - 0.4 = 2.48 s. For 500 ms that would be negative, so the hold is 0.05 s and the
    // emote lasts 0.57 s, longer than asked. A duration of 0 holds without end.
    const EnvelopeCase cases[] = {
        {"happy",
         3000,
         "[EmoteApplier] Play 'happy' hold=2.48s",
         {{0.06, 0.5F}, {0.12, 1}, {2.59, 1}, {2.8, 0.5F}},
         3.0},
        {"happy", 500, "[EmoteApplier] Play 'happy' hold=0.05s", {{0.06, 0.5F}, {0.16, 1}, {0.37, 0.5F}}, 0.57},
        {"Happy", 0, "[EmoteApplier] Play 'Happy' hold=infinite", {{0.06, 0.5F}, {0.5, 1}, {60, 1}}, inf},
    };
    for (const EnvelopeCase& envelope : cases) {
        SCOPED_TRACE(envelope.DurationMs);
        // Read before Play, as the envelope runs from the clock at the call.
        const double start = engine::Time::Unscaled();
        Applier->Play(envelope.Name, envelope.DurationMs);
        EXPECT_TRUE(Logged(envelope.Logged));
        for (const auto& [at, weight] : envelope.Weights) {
            EXPECT_NEAR(WeightAt(start, at), weight, 0.01F) << at << " s in";
            EXPECT_EQ(Applier->CurrentEmoteName(), "happy");
        }
        if (envelope.EndsAt == inf) {
            Applier->Clear();
            EXPECT_TRUE(Logged("[EmoteApplier] Clear \u2192 release tween started"));
            const double cleared = engine::Time::Unscaled();
            EXPECT_NEAR(WeightAt(cleared, 0.2), 0.5F, 0.01F);
            // The release is linear over 0.4 s, so 0.01 s before its end 0.01 / 0.4 = 0.025 of the
            // weight is left.
            EXPECT_NEAR(WeightAt(cleared, 0.39), 0.025F, 0.01F);
            EXPECT_EQ(WeightAt(cleared, 0.41), 0.0F);
        } else {
            EXPECT_GT(WeightAt(start, envelope.EndsAt - 0.02), 0.0F);
            EXPECT_EQ(WeightAt(start, envelope.EndsAt + 0.01), 0.0F);
        }
        // The name is given up when the release has run out, not when it begins: the loop above
        // still finds it halfway through the fade.
        EXPECT_FALSE(Applier->CurrentEmoteName()) << "the emote has ended";
    }
}

TEST_F(EmoteApplierTest, EmotesAreTheEmotionsAndCustomsOncePerNameTheLaterWinning)
{
    std::vector<std::string> names;
    for (const ExpressionKey& key : Applier->AvailableEmotes())
        names.push_back(key.Name);
    // The later "big_wave" replaces "Big_Wave" but keeps its place in the order, second and before
    // "sad". Names keep the spelling of the expression that won.
    EXPECT_EQ(names, (std::vector<std::string>{"happy", "big_wave", "sad", "Shrug"}));

    Applier->Play("BIG_WAVE", 1000);
    Step(0.3);
    EXPECT_EQ(Avatar.Weight(ExpressionKey::CreateCustom("big_wave")), 1.0F);
    EXPECT_EQ(Avatar.Weight(ExpressionKey::CreateCustom("Big_Wave")), 0.0F);

    // Blinks, looks and the mouth belong to what drives them every frame; the wave plays on.
    for (const char* procedural : {"blink", "lookUp", "aa", "neutral", "nothing"}) {
        // A refused name, whether procedural or unknown, gets the same log line and leaves the
        // running emote alone.
        Applier->Play(procedural, 1000);
        EXPECT_TRUE(Logged(std::string("[EmoteApplier] no expression '") + procedural
                           + "' on this VRM (have 4 named options, 2 presets)."));
    }
    EXPECT_EQ(Applier->CurrentEmoteName(), "big_wave");

    // The old weight is checked without a step in between, so Play itself must write the zero.
    // Otherwise two emotes would show on the face together.
    Applier->Play("sad", 0);
    EXPECT_EQ(Avatar.Weight(ExpressionKey::CreateCustom("big_wave")), 0.0F) << "a new emote zeroes the old at once";
    Step(0.3);
    EXPECT_EQ(Avatar.Weight(ExpressionPreset::Sad), 1.0F);
}

TEST_F(EmoteApplierTest, TheProbeCountsTheBindsBehindAnExpression)
{
    // Three answers: the number of binds, 0 for an expression that exists but moves nothing, and
    // -1 for one the avatar lacks. Custom names match in any case here too.
    EXPECT_EQ(Applier->CountBoundMorphs(Happy), 1);
    EXPECT_EQ(Applier->CountBoundMorphs(ExpressionKey::CreateCustom("SHRUG")), 0);
    EXPECT_EQ(Applier->CountBoundMorphs(ExpressionKey::CreateCustom("wink")), -1);
    EXPECT_EQ(Applier->CountBoundMorphs(ExpressionKey::CreateFromPreset(ExpressionPreset::Angry)), -1);

    Applier->Play("Shrug", 1000);
    EXPECT_TRUE(Logged("[EmoteApplier] Probe 'Shrug' weight=1.00 binds=0 (empty on this avatar: its weight changes "
                       "nothing)"));
}

TEST_F(EmoteApplierTest, ClearWhileIdleAndAnApplierWithoutAnAvatarDoNothing)
{
    Applier->Clear();
    EXPECT_FALSE(Logged("Clear \u2192"));
    EXPECT_FALSE(Applier->CurrentEmoteName());

    auto& bare = World().Create("robot").AddComponent<EmoteApplier>();
    bare.Play("happy", 1000);
    bare.Clear();
    EXPECT_FALSE(bare.CurrentEmoteName());
    EXPECT_TRUE(bare.AvailableEmotes().empty());
    EXPECT_EQ(bare.CountBoundMorphs(Happy), -1);
    // The lookup was made empty, and stays so once the avatar is set.
    bare.Vrm = Avatar.Vrm;
    EXPECT_TRUE(bare.AvailableEmotes().empty());
}

} // namespace
