/*
 * Drives a scroll view with a scripted thumbstick over simulated frames and checks how far it
 * travels. The fixture builds the view, a hover flag on the viewport and the scroller, but leaves
 * the flag unconnected, so the first test scrolls freely and the second connects it. Positions are
 * normalized over the 900 units by which the content overflows, with 0 at the bottom.
 */
#include "UI/ThumbstickScroller.h"

#include "Canvas/EventSystem.h"
#include "Canvas/PointerEventData.h"
#include "Canvas/RectTransform.h"
#include "Canvas/ScrollView.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "UI/PointerHoverFlag.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "support/EngineFixture.h"

using namespace quamel;

namespace {

/// A viewport 300 units high over content 900 units taller, at its bottom, and a scroller on the right stick.
class ThumbstickScrollerTest : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        Headset = &PlaySimulatedHeadset();
        Stick().Active = true;
        engine::Object& viewport = World().Create("Viewport");
        auto& view = viewport.AddComponent<engine::ui::RectTransform>();
        view.SizeDelta = {400, 300};
        engine::Object& content = World().Create("Content", &viewport.Transform);
        auto& inner = content.AddComponent<engine::ui::RectTransform>();
        inner.SizeDelta = {400, 1200};
        Scroll = &viewport.AddComponent<engine::ui::ScrollView>();
        Scroll->Viewport = &view;
        Scroll->Content = &inner;
        Gate = &viewport.AddComponent<PointerHoverFlag>();
        Scroller = &World().Create("Scroller").AddComponent<ThumbstickScroller>();
        Scroller->Scroll = Scroll;
        Step();
        // Set after a frame has run, so a test starts from the bottom whatever that first frame
        // did to the position.
        Scroll->SetVerticalNormalizedPosition(0);
    }

    engine::ControllerState& Stick() { return Headset->Script().Controllers[1]; }

    engine::SimulatedDevice* Headset = nullptr;
    engine::ui::ScrollView* Scroll = nullptr;
    PointerHoverFlag* Gate = nullptr;
    ThumbstickScroller* Scroller = nullptr;
};

TEST_F(ThumbstickScrollerTest, TheStickScrollsPastItsDeadzoneAtUpToTwelveHundredUnitsASecond)
{
    // A row goes on from where the one before it ended. Full deflection for 0.25 s covers 300 of
    // 900 units, a third. -0.575 lies halfway between the deadzone of 0.15 and 1, so it runs at
    // 600 units a second and covers 150 units, a sixth. The last row has time for 1200 units and
    // stops at 0.
    const struct {
        float Stick;
        double Seconds;
        float Expected;
    } cases[] = {
        {0.15F, 0.5, 0}, {-0.1F, 0.5, 0}, {1.0F, 0.25, 1.0F / 3}, {1.0F, 0.5, 1}, {-0.575F, 0.25, 1 - 1.0F / 6},
        {-1.0F, 1, 0},
    };
    for (const auto& c : cases) {
        const float before = Scroll->VerticalNormalizedPosition();
        Stick().Thumbstick = {0, c.Stick};
        Step(c.Seconds / 10, 10);
        EXPECT_NEAR(Scroll->VerticalNormalizedPosition(), c.Expected, 1e-3)
            << c.Stick << " from " << before << " for " << c.Seconds << " s";
    }
}

TEST_F(ThumbstickScrollerTest, WithAHoverGateTheStickScrollsOnlyWhileAPointerIsOverTheView)
{
    Scroller->HoverGate = Gate;
    Stick().Thumbstick = {0, 1};
    Step(0.1);
    EXPECT_FLOAT_EQ(Scroll->VerticalNormalizedPosition(), 0);

    // A pointer entering anything on the view raises the flag, and leaving lowers it.
    engine::ui::PointerEventData pointer;
    engine::ui::EventSystem::PointerFrame frame;
    // The target is the content, while the flag sits on its parent, so the hover has to reach the
    // parent too.
    frame.Target = &Scroll->Content->Object();
    engine::ui::EventSystem::Current().Dispatch(pointer, frame);
    EXPECT_TRUE(Gate->IsHovered);
    Step(0.1);
    // 0.1 s at full speed is 120 of 900 units, about 0.133.
    EXPECT_GT(Scroll->VerticalNormalizedPosition(), 0.1F);
    engine::ui::EventSystem::Current().End(pointer);
    EXPECT_FALSE(Gate->IsHovered);

    // Disabling the flag clears it, so a hover whose exit never arrives cannot leave the gate
    // open.
    Gate->IsHovered = true;
    Gate->SetEnabled(false);
    EXPECT_FALSE(Gate->IsHovered);
}

} // namespace
