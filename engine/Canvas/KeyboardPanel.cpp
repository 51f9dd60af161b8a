#include "Canvas/KeyboardPanel.h"

#include "Canvas/Button.h"
#include "Canvas/Canvas.h"
#include "Canvas/KeyboardPanelKeys.h"
#include "Canvas/Label.h"
#include "Canvas/PointableCanvas.h"
#include "Canvas/RectTransform.h"
#include "Core/Context.h"
#include "Core/Text.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Text/TextLayout.h"
#include "Xr/SystemKeyboard.h"
#include "Xr/XrDevice.h"

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include <algorithm>

namespace engine::ui {
namespace {

/// How far ahead of the head, along the floor, and how far below the eyes the panel opens.
constexpr float ReachMetres = 0.45F;
constexpr float DropMetres = 0.25F;
constexpr char32_t SecretDot = U'\u2022';
constexpr const char* Cut = "\u2026";
/// Lines of a keyboard of several lines that the panel shows: the last ones, where the typing is.
constexpr std::size_t ShownLines = 2;
/// Room kept at the right of the text for the count.
constexpr float CountWidth = 130;

struct ShownPanels : Lifetime {
    Event<KeyboardPanel&> Shown;
};

bool HeadsetIsTheDisplay()
{
    const XrDevice* device = XrDevice::Current();
    return device && (device->Kind() == "openxr" || device->Kind() == "none");
}

Pose ViewerHead()
{
    if (Camera* camera = Camera::Main())
        return {camera->Transform().Position(), camera->Transform().Rotation()};
    if (const XrDevice* device = XrDevice::Current())
        return device->Input().Head;
    return {};
}

/// Ahead along the floor and a little down, turned to face the eyes, so that it reads like a keyboard on a desk.
void PlaceBefore(engine::Transform& transform, const Pose& head)
{
    glm::vec3 ahead = head.Rotation * glm::vec3(0, 0, 1);
    // Looking straight down, the top of the head points where the face was turned.
    if (std::abs(ahead.y) > 0.99F)
        ahead = head.Rotation * glm::vec3(0, 1, 0);
    ahead.y = 0;
    ahead = glm::length(ahead) > 1e-4F ? glm::normalize(ahead) : glm::vec3(0, 0, 1);
    const glm::vec3 centre = head.Position + ahead * ReachMetres - glm::vec3(0, DropMetres, 0);
    transform.SetPositionAndRotation(centre, Rotation::LookRotation(centre - head.Position));
}

std::u32string CodePoints(std::string_view text)
{
    std::u32string points;
    for (std::size_t at = 0; at < text.size();)
        points.push_back(DecodeUtf8(text, at));
    return points;
}

std::string Encode(std::u32string_view points)
{
    std::string text;
    for (const char32_t point : points)
        AppendUtf8(text, point);
    return text;
}

float WidthOf(const std::string& text, const Label& label)
{
    TextSettings settings;
    settings.Font = label.Font;
    settings.FontSize = label.FontSize;
    settings.Style = label.Style;
    settings.WordWrap = false;
    settings.RichText = false;
    return LayoutText(text, settings).Size().x;
}

/// The end of a line, cut at the front with "…" when the whole does not fit, since the typing happens at the end.
std::string TailThatFits(std::u32string_view line, const Label& label, float width)
{
    std::string shown = Encode(line);
    const float whole = WidthOf(shown, label);
    if (whole <= width)
        return shown;
    // Start from what the average character's width suggests, a little short, rather than laying out every cut.
    const auto fitting = static_cast<std::size_t>(static_cast<float>(line.size()) * std::max(width, 0.0F) / whole);
    std::size_t drop = std::max<std::size_t>(line.size() - std::min(line.size(), fitting + 2), 1);
    for (; drop <= line.size(); ++drop) {
        shown = Cut + Encode(line.substr(drop));
        if (WidthOf(shown, label) <= width)
            break;
    }
    return shown;
}

std::string Shown(const SystemKeyboard& keyboard, const Label& label, float width)
{
    std::u32string points = CodePoints(keyboard.Text());
    if (keyboard.Settings().Secure)
        std::replace_if(points.begin(), points.end(), [](char32_t point) { return point != U'\n'; }, SecretDot);
    std::vector<std::u32string_view> lines;
    std::u32string_view rest = points;
    for (std::size_t end = rest.find(U'\n'); end != std::u32string_view::npos; end = rest.find(U'\n')) {
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    lines.push_back(rest);
    const std::size_t first = lines.size() > ShownLines ? lines.size() - ShownLines : 0;
    std::string shown;
    for (std::size_t i = first; i < lines.size(); ++i)
        shown += (i > first ? "\n" : "") + TailThatFits(lines[i], label, width);
    return shown;
}

} // namespace

void KeyboardPanel::Attach()
{
    SystemKeyboard::SetPresenter([](const std::shared_ptr<SystemKeyboard>& keyboard) {
        if (HeadsetIsTheDisplay())
            Show(keyboard);
    });
}

KeyboardPanel& KeyboardPanel::Show(const std::shared_ptr<SystemKeyboard>& keyboard)
{
    engine::Object& object = World::Current().Create("SystemKeyboard");
    PlaceBefore(object.Transform, ViewerHead());
    object.AddComponent<Canvas>();
    object.AddComponent<PointableCanvas>();
    auto& panel = object.AddComponent<KeyboardPanel>();
    panel._keyboard = keyboard;
    panel.Build(*keyboard);
    panel.Refresh();
    WhenShown().Raise(panel);
    return panel;
}

Event<KeyboardPanel&>& KeyboardPanel::WhenShown()
{
    return Context::Current().Slot<ShownPanels>().Shown;
}

void KeyboardPanel::OnUpdate()
{
    const std::shared_ptr<SystemKeyboard> keyboard = _keyboard.lock();
    if (!keyboard || !keyboard->Active()) {
        Finish(false);
        return;
    }
    Refresh();
}

void KeyboardPanel::Press(const KeyboardKey& key)
{
    const std::shared_ptr<SystemKeyboard> keyboard = _keyboard.lock();
    if (!keyboard || !keyboard->Active() || _closing)
        return;
    switch (key.Action) {
    case KeyAction::Type:
        keyboard->Type(_shifted ? key.Upper : key.Lower);
        // A shift holds for one character, as on a phone.
        _shifted = false;
        break;
    case KeyAction::Shift:
        _shifted = !_shifted;
        break;
    case KeyAction::Backspace:
        keyboard->Backspace();
        break;
    case KeyAction::Enter:
        keyboard->Type("\n");
        break;
    case KeyAction::Done:
        Finish(true);
        return;
    case KeyAction::Cancel:
        Finish(false);
        return;
    }
    Refresh();
}

void KeyboardPanel::Refresh()
{
    const std::shared_ptr<SystemKeyboard> keyboard = _keyboard.lock();
    if (!keyboard)
        return;
    const int limit = keyboard->Settings().CharacterLimit;
    if (Label* text = _text.Get(); text && keyboard->Text() != _shown) {
        const float width = text->Object().GetComponent<RectTransform>()->CanvasRect().Size().x;
        text->Text = Shown(*keyboard, *text, width - (limit > 0 ? CountWidth : 0));
        _shown = keyboard->Text();
    }
    if (Label* placeholder = _placeholder.Get())
        placeholder->SetEnabled(keyboard->Text().empty());
    if (Label* count = _count.Get())
        count->Text = limit > 0 ? fmt::format("{}/{}", CodePoints(keyboard->Text()).size(), limit) : "";
    for (const auto& [label, key] : _keyLabels)
        if (Label* shown = label.Get())
            shown->Text = _shifted ? key->Upper : key->Lower;
    if (Button* shift = _shift.Get())
        shift->Colors = KeyColors(_shifted ? AccentColor : ControlKeyColor);
}

void KeyboardPanel::Finish(bool done)
{
    if (_closing)
        return;
    _closing = true;
    if (const std::shared_ptr<SystemKeyboard> keyboard = _keyboard.lock(); keyboard && keyboard->Active()) {
        if (done)
            keyboard->Submit();
        else
            keyboard->Cancel();
    }
    engine::Destroy(&Object());
}

} // namespace engine::ui
