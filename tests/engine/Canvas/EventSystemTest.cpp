#include "Canvas/EventSystem.h"
#include "Canvas/Button.h"
#include "Canvas/CanvasGroup.h"
#include "Canvas/Image.h"
#include "Canvas/InputField.h"
#include "Canvas/Label.h"
#include "Canvas/PointerEventData.h"
#include "Canvas/ScrollView.h"
#include "Canvas/Slider.h"
#include "Canvas/Toggle.h"
#include "Render/Mesh.h"
#include "Xr/SystemKeyboard.h"
#include "engine/Canvas/CanvasFixture.h"
#include "support/AllocationCounter.h"

#include <string>
#include <vector>

using namespace engine;
using namespace engine::ui;

namespace {

/// Writes down the enters and exits that reach its object.
class HoverProbe : public Component, public PointerEnterHandler, public PointerExitHandler {
public:
    std::vector<std::string>* Log = nullptr;
    void OnPointerEnter(PointerEventData&) override { Log->push_back("enter " + Object().Name); }
    void OnPointerExit(PointerEventData&) override { Log->push_back("exit " + Object().Name); }
};

class EventSystemTest : public canvas_test::CanvasFixture {
protected:
    /// Points at a spot of the panel from a metre in front of it, held or not, and runs the frame: what an input
    /// module does for each of its pointers.
    std::optional<EventSystem::Hit> Point(glm::vec2 at, bool pressed = false)
    {
        const glm::vec3 origin = Panel->CanvasToWorld(at) - Panel->Transform().Forward();
        const auto hit = EventSystem::Raycast(origin, Panel->Transform().Forward(), 100);
        EventSystem::PointerFrame frame;
        frame.Canvas = Panel;
        frame.Point = at;
        frame.WorldPoint = Panel->CanvasToWorld(at);
        frame.Target = hit ? hit->Target.Get() : nullptr;
        frame.Pressed = pressed && !Pointer.Pressing;
        frame.Released = !pressed && Pointer.Pressing;
        EventSystem::Current().Dispatch(Pointer, frame);
        Step();
        return hit;
    }
    /// Presses at one spot and releases at another, moving there in steps.
    void PressMoveRelease(glm::vec2 from, glm::vec2 to, int steps = 4)
    {
        Point(from, true);
        for (int i = 1; i <= steps; ++i)
            Point(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)), true);
        Point(to, false);
    }

    Button& MakeButton(const std::string& name, Object* parent = nullptr, glm::vec2 size = {60, 30})
    {
        RectTransform& rect = Element(name, parent, glm::vec2(0.5F), size);
        rect.Object().AddComponent<ui::Image>();
        return rect.Object().AddComponent<Button>();
    }

    PointerEventData Pointer;
};

TEST_F(EventSystemTest, AButtonClicksOnPressAndReleaseOverItAndShowsItsState)
{
    Button& button = MakeButton("Ok");
    int clicks = 0;
    button.OnClick.Subscribe(&button, [&] { ++clicks; });
    Step();

    Point({80, 40});
    EXPECT_FALSE(button.IsHovered());
    const auto hit = Point({0, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Target.Get(), &button.Object());
    EXPECT_NEAR(hit->Distance, 1, 1e-4);
    EXPECT_EQ(button.CurrentState(), Selectable::State::Highlighted);
    // From behind, where the panel is not drawn, the ray passes it by.
    EXPECT_FALSE(EventSystem::Raycast({0, 0, 1}, {0, 0, -1}, 10).has_value());

    Point({0, 0}, true);
    EXPECT_EQ(button.CurrentState(), Selectable::State::Pressed);
    // The colour fades to the pressed one over the fade time, then holds it.
    const auto* graphic = button.TargetGraphic.Get();
    Step(0.04);
    EXPECT_GT(graphic->Color.r, button.Colors.Pressed.r + 0.01F);
    Step(0.1, 2);
    EXPECT_FLOAT_EQ(graphic->Color.r, button.Colors.Pressed.r);
    Point({0, 0}, false);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(EventSystem::Current().SelectedObject(), &button.Object());

    // Pressed on the button and let go beside it is no click, and neither is one pressed beside it.
    PressMoveRelease({0, 0}, {80, 40});
    PressMoveRelease({80, 40}, {0, 0});
    EXPECT_EQ(clicks, 1);
    // A press on nothing clears the selection.
    EXPECT_EQ(EventSystem::Current().SelectedObject(), nullptr);

    // A pointer that goes away while pressing lifts its press without a click.
    Point({0, 0}, true);
    EventSystem::Current().End(Pointer);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.IsHovered());
    EXPECT_FALSE(Pointer.Pressing);
    EXPECT_EQ(button.CurrentState(), Selectable::State::Normal);
}

