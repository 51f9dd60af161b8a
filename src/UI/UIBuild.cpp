/*
 * Turns placement and style values into canvas elements. The UIPlace helpers convert distances
 * from the parent's edges into anchors, pivot, offset and size; Rect applies such a place to a new
 * child, and the other builders add their components to that child. Button and TextField start
 * from a Panel, whose image becomes their target graphic, and put Label children inside it. Tinted
 * derives the state colours for both of them and for Paint, so recoloured controls follow the same
 * rule as new ones.
 */
#include "UI/UIBuild.h"

#include "Canvas/Button.h"
#include "Canvas/ElementBuilders.h"
#include "Canvas/Image.h"
#include "Canvas/InputField.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "UI/UIInteractionFeedback.h"

#include <algorithm>
#include <utility>

namespace quamel {

namespace {

constexpr float HighlightLift = 0.1F;
constexpr float PressLift = 0.2F;
constexpr float DisabledShade = 0.4F;
constexpr float ControlFadeSeconds = 0.08F;
/// A button's word may lose this much of its size to fit, before it is cut short instead.
constexpr float SmallestFit = 0.8F;

glm::vec4 TowardWhite(glm::vec4 color, float amount)
{
    return {glm::vec3(color) + (glm::vec3(1) - glm::vec3(color)) * amount, color.a};
}

/// The size at which a one-line text fits `width`, down to `SmallestFit` of the size asked for.
float FittingSize(const std::string& text, const UILabelStyle& style, float width)
{
    // These settings have to match those the label is drawn with, or the measured width is not the
    // one that appears.
    engine::TextSettings settings;
    settings.FontSize = style.FontSize;
    settings.Style.Bold = style.Bold;
    settings.WordWrap = false;
    settings.RichText = style.RichText;
    const float natural = engine::LayoutText(text, settings).Size().x;
    // A width of 0, as for an empty text, must not reach the division below.
    if (natural <= width || natural <= 0)
        return style.FontSize;
    // For size 16 and a natural width of 100, a space of 90 gives 14.4. A space of 60 would give
    // 9.6, so the floor of 12.8 applies and the label's ellipsis takes over.
    return std::max(style.FontSize * width / natural, style.FontSize * SmallestFit);
}

} // namespace

UIPlace UIPlace::At(glm::vec2 anchor, glm::vec2 position, glm::vec2 size)
{
    // With both anchors on one point nothing stretches, so size is the element's full size. The
    // pivot on that same point lines up the matching corner or edge.
    return {anchor, anchor, anchor, position, size};
}

UIPlace UIPlace::TopLeft(float left, float top, glm::vec2 size)
{
    // The vertical axis points up, so a distance down from the top is a negative offset.
    return At({0, 1}, {left, -top}, size);
}

UIPlace UIPlace::TopRight(float right, float top, glm::vec2 size)
{
    return At({1, 1}, {-right, -top}, size);
}

UIPlace UIPlace::Band(float top, float height, float inset)
{
    // The anchors span the parent's width, so the x size is a correction to it: an inset of 10 in
    // a parent 400 wide leaves 380, centred by the pivot.
    return {{0, 1}, {1, 1}, {0.5F, 1}, {0, -top}, {-2 * inset, height}};
}

UIPlace UIPlace::Inset(float left, float top, float right, float bottom)
{
    // The pivot at the bottom left makes the offset the bottom left inset; the size takes off both sides.
    return {{0, 0}, {1, 1}, {0, 0}, {left, bottom}, {-(left + right), -(top + bottom)}};
}

engine::ui::RectTransform& UIBuild::Rect(engine::Object& parent, std::string name, const UIPlace& place)
{
    return engine::ui::Place(engine::ui::AddElement(parent, std::move(name)), place.AnchorMin, place.AnchorMax,
                             place.Pivot, place.Position, place.Size);
}

engine::ui::Image& UIBuild::Panel(engine::Object& parent, std::string name, const UIPlace& place, glm::vec4 color)
{
    auto& image = Rect(parent, std::move(name), place).Object().AddComponent<engine::ui::Image>();
    image.Color = color;
    return image;
}

engine::ui::Label& UIBuild::Label(engine::Object& parent, std::string name, const UIPlace& place, std::string text,
                                  const UILabelStyle& style)
{
    auto& label = Rect(parent, std::move(name), place).Object().AddComponent<engine::ui::Label>();
    label.Text = std::move(text);
    label.FontSize = style.FontSize;
    label.Color = style.Color;
    label.Alignment = style.Alignment;
    label.Vertical = engine::VerticalAlignment::Midline;
    label.Style.Bold = style.Bold;
    // One flag picks both settings: a single line ending in an ellipsis, or wrapped lines that are
    // truncated.
    label.WordWrap = !style.Ellipsis;
    label.Overflow = style.Ellipsis ? engine::TextOverflow::Ellipsis : engine::TextOverflow::Truncate;
    label.RichText = style.RichText;
    label.RaycastTarget = false;
    return label;
}

engine::ui::Button& UIBuild::Button(engine::Object& parent, const std::string& label, const UIPlace& place,
                                    const UIButtonStyle& style)
{
    engine::ui::Image& image = Panel(parent, style.Name.empty() ? "Btn_" + label : style.Name, place, style.Color);
    engine::Object& object = image.Object();
    auto& button = object.AddComponent<engine::ui::Button>();
    button.TargetGraphic = &image;
    button.Colors = Tinted(style.Color);

    // Ellipsis and RichText keep their defaults, so a button's label stays on one line and shows
    // tags as written.
    UILabelStyle text;
    text.FontSize = style.FontSize;
    text.Color = style.TextColor;
    text.Alignment = style.Alignment;
    text.Bold = style.Bold;
    const bool centred = style.Alignment == engine::HorizontalAlignment::Center;
    // Only text set against a side needs to be held off it.
    const float padding = centred ? 0 : TextPadding;
    // A short word on a narrow button ("Sure?") is set a little smaller rather than cut.
    if (place.AnchorMin == place.AnchorMax)
        text.FontSize = FittingSize(label, text, place.Size.x - 2 * padding - 1);
    // The size was fitted only for a place with equal anchors, since a stretched one's Size.x is
    // an addition to the parent's width, not the width itself. A centred label on a button 120
    // wide is fitted to 119.
    Label(object, "Label", UIPlace::Inset(padding, 0, padding, 0), label, text);

    // The feedback looks for a Selectable when it is created and disables itself without one, so
    // the button has to be added first.
    if (!object.GetComponent<UIInteractionFeedback>())
        object.AddComponent<UIInteractionFeedback>();
    return button;
}

engine::ui::InputField& UIBuild::TextField(engine::Object& parent, std::string name, const UIPlace& place,
                                           std::string placeholder, const UITextFieldStyle& style)
{
    engine::ui::Image& ground = Panel(parent, std::move(name), place, style.Background);
    engine::Object& object = ground.Object();
    auto& field = object.AddComponent<engine::ui::InputField>();
    field.TargetGraphic = &ground;
    field.Colors = Tinted(style.Background);
    field.CharacterLimit = style.CharacterLimit;

    // Both labels share this place, so the typed text starts exactly where the placeholder did.
    const UIPlace inside = UIPlace::Inset(TextPadding * 1.5F, 0, TextPadding * 1.5F, 0);
    UILabelStyle typed;
    typed.FontSize = style.FontSize;
    typed.Color = style.TextColor;
    field.TextLabel = &Label(object, "Text", inside, "", typed);
    UILabelStyle hint = typed;
    hint.Color = style.PlaceholderColor;
    field.Placeholder = &Label(object, "Placeholder", inside, std::move(placeholder), hint);
    return field;
}

void UIBuild::Paint(engine::ui::Selectable& control, glm::vec4 base)
{
    // A control without an image of its own still gets its state colours.
    if (auto* image = control.Object().GetComponent<engine::ui::Image>())
        image->Color = base;
    control.Colors = Tinted(base);
}

engine::ui::ColorBlock UIBuild::Tinted(glm::vec4 base)
{
    engine::ui::ColorBlock block;
    block.Normal = base;
    block.Highlighted = TowardWhite(base, HighlightLift);
    block.Pressed = TowardWhite(base, PressLift);
    // A channel of 0.5 becomes 0.2 here, against 0.55 highlighted and 0.6 pressed.
    block.Disabled = {glm::vec3(base) * DisabledShade, 1};
    block.FadeDuration = ControlFadeSeconds;
    return block;
}

engine::Object* UIBuild::Find(engine::Object& root, std::string_view name)
{
    // Each child's subtree is searched before its next sibling, so with duplicate names a deep
    // match under the first child beats a later direct child.
    for (engine::Transform* child : root.Transform.Children()) {
        if (child->Owner().Name == name)
            return &child->Owner();
        if (engine::Object* found = Find(child->Owner(), name))
            return found;
    }
    return nullptr;
}

engine::ui::Label* UIBuild::FirstLabel(engine::Object& root)
{
    return root.GetComponentInChildren<engine::ui::Label>(true);
}

} // namespace quamel
