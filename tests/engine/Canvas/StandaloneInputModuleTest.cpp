/*
 * Checks that the desktop mouse hovers and clicks a canvas button through the main camera, and
 * that it lets go of the button when a headset is simulated, the cursor is locked or the window
 * has no size. SetUp puts the pointer over the button; the tests then change DesktopInput, run a
 * frame, and read the hover state and the click count.
 */
#include "Canvas/StandaloneInputModule.h"
#include "Canvas/Button.h"
#include "Canvas/Image.h"
#include "Xr/DesktopInput.h"
#include "engine/Canvas/CanvasFixture.h"

using namespace engine;
using namespace engine::ui;

namespace {

class StandaloneInputModuleTest : public canvas_test::CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        MakeCamera().Object().Tag = Camera::MainTag;
        World().Create("EventSystem").AddComponent<StandaloneInputModule>();
        RectTransform& rect = Element("Ok", nullptr, glm::vec2(0.5F), {60, 30});
        rect.Object().AddComponent<ui::Image>();
        Ok = &rect.Object().AddComponent<Button>();
        Ok->OnClick.Subscribe(Ok, [this] { ++Clicks; });
        // A desktop window without the simulated headset, its pointer in the middle, over the button.
        DesktopInput::SetWindowSize({1280, 720});
        // Half of 1280 by 720, the window's centre, where the centred button lies.
        DesktopInput::SetPointer({640, 360});
        DesktopInput::SetSimulatesHeadset(false);
        Step();
    }

    /// Runs a frame as the window does, whose report of the mouse begins each frame afresh.
    void Frame()
    {
        // The step comes first so that the module sees the button changes reported before it;
        // beginning the input frame earlier could wipe a quick press unseen.
        Step();
        DesktopInput::BeginFrame();
    }
    // A normal click spreads over two frames, one down and one up. A quick one reports both before
    // a single frame.
    void Click(bool quick = false)
    {
        DesktopInput::SetButton(DesktopInput::MouseButton::Left, true);
        if (!quick)
            Frame();
        DesktopInput::SetButton(DesktopInput::MouseButton::Left, false);
        Frame();
    }

    Button* Ok = nullptr;
    int Clicks = 0;
};

TEST_F(StandaloneInputModuleTest, TheMouseThroughTheMainCameraClicksWhereNoHeadsetIsSimulated)
{
    Step();
    EXPECT_TRUE(Ok->IsHovered());
    Click();
    EXPECT_EQ(Clicks, 1);
    // Down and up within one frame is a click too.
    Click(/*quick=*/true);
    EXPECT_EQ(Clicks, 2);
    DesktopInput::SetPointer({40, 40});
    Step();
    EXPECT_FALSE(Ok->IsHovered());
}

TEST_F(StandaloneInputModuleTest, TheMouseLeavesTheCanvasesAloneWhileItPlaysAControllerOrHasNoFreeCursor)
{
    const struct {
        const char* Why;
        bool SimulatesHeadset;
        bool CursorLocked;
        glm::vec2 Window;
    } cases[] = {
        {"the mouse plays the right controller", true, false, {1280, 720}},
        {"the cursor is locked for mouse look", false, true, {1280, 720}},
        {"no window reports", false, false, {0, 0}},
    };
    for (const auto& c : cases) {
        // Each case starts from settings known to work and asserts the hover, so losing it
        // afterwards can only come from that case's own change.
        DesktopInput::SetSimulatesHeadset(false);
        DesktopInput::SetCursorLocked(false);
        DesktopInput::SetWindowSize({1280, 720});
        Step();
        ASSERT_TRUE(Ok->IsHovered()) << c.Why;
        DesktopInput::SetSimulatesHeadset(c.SimulatesHeadset);
        DesktopInput::SetCursorLocked(c.CursorLocked);
        DesktopInput::SetWindowSize(c.Window);
        Step();
        EXPECT_FALSE(Ok->IsHovered()) << c.Why;
        Click();
        // The count is never reset in the loop, so a click let through in one case would fail the
        // later ones too.
        EXPECT_EQ(Clicks, 0) << c.Why;
    }
}

} // namespace
