#include "Bootstrap/UpdateBannerPanel.h"

#include "Bootstrap/UpdateBanner.h"
#include "Canvas/Button.h"
#include "Canvas/Canvas.h"
#include "Canvas/Image.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Input/PointerInput.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "UI/UIBrand.h"

namespace quamel {

namespace {

constexpr float CornerRadius = 24;
constexpr float EdgeMargin = 24;
constexpr glm::vec2 AccentSize{8, 124};
constexpr float AccentLeft = 28;
constexpr float LabelLeft = 56;
constexpr float LabelInset = 16;
constexpr glm::vec2 ButtonSize{200, 76};
constexpr float ButtonGap = 28;
constexpr float CaptionFontSize = 28;

/// A child laid out against one point of its parent: `anchor` and `pivot` as fractions, `size` and `offset` in
/// canvas units.
engine::Object& Element(engine::World& world, engine::Object& parent, const char* name, glm::vec2 anchor,
                        glm::vec2 size, glm::vec2 offset)
{
    engine::Object& child = world.Create(name, &parent.Transform);
    auto& rect = child.AddComponent<engine::ui::RectTransform>();
    rect.AnchorMin = rect.AnchorMax = rect.Pivot = anchor;
    rect.SizeDelta = size;
    rect.AnchoredPosition = offset;
    return child;
}

engine::ui::Image& Fill(engine::Object& object, glm::vec4 color, float radius)
{
    auto& image = object.AddComponent<engine::ui::Image>();
    image.Color = color;
    image.SetRounded(radius);
    return image;
}

glm::vec4 Mix(glm::vec4 from, glm::vec4 to, float t)
{
    return from + (to - from) * t;
}

void BuildLabel(engine::World& world, engine::Object& panel)
{
    engine::Object& object = world.Create("Label", &panel.Transform);
    auto& rect = object.AddComponent<engine::ui::RectTransform>();
    rect.Stretch();
    rect.Pivot = {0, 0.5F};
    const float right = EdgeMargin + ButtonSize.x + ButtonGap;
    rect.SizeDelta = {-(LabelLeft + right), -2 * LabelInset};
    rect.AnchoredPosition = {LabelLeft, 0};

    auto& label = object.AddComponent<engine::ui::Label>();
    label.FontSize = UpdateBannerPanel::StatusFontSize;
    label.Color = UIBrand::TextStrong;
    label.Vertical = engine::VerticalAlignment::Middle;
    // Whatever the notes hold, the panel keeps its size: what does not fit ends in "…".
    label.Overflow = engine::TextOverflow::Ellipsis;
    label.RaycastTarget = false;
}

void BuildInstallButton(engine::World& world, engine::Object& panel)
{
    engine::Object& object = Element(world, panel, "InstallBtn", {1, 0.5F}, ButtonSize, {-EdgeMargin, 0});
    engine::ui::Image& face = Fill(object, UIBrand::Primary, ButtonSize.y / 2);
    auto& button = object.AddComponent<engine::ui::Button>();
    button.TargetGraphic = &face;
    button.Colors.Normal = UIBrand::Primary;
    button.Colors.Highlighted = Mix(UIBrand::Primary, glm::vec4(1), 0.18F);
    button.Colors.Pressed = Mix(UIBrand::Primary, glm::vec4(0, 0, 0, 1), 0.25F);
    button.Colors.Disabled = UIBrand::SelectedIdle;

    engine::Object& caption = world.Create("Caption", &object.Transform);
    caption.AddComponent<engine::ui::RectTransform>().Stretch();
    auto& text = caption.AddComponent<engine::ui::Label>();
    text.Text = "Install";
    text.FontSize = CaptionFontSize;
    text.Style.Bold = true;
    text.Color = UIBrand::TextStrong;
    text.Alignment = engine::HorizontalAlignment::Center;
    text.Vertical = engine::VerticalAlignment::Midline;
    text.WordWrap = false;
    text.RaycastTarget = false;
}

} // namespace

UpdateBanner& UpdateBannerPanel::Build(engine::World& world, engine::Object& rig)
{
    engine::Object& panel = world.Create("UpdateBanner", &rig.Transform);
    const glm::vec3 eye(0, EyeHeight, 0);
    panel.Transform.SetLocalPosition(Position);
    // Seen along its +z: turned to face the eye, which is below it.
    panel.Transform.SetLocalRotation(engine::Rotation::LookRotation(glm::normalize(Position - eye)));

    auto& canvas = panel.AddComponent<engine::ui::Canvas>();
    canvas.Size = Size;
    canvas.Scale = Scale;
    MakeCanvasPointable(canvas);
    Fill(panel, UIBrand::Surface, CornerRadius);

    Fill(Element(world, panel, "Accent", {0, 0.5F}, AccentSize, {AccentLeft, 0}), UIBrand::Primary, AccentSize.x / 2)
        .RaycastTarget = false;
    BuildLabel(world, panel);
    BuildInstallButton(world, panel);
    return panel.AddComponent<UpdateBanner>();
}

} // namespace quamel
