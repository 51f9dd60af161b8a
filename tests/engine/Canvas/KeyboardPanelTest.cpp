/*
 * Exercises the on-screen keys that appear while a SystemKeyboard is open under a simulated
 * headset. The tests open a keyboard directly or through an InputField, raise clicks on the
 * panel's key objects, and compare the keyboard's text with what the panel's labels hold. A panel
 * exists as soon as the keyboard opens, and a key changes the keyboard's text at once. Labels,
 * field text and the panel's removal are checked only after a Step, so the order of press, frame
 * and expectation matters.
 */
#include "Canvas/KeyboardPanel.h"
#include "Canvas/Button.h"
#include "Canvas/Canvas.h"
#include "Canvas/ControllerRayPointer.h"
#include "Canvas/InputField.h"
#include "Canvas/Label.h"
#include "Canvas/PointableCanvas.h"
#include "Canvas/RectTransform.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "Xr/SystemKeyboard.h"
#include "Xr/TrackedPoseDriver.h"
#include "Xr/XrDisplay.h"
#include "engine/Render/RenderFixture.h"

#include <glm/geometric.hpp>

#include <initializer_list>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::ui;

namespace {

/// The simulated headset as the window plays it, where the computer's keyboard types.
class WindowLikeDevice : public SimulatedDevice {
public:
    // The kind is the one thing that differs from the simulated headset, so the test using it
    // shows that this string alone keeps the panel away.
    std::string_view Kind() const override { return "window"; }
};

class KeyboardPanelTest : public render_test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        auto& aim = World().Create("ControllerPointerPose");
        // The ray's object follows the right aim pose, so a test steers the ray by writing the
        // right controller's Aim into the device's script.
        aim.AddComponent<TrackedPoseDriver>().Tracked = TrackedPoseDriver::Source::RightAim;
        Ray = &aim.AddComponent<ControllerRayPointer>();
    }

    // Searches the world anew on each call and gives null when no panel is left, which the tests
    // use as the sign that it closed.
    static KeyboardPanel* Panel() { return engine::World::Current().FindFirst<KeyboardPanel>(); }

    // Needs an open panel, as the result of Panel() is used unchecked. A missing key throws with
    // its name instead of following a null pointer. Names stay the same under Shift: "1" finds
    // Key_1 even when it types "!".
    static Object& KeyOf(const std::string& name)
    {
        Transform* key = Panel()->Object().Transform.Find("Key_" + name);
        if (!key)
            throw std::runtime_error("no key " + name);
        return key->Owner();
    }

    /// Clicks the keys in order, as a ray's press and release on each would.
    static void Press(std::initializer_list<const char*> keys)
    {
        // Raising OnClick directly goes past raycasts and the input module, so no frame has to run
        // between keys.
        for (const char* key : keys)
            KeyOf(key).GetComponent<Button>()->OnClick.Raise();
    }

    // Reads the label and not the keyboard, since the two may differ: secret text is shown as dots
    // and long text is cut. Run a Step after typing before comparing.
    static std::string ShownText()
    {
        return Panel()->Object().Transform.Find("TextBox")->Find("Text")->Owner().GetComponent<Label>()->Text;
    }

    // The aim object in the world owns the component; this only points at it.
    ControllerRayPointer* Ray = nullptr;
};