TEST_F(EventSystemTest, QuickSecondPressesOnOneObjectCountAsMoreClicks)
{
    Button& ok = MakeButton("Ok");
    Button& other = MakeButton("Other");
    other.Object().GetComponent<RectTransform>()->AnchoredPosition = {70, 0};
    std::vector<int> counts;
    for (Button* button : {&ok, &other})
        button->OnClick.Subscribe(button, [&] { counts.push_back(Pointer.ClickCount); });
    Step();

    // Each press comes two frames (the press and the release) after the wait before it.
    const struct {
        glm::vec2 At;
        double WaitBefore;
    } presses[] = {{{0, 0}, 1}, {{0, 0}, 0.2}, {{0, 0}, 0.2}, {{0, 0}, 0.3}, {{70, 0}, 0.1}, {{0, 0}, 0.1}};
    for (const auto& press : presses) {
        Step(press.WaitBefore);
        PressMoveRelease(press.At, press.At, 0);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1, 1, 1}));
}

TEST_F(EventSystemTest, EnterAndExitReachEveryObjectThePointerComesOntoOrLeaves)
{
    std::vector<std::string> log;
    RectTransform& card = Element("Card", nullptr, glm::vec2(0.5F), {120, 80});
    card.Object().AddComponent<ui::Image>();
    card.Object().AddComponent<HoverProbe>().Log = &log;
    RectTransform& icon = Element("Icon", &card.Object(), glm::vec2(0.5F), {20, 20});
    icon.Object().AddComponent<ui::Image>();
    icon.Object().AddComponent<HoverProbe>().Log = &log;
    Step();

    Point({50, 0});
    Point({0, 0});
    Point({50, 0});
    Point({95, 0});
    const std::vector<std::string> expected{"enter Card", "enter Icon", "exit Icon", "exit Card"};
    EXPECT_EQ(log, expected);
}

TEST_F(EventSystemTest, DisabledControlsAndPassThroughGroupsTakeNoClicks)
{
    Button& button = MakeButton("Ok");
    int clicks = 0;
    button.OnClick.Subscribe(&button, [&] { ++clicks; });
    button.Interactable = false;
    Step(0.2, 2);
    EXPECT_EQ(button.CurrentState(), Selectable::State::Disabled);
    EXPECT_FLOAT_EQ(button.TargetGraphic->Color.a, button.Colors.Disabled.a);
    PressMoveRelease({0, 0}, {0, 0});
    EXPECT_EQ(clicks, 0);

    // A cover over the button blocks it, until its group lets the ray through.
    button.Interactable = true;
    RectTransform& cover = Element("Cover", nullptr, glm::vec2(0.5F), {200, 100});
    cover.Object().AddComponent<ui::Image>().Color = {0, 0, 0, 0.5F};
    Step();
    PressMoveRelease({0, 0}, {0, 0});
    EXPECT_EQ(clicks, 0);

    const struct {
        bool Blocks;
        bool Interactable;
    } passThrough[] = {{false, true}, {true, false}};
    auto& group = cover.Object().AddComponent<CanvasGroup>();
    for (const auto& setting : passThrough) {
        group.BlocksRaycasts = setting.Blocks;
        group.Interactable = setting.Interactable;
        Step();
        EXPECT_EQ(Point({0, 0})->Target.Get(), &button.Object());
        PressMoveRelease({0, 0}, {0, 0});
    }
    EXPECT_EQ(clicks, 2);

    // A group above the button that is not interactable disables it too.
    cover.Object().SetActive(false);
    button.Object().AddComponent<CanvasGroup>().Interactable = false;
    Step();
    EXPECT_EQ(button.CurrentState(), Selectable::State::Disabled);
    EXPECT_FALSE(Point({0, 0}).has_value());
}

