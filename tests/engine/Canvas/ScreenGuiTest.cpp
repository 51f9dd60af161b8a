#include "Canvas/ScreenGui.h"
#include "Xr/DesktopInput.h"
#include "engine/Render/RenderFixture.h"

using namespace engine;
using namespace engine::ui;
using MouseButton = DesktopInput::MouseButton;

namespace {

constexpr int Width = 480;
constexpr int Height = 270;

class ScreenGuiTest : public render_test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        DesktopInput::SetWindowSize({Width, Height});
    }

    /// One frame of the mouse: where the pointer is, and whether the left button is down.
    void Mouse(glm::vec2 pointer, bool down)
    {
        DesktopInput::BeginFrame();
        DesktopInput::SetPointer(pointer);
        DesktopInput::SetButton(MouseButton::Left, down);
        Step();
    }

    /// The picture's pixel at a point of the screen (from the top left, y down).
    static glm::ivec4 ScreenPixel(const ReadbackResult& pixels, glm::vec2 point)
    {
        return Pixel(pixels, static_cast<int>(point.x), Height - 1 - static_cast<int>(point.y));
    }

    Lifetime Owner;
};

TEST_F(ScreenGuiTest, ABoxALabelAndAButtonDrawOverTheFrameButNotIntoTheCamerasPicture)
{
    MakeQuad({0, 0, 0}, {0.2F, 0.45F, 0.8F, 1}, 3);
    Camera& camera = MakeCamera();
    const ScreenRect box{24, 20, 220, 130};
    const ScreenRect button{264, 180, 160, 48};
    ScreenGui::OnGui().Subscribe(&Owner, [&] {
        ScreenGui::Box(box, "Settings");
        GuiStyle text = GuiStyle::Label();
        text.FontSize = 18;
        ScreenGui::Label({box.X + 12, box.Y + 44, box.Width - 24, 60}, "A label in the box", text);
        ScreenGui::Button(button, "Press me");
    });
    Mouse({button.X + 10, button.Y + 10}, false);

    RenderTextureDesc desc;
    desc.Width = Width;
    desc.Height = Height;
    // Display values, blended as the window's picture is.
    desc.Srgb = false;
    RenderTexture frame(desc);
    Graphics::DrawCamera(camera, frame);
    const ReadbackResult plain = Graphics::ReadPixels(frame);
    ScreenGui::DrawOver(frame);
    const ReadbackResult shown = Graphics::ReadPixels(frame);
    Save(shown, "screen-gui-over-frame");

    // The box darkens what is behind it, near the top left of the screen; the camera's own picture has no box.
    const glm::vec2 boxed{box.X + box.Width - 6, box.Y + 100};
    const glm::ivec4 behind = ScreenPixel(plain, boxed);
    const glm::ivec4 inBox = ScreenPixel(shown, boxed);
    EXPECT_GT(behind.b, 150);
    EXPECT_LT(inBox.b * 2, behind.b);
    const glm::vec2 beside{box.X + box.Width + 10, box.Y + 100};
    EXPECT_EQ(ScreenPixel(shown, beside), ScreenPixel(plain, beside));
    // Light letters stand on the box, the title at its top and the label in the middle.
    const auto lightPixels = [&](const ScreenRect& area) {
        int count = 0;
        for (int y = static_cast<int>(area.Y); y < static_cast<int>(area.Y + area.Height); ++y)
            for (int x = static_cast<int>(area.X); x < static_cast<int>(area.X + area.Width); ++x)
                count += ScreenPixel(shown, glm::vec2(x, y)).g > 180;
        return count;
    };
    EXPECT_GT(lightPixels({box.X, box.Y, box.Width, 28}), 40);
    EXPECT_GT(lightPixels({box.X, box.Y + 44, box.Width, 30}), 60);
    EXPECT_EQ(lightPixels({box.X, box.Y + 90, box.Width, 40}), 0);
    // The button is a grey face over the blue, lighter than the box.
    const glm::ivec4 face = ScreenPixel(shown, {button.X + 6, button.Y + 6});
    EXPECT_NEAR(face.r, face.b, 24);
    EXPECT_GT(face.r, inBox.r + 30);
}

TEST_F(ScreenGuiTest, AClickIsAPressAndAReleaseBothOverTheButtonWithTheCursorFree)
{
    const ScreenRect button{100, 100, 120, 40};
    int clicks = 0;
    ScreenGui::OnGui().Subscribe(&Owner, [&] { clicks += ScreenGui::Button(button, "Go"); });
    const glm::vec2 inside{150, 120};
    const glm::vec2 outside{20, 20};
    struct Case {
        const char* Name;
        glm::vec2 PressAt;
        glm::vec2 ReleaseAt;
        bool Locked;
        int Clicks;
    } cases[] = {
        {"press and release on it", inside, inside, false, 1},
        {"pressed elsewhere", outside, inside, false, 0},
        {"dragged off before the release", inside, outside, false, 0},
        {"with the cursor locked", inside, inside, true, 0},
    };
    for (const Case& test : cases) {
        clicks = 0;
        DesktopInput::SetCursorLocked(test.Locked);
        Mouse(test.PressAt, true);
        EXPECT_EQ(clicks, 0) << test.Name;
        Mouse(test.ReleaseAt, false);
        Mouse(test.ReleaseAt, false);
        EXPECT_EQ(clicks, test.Clicks) << test.Name;
    }
    DesktopInput::SetCursorLocked(false);

    // Drawing outside the frame's GUI pass, or after the listener is gone, draws and clicks nothing.
    EXPECT_FALSE(ScreenGui::Button(button, "Go"));
    ScreenGui::OnGui().UnsubscribeAll(&Owner);
    Mouse(inside, true);
    Mouse(inside, false);
    EXPECT_EQ(clicks, 0);
}

} // namespace