TEST_F(KeyboardPanelTest, AKeyboardOpenedInTheHeadsetShowsKeysBeforeTheHeadThatTypeUntilDone)
{
    SimulatedDevice& headset = PlaySimulatedHeadset();
    Step();
    SystemKeyboard::Options options;
    options.Placeholder = "Room code";
    auto keyboard = SystemKeyboard::Open(options);
    ASSERT_NE(Panel(), nullptr);

    // In front of the head, below the eyes, turned to face them.
    const glm::vec3 head = headset.Script().Head.Position;
    const Transform& placed = Panel()->Object().Transform;
    EXPECT_GT(placed.Position().z - head.z, 0.3F);
    EXPECT_LT(placed.Position().y, head.y - 0.15F);
    // A dot product above 0.99 keeps the panel's forward within about 8 degrees of the line from
    // the head to the panel, so forward points away from the viewer.
    EXPECT_GT(glm::dot(placed.Forward(), glm::normalize(placed.Position() - head)), 0.99F);

    Label* placeholder =
        Panel()->Object().Transform.Find("TextBox")->Find("Placeholder")->Owner().GetComponent<Label>();
    EXPECT_EQ(placeholder->Text, "Room code");
    EXPECT_TRUE(placeholder->Enabled());

    // Shift is used up by typing: after "h" it makes "i" an "I", then it is pressed afresh before
    // "1" to give "!", and is off again afterwards.
    Press({"h", "Shift", "i", "Space", "Shift", "1"});
    EXPECT_EQ(keyboard->Text(), "hI !");
    EXPECT_FALSE(Panel()->Shifted());
    // The two backspaces take off "!" and the space, leaving "hI" for the question mark to follow.
    Press({"Backspace", "Backspace", "?"});
    EXPECT_EQ(keyboard->Text(), "hI?");
    Step();
    EXPECT_EQ(ShownText(), "hI?");
    EXPECT_FALSE(placeholder->Enabled());

    // The right controller's ray lands on the key and tells the panel of its press, for the input module to click.
    Step();
    std::vector<PointerEventType> heard;
    auto& pointable = *Panel()->Object().GetComponent<PointableCanvas>();
    // Moves are left out so that the list holds only changes of state and does not depend on how
    // many frames the ray moved in.
    pointable.WhenPointerEventRaised.Subscribe(&pointable, [&](const PointerEvent& event) {
        if (event.Type != PointerEventType::Move)
            heard.push_back(event.Type);
    });
    ControllerState& right = headset.Script().Controllers[1];
    right.Active = right.AimTracked = true;
    const glm::vec3 from = head + glm::vec3(0.1F, -0.2F, 0);
    // The key's centre is in canvas units, so it is turned into a world point before the aim can
    // be rotated towards it.
    const glm::vec2 key = KeyOf("7").GetComponent<RectTransform>()->CanvasRect().Center();
    const glm::vec3 world = Panel()->Object().GetComponent<Canvas>()->CanvasToWorld(key);
    right.Aim = {from, Rotation::LookRotation(world - from)};
    Step(1.0 / 72, 2);
    ASSERT_TRUE(Ray->LastHit());
    EXPECT_EQ(Ray->LastHit()->Canvas.Get(), &pointable);
    EXPECT_LT(glm::distance(Ray->LastHit()->Point, key), 1.0F);
    // Press and release each get a frame of their own, giving one Select and one Unselect after
    // the Hover from the aiming frames. The text is still "hI?" further down, as this fixture adds
    // no input module to turn the press into a click.
    right.Buttons = static_cast<std::uint32_t>(XrButton::Trigger);
    Step();
    right.Buttons = 0;
    Step();
    EXPECT_EQ(heard, (std::vector<PointerEventType>{PointerEventType::Hover, PointerEventType::Select,
                                                    PointerEventType::Unselect}));

    Press({"Done"});
    EXPECT_EQ(keyboard->CurrentStatus(), SystemKeyboard::Status::Done);
    EXPECT_EQ(keyboard->Text(), "hI?");
    Step();
    EXPECT_EQ(Panel(), nullptr);
}

TEST_F(KeyboardPanelTest, TheLimitAndTheSingleLineHoldOnThePanel)
{
    PlaySimulatedHeadset();
    SystemKeyboard::Options options;
    options.CharacterLimit = 3;
    auto keyboard = SystemKeyboard::Open(options);
    // The fourth letter is dropped at the limit of three, and the counter label then reads 3/3.
    Press({"a", "b", "c", "d"});
    EXPECT_EQ(keyboard->Text(), "abc");
    Step();
    EXPECT_EQ(Panel()->Object().Transform.Find("TextBox")->Find("Count")->Owner().GetComponent<Label>()->Text, "3/3");
    // A single-line keyboard has no Enter key at all, so KeyOf("Enter") would throw here.
    EXPECT_EQ(Panel()->Object().Transform.Find("Key_Enter"), nullptr);

    SystemKeyboard::Options lines;
    lines.Multiline = true;
    auto multiline = SystemKeyboard::Open(lines);
    Step();
    // The first keyboard is still held, yet only one panel may remain; with two, FindFirst could
    // press keys on the wrong one.
    ASSERT_EQ(World().FindAll<KeyboardPanel>().size(), 1U);
    Press({"a", "Enter", "b"});
    EXPECT_EQ(multiline->Text(), "a\nb");
}

TEST_F(KeyboardPanelTest, CancelKeepsNothingAndTheTextBeforeComesBack)
{
    PlaySimulatedHeadset();
    auto& panel = World().Create("Form");
    panel.AddComponent<Canvas>();
    auto& field = World().Create("Field", &panel.Transform).AddComponent<InputField>();
    field.SetText("before");
    // The edit starts from the field's text, so "x" and "y" are added to "before" and do not
    // replace it.
    field.BeginEdit();
    ASSERT_NE(Panel(), nullptr);
    Press({"x", "y"});
    Step();
    EXPECT_EQ(field.Text(), "beforexy");

    Press({"Cancel"});
    // Focus is lost at once on cancelling, but the field takes its old text back in the next
    // frame.
    EXPECT_EQ(SystemKeyboard::Focused(), nullptr);
    Step();
    EXPECT_EQ(field.Text(), "before");
    EXPECT_EQ(Panel(), nullptr);

    // A keyboard that its caller closes takes its panel with it.
    field.BeginEdit();
    ASSERT_NE(Panel(), nullptr);
    field.SetEnabled(false);
    Step();
    EXPECT_EQ(Panel(), nullptr);
}

