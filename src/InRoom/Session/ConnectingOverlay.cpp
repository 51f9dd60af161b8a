#include "InRoom/Session/ConnectingOverlay.h"

#include "Canvas/Canvas.h"
#include "Canvas/CanvasGroup.h"
#include "Canvas/Image.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Core/Json.h"
#include "Core/Log.h"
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

/// Canvas units, a millimetre each. The popup stands at eye height, where the curtain's loader spins nearer to the
/// eye; the panel takes the canvas's upper part, so that it reads above the loader rather than behind it.
constexpr glm::vec2 CanvasSize{520, 520};
constexpr float PanelHeight = 200;
constexpr float CanvasScale = 0.001F;
constexpr float Margin = 24;
constexpr float TitleFontSize = 34;
constexpr float StepFontSize = 24;
constexpr float ErrorFontSize = 26;

/// What the step line says while each step is under way, by the index of the step that has just finished.
constexpr std::array<std::string_view, 2> StepTexts = {
    "Asking for the room\u2026",
    "Connecting to the host\u2026",
};
constexpr std::string_view FirstStepText = "Getting ready\u2026";
constexpr std::string_view ConnectedText = "Connected \u2014 bringing in the room\u2026";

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
    canvas.Size = CanvasSize;
    canvas.Scale = CanvasScale;
    root.AddComponent<engine::ui::CanvasGroup>();

    engine::ui::RectTransform& panel = Band(root, "Panel", 0, PanelHeight);
    panel.SizeDelta.x = 0;
    panel.Object().AddComponent<engine::ui::Image>().Color = UIBrand::Surface;

    engine::Object& inside = panel.Object();
    Text(inside, "Title", Margin, 44, "Joining the room", TitleFontSize, UIBrand::TextStrong, true);
    engine::ui::Label& step = Text(inside, "Step", 80, 30, FirstStepText, StepFontSize, UIBrand::TextDim);
    engine::ui::Label& error = Text(inside, "Error", 116, 64, "", ErrorFontSize, ErrorColor);

    auto& overlay = root.AddComponent<ConnectingOverlay>();
    overlay.StepLabel = &step;
    overlay.ErrorLabel = &error;
    // In a scene that is already awake the overlay was created before it knew its label.
    overlay.HideError();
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

void ConnectingOverlay::ShowConnected()
{
    if (engine::ui::Label* step = StepLabel.Get())
        step->Text = std::string(ConnectedText);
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
    // What the user reads, for whoever follows a join from the log; escaped, so that it stays one line.
    engine::Log::Info("[ConnectingOverlay] showing error \"{}\"", engine::json::Escape(message));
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
