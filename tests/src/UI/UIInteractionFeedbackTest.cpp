/*
 * Raises the canvas module's hover events and a button's click by hand, then steps small frames
 * and compares the button's scale with its base. Hover events are shared by all controls, so a
 * feedback component has to tell from the event's object whether it is meant. The base scale of 2
 * shows that the effects multiply the control's own scale instead of replacing it.
 */
#include "UI/UIInteractionFeedback.h"

#include "Canvas/Button.h"
#include "Canvas/InputField.h"
#include "Input/CustomPointableCanvasModule.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "UI/UIBrand.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "support/EngineFixture.h"

#include <string>

using namespace quamel;

namespace {

// Seconds a frame. Twelve ticks, 0.12 s, are enough for a hover to grow or shrink completely.
constexpr double Tick = 0.01;

class UIInteractionFeedbackTest : public testing_support::EngineFixture {
protected:
    /// A button with feedback, at a base scale of 2.
    engine::ui::Button& MakeButton(const std::string& name)
    {
        engine::Object& object = World().Create(name);
        object.Transform.SetLocalScale(glm::vec3(2));
        auto& button = object.AddComponent<engine::ui::Button>();
        object.AddComponent<UIInteractionFeedback>();
        return button;
    }

    // Stands in for the pointer module. A button raises the hovered event with its object, and
    // null raises the unhovered event with no object, so listeners cannot tell from it which
    // control was left.
    static void Hover(engine::ui::Button* button)
    {
        auto& event = button ? CustomPointableCanvasModule::WhenSelectableHovered()
                             : CustomPointableCanvasModule::WhenSelectableUnhovered();
        event.Raise({nullptr, button ? &button->Object() : nullptr, false});
    }

    /// The scale over the base scale.
    static float ScaleOf(const engine::ui::Button& button) { return button.Transform().LocalScale().x / 2; }
};

TEST_F(UIInteractionFeedbackTest, AHoveredButtonGrowsInTheHoverTimeWithASoundAndATickAndShrinksBack)
{
    engine::SimulatedDevice& headset = PlaySimulatedHeadset();
    headset.Script().Controllers[0].Active = headset.Script().Controllers[1].Active = true;
    engine::Object& head = World().Create("Head");
    head.Tag = engine::Camera::MainTag;
    head.AddComponent<engine::Camera>();
    engine::ui::Button& ok = MakeButton("Ok");
    // The new button gets a frame before the first event is raised.
    Step(Tick);

    Hover(&ok);
    // Checked at six of twelve ticks to show that the scale moves gradually and does not jump.
    Step(Tick, 6);
    EXPECT_NEAR(ScaleOf(ok), 1.025F, 1e-4);
    Step(Tick, 6);
    EXPECT_NEAR(ScaleOf(ok), UIBrand::HoverScaleFactor, 1e-5);
    // One hover pulses both hands once, left first. The count is still 2 after the unhover, which
    // therefore makes no pulse.
    ASSERT_EQ(headset.Haptics().size(), 2U);
    EXPECT_EQ(headset.Haptics()[0].first, engine::XrHand::Left);
    EXPECT_FLOAT_EQ(headset.Haptics()[1].second.Amplitude, 0.1F);
    EXPECT_FLOAT_EQ(headset.Haptics()[1].second.DurationSeconds, 0.03F);
    // The sound bank is created by the hover itself, as nothing in this test asks for it.
    EXPECT_TRUE(Logged("[UIAudio] initialized"));

    Hover(nullptr);
    Step(Tick, 12);
    EXPECT_NEAR(ScaleOf(ok), 1, 1e-5);
    EXPECT_EQ(headset.Haptics().size(), 2U);
}

TEST_F(UIInteractionFeedbackTest, AClickDipsTheHoveredScaleAndBringsItBack)
{
    engine::ui::Button& ok = MakeButton("Ok");
    Step(Tick);
    Hover(&ok);
    Step(Tick, 12);
    ok.OnClick.Raise();
    // The dip is at its lowest after seven ticks, where the press scale multiplies the hover
    // scale.
    Step(Tick, 7);
    EXPECT_NEAR(ScaleOf(ok), UIBrand::HoverScaleFactor * UIBrand::ClickPressScale, 1e-4);
    // After twelve ticks the scale is still on its way up, and by eighteen it is back. The last
    // three ticks show that it settles there without overshooting.
    Step(Tick, 5);
    EXPECT_LT(ScaleOf(ok), UIBrand::HoverScaleFactor - 0.001F);
    Step(Tick, 6);
    EXPECT_NEAR(ScaleOf(ok), UIBrand::HoverScaleFactor, 1e-4);
    Step(Tick, 3);
    EXPECT_NEAR(ScaleOf(ok), UIBrand::HoverScaleFactor, 1e-6);
}

TEST_F(UIInteractionFeedbackTest, HoveringAnotherControlOrAnUnhoverFromAnyPointerLetsGoOfTheHover)
{
    engine::ui::Button& a = MakeButton("A");
    engine::ui::Button& b = MakeButton("B");
    Step(Tick);
    Hover(&a);
    Step(Tick, 12);
    // There is no unhover for the first button. The hover of the second has to be enough to
    // release it.
    Hover(&b);
    Step(Tick, 12);
    EXPECT_NEAR(ScaleOf(a), 1, 1e-5);
    EXPECT_NEAR(ScaleOf(b), UIBrand::HoverScaleFactor, 1e-5);
    Hover(nullptr);
    Step(Tick, 12);
    EXPECT_NEAR(ScaleOf(b), 1, 1e-5);

    // A control that is not interactable neither grows nor bounces.
    a.Interactable = false;
    Hover(&a);
    a.OnClick.Raise();
    Step(Tick, 5);
    EXPECT_FLOAT_EQ(ScaleOf(a), 1);
}

TEST_F(UIInteractionFeedbackTest, ControlsWithoutASelectableOrThatTakeTextGetNone)
{
    engine::Object& plain = World().Create("Plain");
    auto& none = plain.AddComponent<UIInteractionFeedback>();
    // No frame has run yet, so the component switches itself off while it is being added.
    EXPECT_FALSE(none.Enabled());
    EXPECT_TRUE(Logged("[UIInteractionFeedback] no Selectable on Plain; disabling."));

    engine::Object& field = World().Create("Name");
    field.AddComponent<engine::ui::InputField>();
    auto& text = field.AddComponent<UIInteractionFeedback>();
    EXPECT_FALSE(text.Enabled());
    // The count stays at the one line from the plain object: a text field turns the feedback off
    // without a warning.
    EXPECT_EQ(CountLogged("[UIInteractionFeedback]"), 1);

    // Switched off, a control goes back to its own scale.
    engine::ui::Button& ok = MakeButton("Ok");
    Step(Tick);
    Hover(&ok);
    // Three ticks leave the button partway through growing, so there is a changed scale to undo.
    Step(Tick, 3);
    ok.Object().GetComponent<UIInteractionFeedback>()->SetEnabled(false);
    // The raw scale is back at 2 without another frame, so disabling restores it at once.
    EXPECT_FLOAT_EQ(ok.Transform().LocalScale().x, 2);
}

} // namespace