TEST_F(KeyboardPanelTest, TypedTextIsShownAsWrittenOrAsDotsWhenSecret)
{
    PlaySimulatedHeadset();
    SystemKeyboard::Options options;
    options.Text = "<b>hi</b>";
    auto keyboard = SystemKeyboard::Open(options);
    Step();
    EXPECT_EQ(ShownText(), "<b>hi</b>");
    EXPECT_FALSE(Panel()->Object().Transform.Find("TextBox")->Find("Text")->Owner().GetComponent<Label>()->RichText);

    SystemKeyboard::Options secret;
    secret.Text = "pin";
    secret.Secure = true;
    auto secure = SystemKeyboard::Open(secret);
    Step();
    Press({"4"});
    Step();
    EXPECT_EQ(secure->Text(), "pin4");
    // Four typed characters give four bullets, while the keyboard itself keeps the plain "pin4".
    EXPECT_EQ(ShownText(), "\u2022\u2022\u2022\u2022");

    // A line too long for the box shows its end, where the typing is; of several lines, the last two show.
    SystemKeyboard::Options longLine;
    // Of these 123 characters only an ellipsis and the tail are shown. The size check below counts
    // bytes, of which the ellipsis takes three.
    longLine.Text = std::string(120, 'w') + "END";
    auto wide = SystemKeyboard::Open(longLine);
    Step();
    EXPECT_TRUE(ShownText().starts_with("\u2026w"));
    EXPECT_TRUE(ShownText().ends_with("wEND"));
    EXPECT_LT(ShownText().size(), 80U);
    SystemKeyboard::Options lines;
    lines.Text = "one\ntwo\nthree";
    lines.Multiline = true;
    auto multiline = SystemKeyboard::Open(lines);
    Step();
    EXPECT_EQ(ShownText(), "two\nthree");
}

TEST_F(KeyboardPanelTest, InAWindowTheComputersKeyboardTypesAndNoPanelShows)
{
    auto device = std::make_unique<WindowLikeDevice>();
    // The device is started before the display takes ownership of it, since the local pointer is
    // empty after the move.
    device->Start();
    XrDisplay display(Engine(), std::move(device));
    auto keyboard = SystemKeyboard::Open({});
    Step();
    EXPECT_EQ(Panel(), nullptr);
}

TEST_F(KeyboardPanelTest, ThePanelReadsWellFromTheHead)
{
    PlaySimulatedHeadset();
    Step();
    SystemKeyboard::Options options;
    options.Text = "Hello <i>there</i>, 42";
    options.CharacterLimit = 40;
    auto keyboard = SystemKeyboard::Open(options);
    // Shift is left on, so that its key is drawn in the accent colour checked below.
    Press({"Shift"});
    Step(1.0 / 72, 3);

    const Transform& placed = Panel()->Object().Transform;
    const glm::vec3 eye{0, SimulatedDevice::HeadHeight, 0};
    engine::Camera& camera = MakeCamera(eye, placed.Position() - eye, 60);
    const auto pixels = Render(camera, "system-keyboard-panel", 800, 600);
    ASSERT_TRUE(pixels.Ok);
    // Seen from the head, Done and the shift (being on) show in the accent colour, the letters in the keys' own.
    const auto seen = [&](const std::string& key) {
        const glm::vec3 world = Panel()->Object().GetComponent<Canvas>()->CanvasToWorld(
            KeyOf(key).GetComponent<RectTransform>()->CanvasRect().Center() + glm::vec2(0, 20));
        const glm::vec4 clip =
            camera.ProjectionMatrix(800.0F / 600.0F) * camera.WorldToCameraMatrix() * glm::vec4(world, 1);
        // Dividing by w gives -1 to 1 on both axes, which is scaled to the 800 by 600 picture: 0,
        // 0 lands on pixel 400, 300.
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return Pixel(pixels, static_cast<int>((ndc.x + 1) * 400), static_cast<int>((ndc.y + 1) * 300));
    };
    EXPECT_THAT(seen("Done"), render_test::RgbNear(glm::ivec4(158, 107, 219, 255), 6));
    EXPECT_THAT(seen("Shift"), render_test::RgbNear(glm::ivec4(158, 107, 219, 255), 6));
    EXPECT_THAT(seen("q"), render_test::RgbNear(glm::ivec4(61, 61, 74, 255), 6));
}

} // namespace
