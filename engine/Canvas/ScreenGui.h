#pragma once

#include "Core/Event.h"
#include "Text/TextLayout.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <string_view>

namespace engine {
class RenderTexture;
} // namespace engine

namespace engine::ui {

/// A rectangle of the screen in pixels, from the window's top left corner with y down.
struct ScreenRect {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;

    bool Contains(glm::vec2 point) const
    {
        return point.x >= X && point.x < X + Width && point.y >= Y && point.y < Y + Height;
    }
};

/// How the screen GUI draws a text, and what `Box` and `Button` fill behind it. Colours are sRGB with alpha; sizes
/// are pixels.
struct GuiStyle {
    float FontSize = 14;
    bool Bold = false;
    glm::vec4 TextColor{0.92F, 0.92F, 0.94F, 1};
    HorizontalAlignment Alignment = HorizontalAlignment::Left;
    VerticalAlignment Vertical = VerticalAlignment::Top;
    /// Between the rectangle's edges and its text: left, right, top, bottom.
    glm::vec4 Padding{0};
    bool WordWrap = true;
    bool RichText = true;
    glm::vec4 Background{0, 0, 0, 0};
    /// A button's background while the pointer is over it, and while it is held down on it.
    glm::vec4 HoverBackground{0, 0, 0, 0};
    glm::vec4 PressedBackground{0, 0, 0, 0};

    /// Text at the top left, wrapped, on nothing.
    static GuiStyle Label();
    /// Text centred at the top, on a dark translucent panel.
    static GuiStyle Box();
    /// Text in the middle of a grey face that lightens under the pointer and darkens while pressed.
    static GuiStyle Button();
};

/// An immediate-mode GUI in screen pixels over the window's picture, for the desktop preview and its tools. Once a
/// frame, after the late updates, `OnGui` is raised; whatever its listeners draw then shows over that frame's
/// picture, later calls over earlier ones, and nothing is kept for the next frame. Outside `OnGui` the drawing
/// calls do nothing. Buttons read the mouse from `DesktopInput`: a click is a left press and its release both over
/// the button, and a locked cursor clicks and hovers nothing. Headset eyes and pictures taken of cameras never
/// show the GUI. Main thread only.
class ScreenGui {
public:
    ScreenGui() = delete;

    /// Subscribe with an owner, and subscribe only while there is something to draw: a disabled component's
    /// subscription should end.
    static Event<>& OnGui();
    /// The window's size in pixels, zero without a window.
    static glm::vec2 ScreenSize();

    static void DrawRect(const ScreenRect& rect, glm::vec4 color);
    /// Text in the rectangle less the style's padding, cut off at the rectangle's edges.
    static void Label(const ScreenRect& rect, std::string_view text, const GuiStyle& style = GuiStyle::Label());
    /// The style's background, then the text over it.
    static void Box(const ScreenRect& rect, std::string_view text = {}, const GuiStyle& style = GuiStyle::Box());
    /// True in the frame the button is clicked.
    static bool Button(const ScreenRect& rect, std::string_view text, const GuiStyle& style = GuiStyle::Button());

    /// Draws what the last frame's GUI drew over a render texture's picture, as the window shows it.
    static void DrawOver(RenderTexture& target);
};

} // namespace engine::ui
