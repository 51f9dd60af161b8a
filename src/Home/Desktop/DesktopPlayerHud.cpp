/*
 * Paints a status box, and for a while a help box, over the window from a GUI callback that is
 * subscribed while the component is enabled. Update alone handles the H key and the hide deadline;
 * drawing just reads the resulting flag. Start must set the deadline before the first update,
 * since its initial 0 would hide the help at once.
 */
#include "Home/Desktop/DesktopPlayerHud.h"

#include "Core/Time.h"
#include "Home/Desktop/DesktopPlayerController.h"
#include "Xr/DesktopInput.h"

#include <array>
#include <string_view>

namespace quamel {

namespace {

using engine::ui::ScreenGui;
using engine::ui::ScreenRect;

constexpr glm::vec4 StatusFill{0, 0, 0, 0.55F};
constexpr glm::vec4 HelpFill{0, 0, 0, 0.65F};
constexpr float FontSize = 16;
constexpr glm::vec4 TextPadding{12, 12, 8, 8};

constexpr std::array<std::string_view, 9> HelpLines{
    "QUAMEL test-spawn \u2014 desktop preview",
    "  WASD       walk / strafe",
    "  Space      jump",
    "  Shift      sprint",
    "  E          sit (when near a seat marker)",
    "  Mouse      look (click window first)",
    "  V          toggle 1st / 3rd person",
    "  Esc        release mouse",
    "  H          toggle this overlay",
};

// Puts the line break before each line but the first, so the text has no trailing empty row.
std::string HelpText()
{
    std::string text;
    for (std::string_view line : HelpLines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

} // namespace

void DesktopPlayerHud::OnCreated()
{
    _style = engine::ui::GuiStyle::Label();
    _style.FontSize = FontSize;
    _style.TextColor = glm::vec4(1);
    _style.Padding = TextPadding;
    _style.WordWrap = false;
    _style.RichText = false;
}

void DesktopPlayerHud::OnEnabled()
{
    ScreenGui::OnGui().Subscribe(this, [this] { Draw(); });
}

void DesktopPlayerHud::OnDisabled()
{
    ScreenGui::OnGui().UnsubscribeAll(this);
}

void DesktopPlayerHud::OnStart()
{
    // Unscaled time keeps the help up for the same real time when game time is slowed or stopped.
    _hideAt = engine::Time::Unscaled() + VisibleSeconds;
}

void DesktopPlayerHud::OnUpdate()
{
    const double now = engine::Time::Unscaled();
    if (engine::DesktopInput::Pressed(engine::DesktopInput::Key::H)) {
        _helpVisible = !_helpVisible;
        // Pressing H at 20 s with `VisibleSeconds` at 8 shows the help until 28 s.
        _hideAt = _helpVisible ? now + VisibleSeconds : 0;
    }
    if (_helpVisible && now >= _hideAt)
        _helpVisible = false;
}

void DesktopPlayerHud::Draw()
{
    const float width = ScreenGui::ScreenSize().x;
    // Measured from the right edge: a width of 1280 puts the box at x = 1280 - 280 - 12 = 988.
    const ScreenRect status{width - StatusWidth - Margin, Margin, StatusWidth, StatusHeight};
    // A locked cursor counts only while the controller reference is live.
    const bool locked = engine::DesktopInput::CursorLocked() && Controller;
    ScreenGui::DrawRect(status, StatusFill);
    ScreenGui::Label(status, locked ? "Mouse: locked (Esc to release)" : "Click window to look around", _style);
    if (!_helpVisible)
        return;
    static const std::string help = HelpText();
    ScreenGui::DrawRect(HelpBox, HelpFill);
    ScreenGui::Label(HelpBox, help, _style);
}

} // namespace quamel
