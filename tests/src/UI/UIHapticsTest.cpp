/*
 * Sends vibration pulses through the haptics component and reads back what the simulated headset
 * recorded. The component lives under the main camera and is made on demand by Get. Pulse limits
 * its values and picks the hands, while the static SendTo goes to a single hand with the values as
 * given. The headset's record keeps growing, so the checks work from a running offset.
 */
#include "UI/UIHaptics.h"

#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "support/EngineFixture.h"

#include <memory>
#include <utility>
#include <vector>

using namespace quamel;

namespace {

class UIHapticsTest : public testing_support::EngineFixture {
protected:
    engine::Object& MainCamera()
    {
        engine::Object& head = World().Create("CenterEyeAnchor");
        head.Tag = engine::Camera::MainTag;
        head.AddComponent<engine::Camera>();
        return head;
    }
};

TEST_F(UIHapticsTest, GetMakesOneUnderTheMainCameraAndNoneWithoutOne)
{
    EXPECT_EQ(UIHaptics::Get(), nullptr);
    EXPECT_EQ(World().FindObject("[QUAMEL_UIHaptics]"), nullptr);
    // Without a headset an impulse is skipped quietly.
    UIHaptics::SendTo(engine::XrHand::Left, 0.5F, 0.1F);

    engine::Object& head = MainCamera();
    UIHaptics* haptics = UIHaptics::Get();
    ASSERT_NE(haptics, nullptr);
    EXPECT_EQ(haptics->Object().Name, "[QUAMEL_UIHaptics]");
    EXPECT_EQ(haptics->Object().Transform.Parent(), &head.Transform);
    EXPECT_EQ(UIHaptics::Get(), haptics);

    // A second component made by hand takes its object with it within a frame, and the first stays
    // the one that Get returns.
    World().Create("Second").AddComponent<UIHaptics>();
    Step();
    EXPECT_EQ(World().FindObject("Second"), nullptr);
    EXPECT_EQ(UIHaptics::Get(), haptics);
}

TEST_F(UIHapticsTest, PulsesReachTheControllersClampedAndInHandOrder)
{
    engine::SimulatedDevice& headset = PlaySimulatedHeadset();
    MainCamera();
    UIHaptics* haptics = UIHaptics::Get();
    ASSERT_NE(haptics, nullptr);

    // Controllers that the headset does not report get nothing.
    haptics->Pulse(UIHaptics::Hand::Both, 0.5F, 0.1F);
    EXPECT_TRUE(headset.Haptics().empty());
    headset.Script().Controllers[0].Active = true;
    headset.Script().Controllers[1].Active = true;
    // A frame passes after the controllers are switched on, before pulses are expected to arrive.
    Step();

    struct Case {
        UIHaptics::Hand Hand;
        float Amplitude;
        float Duration;
        std::vector<std::pair<engine::XrHand, engine::HapticImpulse>> Sent;
    };
    // Amplitude is held within 0 to 1 and duration within 0.005 to 1 s, so 2.0 for 0.001 s arrives
    // as 1.0 for 0.005 s. Both hands means two impulses, left first. A value outside the enum
    // sends nothing.
    const Case cases[] = {
        {UIHaptics::Hand::Both,
         0.3F,
         0.06F,
         {{engine::XrHand::Left, {0.3F, 0.06F}}, {engine::XrHand::Right, {0.3F, 0.06F}}}},
        {UIHaptics::Hand::Left, 2.0F, 0.001F, {{engine::XrHand::Left, {1.0F, 0.005F}}}},
        {UIHaptics::Hand::Right, -1.0F, 5.0F, {{engine::XrHand::Right, {0.0F, 1.0F}}}},
        {static_cast<UIHaptics::Hand>(7), 0.5F, 0.1F, {}},
    };
    // The number of impulses already checked. A case's own impulses start at this index in the
    // record.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        haptics->Pulse(c.Hand, c.Amplitude, c.Duration);
        const auto& sent = headset.Haptics();
        // The exact count also catches an impulse sent to a hand that the case did not name.
        ASSERT_EQ(sent.size(), seen + c.Sent.size());
        for (std::size_t i = 0; i < c.Sent.size(); ++i) {
            EXPECT_EQ(sent[seen + i].first, c.Sent[i].first);
            EXPECT_FLOAT_EQ(sent[seen + i].second.Amplitude, c.Sent[i].second.Amplitude);
            EXPECT_FLOAT_EQ(sent[seen + i].second.DurationSeconds, c.Sent[i].second.DurationSeconds);
        }
        seen = sent.size();
    }

    // The presets, and the unclamped road that the feedback takes.
    haptics->PulseClick(UIHaptics::Hand::Right);
    haptics->PulseHover(UIHaptics::Hand::Left);
    haptics->PulseModalOpen(UIHaptics::Hand::Right);
    UIHaptics::SendTo(engine::XrHand::Left, 0.1F, 0.001F);
    const auto& sent = headset.Haptics();
    // A preset for one hand sends one impulse, so three presets and the direct call add four.
    ASSERT_EQ(sent.size(), seen + 4);
    EXPECT_FLOAT_EQ(sent[seen].second.Amplitude, 0.3F);
    EXPECT_FLOAT_EQ(sent[seen].second.DurationSeconds, 0.06F);
    EXPECT_EQ(sent[seen + 1].first, engine::XrHand::Left);
    EXPECT_FLOAT_EQ(sent[seen + 1].second.Amplitude, 0.1F);
    EXPECT_FLOAT_EQ(sent[seen + 1].second.DurationSeconds, 0.03F);
    EXPECT_FLOAT_EQ(sent[seen + 2].second.Amplitude, 0.2F);
    EXPECT_FLOAT_EQ(sent[seen + 2].second.DurationSeconds, 0.05F);
    // 0.001 s is below the 0.005 s floor of Pulse and still arrives unchanged.
    EXPECT_FLOAT_EQ(sent[seen + 3].second.DurationSeconds, 0.001F);
}

} // namespace