TEST_F(EventSystemTest, ASliderFollowsThePointerAlongItsRect)
{
    RectTransform& rect = Element("Volume", nullptr, glm::vec2(0.5F), {100, 20});
    rect.Object().AddComponent<ui::Image>();
    RectTransform& fill = Element("Fill", &rect.Object());
    fill.Stretch();
    auto& slider = rect.Object().AddComponent<Slider>();
    slider.MinValue = 0;
    slider.MaxValue = 10;
    slider.FillRect = &fill;
    std::vector<float> heard;
    slider.OnValueChanged.Subscribe(&slider, [&](float value) { heard.push_back(value); });
    Step();

    PressMoveRelease({-50, 0}, {0, 0});
    EXPECT_FLOAT_EQ(slider.Value(), 5);
    EXPECT_FLOAT_EQ(fill.AnchorMax.x, 0.5F);
    // Past the end of its rect, and off the panel, it stays at its maximum.
    PressMoveRelease({0, 0}, {150, 5});
    EXPECT_FLOAT_EQ(slider.Value(), 10);
    slider.WholeNumbers = true;
    slider.SetValue(3.4F, false);
    EXPECT_FLOAT_EQ(slider.Value(), 3);
    EXPECT_EQ(heard.back(), 10);
}

TEST_F(EventSystemTest, AScrollViewClipsItsContentAndScrollsByDragAndByCall)
{
    RectTransform& viewport = Element("Viewport", nullptr, glm::vec2(0.5F), {100, 40});
    viewport.Object().AddComponent<ui::Image>().Color = {0.1F, 0.1F, 0.1F, 1};
    RectTransform& content = Element("Content", &viewport.Object(), {0.5F, 1}, {100, 100});
    Button& row = MakeButton("Row", &content.Object(), {100, 100});
    int clicks = 0;
    row.OnClick.Subscribe(&row, [&] { ++clicks; });
    auto& scroll = viewport.Object().AddComponent<ScrollView>();
    scroll.Viewport = &viewport;
    scroll.Content = &content;
    Step();
    EXPECT_FLOAT_EQ(scroll.VerticalNormalizedPosition(), 1);

    // The row is cut to the viewport: nothing of it is drawn below -20 or above 20 canvas units.
    for (const glm::vec3 corner : Panel->Mesh()->Positions)
        EXPECT_LE(std::abs(corner.y), 20 * Panel->Scale + 1e-5F);
    // Outside the viewport the row takes no ray, though its rect reaches there.
    EXPECT_FALSE(Point({0, -40}).has_value());

    // A drag up moves the content with the pointer once past the threshold, and is no click.
    PressMoveRelease({0, 0}, {0, 30}, 6);
    EXPECT_EQ(clicks, 0);
    EXPECT_NEAR(content.CanvasRect().Max.y, 20 + 30, 1e-3);
    EXPECT_NEAR(scroll.VerticalNormalizedPosition(), 1 - 30.0F / 60, 1e-4);
    // It stops at the content's bottom.
    PressMoveRelease({0, -15}, {0, 15});
    EXPECT_NEAR(content.CanvasRect().Min.y, -20, 1e-3);
    EXPECT_FLOAT_EQ(scroll.VerticalNormalizedPosition(), 0);

    scroll.SetVerticalNormalizedPosition(1);
    EXPECT_NEAR(content.CanvasRect().Max.y, 20, 1e-3);
    PressMoveRelease({0, 0}, {0, 0});
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, ATogglesFlipsOnClickAndShowsItsMark)
{
    RectTransform& rect = Element("Mute", nullptr, glm::vec2(0.5F), {30, 30});
    rect.Object().AddComponent<ui::Image>();
    auto& mark = Element("Check", &rect.Object()).Object().AddComponent<ui::Image>();
    mark.RaycastTarget = false;
    auto& toggle = rect.Object().AddComponent<Toggle>();
    toggle.Graphic = &mark;
    std::vector<bool> heard;
    toggle.OnValueChanged.Subscribe(&toggle, [&](bool on) { heard.push_back(on); });
    Step();
    EXPECT_FALSE(mark.Enabled());
    PressMoveRelease({0, 0}, {0, 0});
    EXPECT_TRUE(toggle.IsOn());
    EXPECT_TRUE(mark.Enabled());
    PressMoveRelease({0, 0}, {0, 0});
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(EventSystemTest, AnInputFieldTypesThroughTheSystemKeyboard)
{
    RectTransform& rect = Element("Name", nullptr, glm::vec2(0.5F), {160, 30});
    rect.Object().AddComponent<ui::Image>();
    auto& text = Element("Text", &rect.Object()).Object().AddComponent<Label>();
    text.RaycastTarget = false;
    auto& hint = Element("Hint", &rect.Object()).Object().AddComponent<Label>();
    hint.Text = "Your name";
    hint.RaycastTarget = false;
    auto& field = rect.Object().AddComponent<InputField>();
    field.TextLabel = &text;
    field.Placeholder = &hint;
    field.CharacterLimit = 5;
    std::vector<std::string> ended;
    field.OnEndEdit.Subscribe(&field, [&](const std::string& value) { ended.push_back(value); });
    Step();
    EXPECT_TRUE(hint.Enabled());

    PressMoveRelease({0, 0}, {0, 0});
    SystemKeyboard* keyboard = SystemKeyboard::Focused();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->Settings().Placeholder, "Your name");
    keyboard->Type("<b>Zoë</b>");
    Step();
    // The limit counts characters, and tags are shown as typed.
    EXPECT_EQ(field.Text(), "<b>Zo");
    EXPECT_EQ(text.Text, "<b>Zo");
    EXPECT_FALSE(text.RichText);
    EXPECT_FALSE(hint.Enabled());
    keyboard->Submit();
    Step();
    EXPECT_FALSE(field.IsEditing());
    EXPECT_EQ(ended, (std::vector<std::string>{"<b>Zo"}));

    // A cancelled edit puts the text back as it was.
    field.BeginEdit();
    SystemKeyboard::Focused()->Backspace();
    Step();
    SystemKeyboard::Focused()->Cancel();
    Step();
    EXPECT_EQ(field.Text(), "<b>Zo");
    EXPECT_EQ(ended.size(), 1U);
}

TEST_F(EventSystemTest, AStillPanelUnderAStillPointerCostsNoAllocations)
{
    Button& button = MakeButton("Ok");
    auto& caption = Element("Caption", &button.Object()).Object().AddComponent<Label>();
    caption.Text = "<b>Ok</b>";
    caption.RaycastTarget = false;
    Point({0, 0});
    Point({0, 0});
    Step(0.2, 2);
    const std::uint64_t version = Panel->Mesh()->Version();
    if (!testing_support::AllocationCounter::Available())
        GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
    testing_support::AllocationCounter::Start();
    for (int frame = 0; frame < 30; ++frame)
        Point({0, 0});
    EXPECT_EQ(testing_support::AllocationCounter::Stop(), 0);
    EXPECT_EQ(Panel->Mesh()->Version(), version);
    EXPECT_TRUE(button.IsHovered());
}

} // namespace
