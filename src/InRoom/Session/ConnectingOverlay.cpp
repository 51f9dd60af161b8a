#include "InRoom/Session/ConnectingOverlay.h"

#include "Canvas/Canvas.h"
#include "Canvas/CanvasGroup.h"
#include "Canvas/Image.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Home/Loading/LoadingCurtain.h"
#include "InRoom/Popups/PopupController.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "UI/UIAudio.h"
#include "UI/UIBrand.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace quamel {

namespace {

/// Canvas units; a millimetre each, so the panel is half a metre wide at arm's length.
constexpr glm::vec2 PanelSize{500, 200};
constexpr float PanelScale = 0.001F;
constexpr float Margin = 24;
constexpr float TitleFontSize = 34;
constexpr float StepFontSize = 22;
constexpr float ErrorFontSize = 24;

/// What the step line says while each step is under way, by the index of the step that has just finished.
constexpr std::array<std::string_view, 2> StepTexts = {
    "Asking for the room\u2026",
    "Connecting to the host\u2026",
};
constexpr std::string_view FirstStepText = "Getting ready\u2026";

/// A band across the panel, `top` units below its top edge.
engine::ui::RectTransform& Band(engine::Object& parent, const char* name, float top, float height)
{
    engine::Object& object = parent.World().Create(name, &parent.Transform);
    auto& rect = object.AddComponent<engine::ui::RectTransform>();
    rect.AnchorMin = {0, 1};
    rect.AnchorMax = {1, 1};
    rect.Pivot = {0.5F, 1};
    rect.SizeDelta = {-2 * Margin, height};
    rect.AnchoredPosition = {0, -top};
    return rect;
}

engine::ui::Label& Text(engine::Object& parent, const char* name, float top, float height, std::string_view text,
                        float fontSize, glm::vec4 colour, bool bold = false)
{
    auto& label = Band(parent, name, top, height).Object().AddComponent<engine::ui::Label>();
    label.Text = std::string(text);
    label.FontSize = fontSize;
    label.Color = colour;
    label.Style.Bold = bold;
    label.Alignment = engine::HorizontalAlignment::Center;
    label.Vertical = engine::VerticalAlignment::Middle;
    // Failure texts come from the backend and the host: they must never format the panel.
    label.RichText = false;
    label.RaycastTarget = false;
    return label;
}

} // namespace

ConnectingOverlay& ConnectingOverlay::Build(engine::World& world)
{
    engine::Object& root = world.Create("ConnectingOverlay");
    auto& canvas = root.AddComponent<engine::ui::Canvas>();
    canvas.Size = PanelSize;
    canvas.Scale = PanelScale;
    root.AddComponent<engine::ui::CanvasGroup>();

    engine::Object& background = world.Create("Panel", &root.Transform);
    background.AddComponent<engine::ui::RectTransform>().Stretch();
    background.AddComponent<engine::ui::Image>().Color = UIBrand::Surface;

    Text(root, "Title", Margin, 44, "Joining the room", TitleFontSize, UIBrand::TextStrong, true);
    engine::ui::Label& step = Text(root, "Step", 80, 30, FirstStepText, StepFontSize, UIBrand::TextDim);
    engine::ui::Label& error = Text(root, "Error", 116, 64, "", ErrorFontSize, ErrorColor);

    auto& overlay = root.AddComponent<ConnectingOverlay>();
    overlay.StepLabel = &step;
    overlay.ErrorLabel = &error;
    return overlay;
}

void ConnectingOverlay::OnCreated()
{
    PopupCanvas::OnCreated();
    HideError();
    if (engine::ui::CanvasGroup* group = Group.Get())
        group->Alpha = 0;
}

void ConnectingOverlay::OnStart()
{
    if (PopupController* controller = PopupController::Instance())
        controller->Register(this);
}

void ConnectingOverlay::OnShown()
{
    if (LoadingCurtain* curtain = LoadingCurtain::Instance())
        curtain->AcquireTicket(CurtainTicketKey);
    if (UIAudio* sounds = UIAudio::Get())
        sounds->StartLoadingAmbience();
}

void ConnectingOverlay::OnDisabled()
{
    if (LoadingCurtain* curtain = LoadingCurtain::Instance())
        curtain->ReleaseTicket(CurtainTicketKey);
    // Only a bank that exists has a hum to stop; asking for one here would make a new one.
    if (UIAudio* sounds = Object().World().FindFirst<UIAudio>())
        sounds->StopLoadingAmbience();
}

void ConnectingOverlay::TickStep(int index)
{
    if (engine::ui::Label* step = StepLabel.Get();
        step && index >= 0 && static_cast<std::size_t>(index) < StepTexts.size())
        step->Text = std::string(StepTexts[static_cast<std::size_t>(index)]);
    if (LoadingCurtain* curtain = LoadingCurtain::Instance())
        curtain->PulseLetter(index);
    if (UIAudio* sounds = UIAudio::Get())
        sounds->PlayStepTick();
}

void ConnectingOverlay::ShowError(const std::string& message)
{
    engine::ui::Label* label = ErrorLabel.Get();
    if (!label)
        return;
    if (PopupController* controller = PopupController::Instance())
        controller->Show(this);
    else
        Show();
    label->Object().SetActive(true);
    label->Text = message;
    label->Color = ErrorColor;
}

void ConnectingOverlay::HideError()
{
    if (engine::ui::Label* label = ErrorLabel.Get())
        label->Object().SetActive(false);
}

void ConnectingOverlay::Complete()
{
    if (PopupController* controller = PopupController::Instance())
        controller->Hide(this);
    else
        Hide();
}

} // namespace quamel
