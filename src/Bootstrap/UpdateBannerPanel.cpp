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
#include "UI/UIBuild.h"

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

engine::ui::Image& Fill(engine::Object& object, glm::vec4 color, float radius)
{
    auto& image = object.AddComponent<engine::ui::Image>();
    image.Color = color;
    image.SetRounded(radius);
    return image;
}

void BuildLabel(engine::Object& panel)
{
    const float right = EdgeMargin + ButtonSize.x + ButtonGap;
    UILabelStyle style;
    style.FontSize = UpdateBannerPanel::StatusFontSize;
    style.Color = UIBrand::TextStrong;
    // The banner's own texts carry their emphasis and sizes as tags.
    style.RichText = true;
    engine::ui::Label& label =
        UIBuild::Label(panel, "Label", UIPlace::Inset(LabelLeft, LabelInset, right, LabelInset), "", style);
    label.Vertical = engine::VerticalAlignment::Middle;
    // Whatever the notes hold, the panel keeps its size: lines wrap, and what does not fit ends in "…".
    label.WordWrap = true;
}

void BuildInstallButton(engine::Object& panel)
{
    UIButtonStyle style;
    style.Name = "InstallBtn";
    style.Color = UIBrand::Primary;
    style.FontSize = CaptionFontSize;
    style.TextColor = UIBrand::TextStrong;
    engine::ui::Button& button =
        UIBuild::Button(panel, "Install", UIPlace::At({1, 0.5F}, {-EdgeMargin, 0}, ButtonSize), style);
    button.Object().GetComponent<engine::ui::Image>()->SetRounded(ButtonSize.y / 2);
    button.Colors.Disabled = UIBrand::SelectedIdle;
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

    engine::ui::Image& accent =
        UIBuild::Panel(panel, "Accent", UIPlace::At({0, 0.5F}, {AccentLeft, 0}, AccentSize), UIBrand::Primary);
    accent.SetRounded(AccentSize.x / 2);
    accent.RaycastTarget = false;
    BuildLabel(panel);
    BuildInstallButton(panel);
    return panel.AddComponent<UpdateBanner>();
}

} // namespace quamel
