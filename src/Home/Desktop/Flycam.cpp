/*
 * Flies the camera from a yaw and pitch kept in the component, which overwrite the object's
 * rotation on every unpaused update. Looking comes before flying, so movement follows the heading
 * of the same frame. The paused flag and the cursor lock change together in one setter, used by
 * creation, the pause key and the Resume button. Enabling starts the timed shots and the menu's
 * drawing callback, and disabling ends both. Timed and named shots share one writer, which turns
 * exceptions into warnings.
 */
#include "Home/Desktop/Flycam.h"

#include "Core/Log.h"
#include "Core/Time.h"
#include "Render/Camera.h"
#include "Render/Image.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "UI/UIBrand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fmt/format.h>

namespace quamel {

namespace {

// Stopping short of 90 degrees leaves the forward vector a horizontal part, about 0.087 at the
// limit, from which `Fly` takes its heading.
constexpr float PitchLimit = 85;
constexpr float ShortestShotInterval = 0.5F;
constexpr float SprintFactor = 3;
constexpr float FlatEpsilon = 1e-5F;

// Maps 350 to -10, for example. Without this a camera tilted slightly past level would be read as
// 350 and clamped to +85 on the next look.
float SignedAngle(float degrees)
{
    return degrees > 180 ? degrees - 360 : degrees;
}

// Returns a unit vector, or zero for a direction that is almost vertical, where dividing by the
// length would blow up.
glm::vec3 Flattened(glm::vec3 direction)
{
    const glm::vec3 flat{direction.x, 0, direction.z};
    const float length = glm::length(flat);
    return length > FlatEpsilon ? flat / length : glm::vec3(0);
}

constexpr glm::vec4 Veil{0, 0, 0, 0.6F};
constexpr float TitleTop = 16;
constexpr float TitleHeight = 40;
constexpr glm::vec2 ButtonSize{240, 48};
constexpr glm::vec2 FirstButtonAt{40, 80};
constexpr float ButtonGap = 12;

engine::ui::GuiStyle TitleStyle()
{
    engine::ui::GuiStyle style = engine::ui::GuiStyle::Label();
    style.FontSize = 28;
    style.Bold = true;
    style.TextColor = UIBrand::TextStrong;
    style.Alignment = engine::HorizontalAlignment::Center;
    style.Vertical = engine::VerticalAlignment::Midline;
    return style;
}

engine::ui::GuiStyle ButtonStyle()
{
    engine::ui::GuiStyle style = engine::ui::GuiStyle::Button();
    style.FontSize = 18;
    style.TextColor = UIBrand::TextStrong;
    style.Background = UIBrand::Secondary;
    style.HoverBackground = UIBrand::Primary;
    style.PressedBackground = UIBrand::Primary * glm::vec4(0.75F, 0.75F, 0.75F, 1);
    return style;
}

// Local time of day in 24-hour form: 9:05:07 gives "shot-090507.png". The name holds no date, and
// two shots within one second share it.
std::string LocalTimeName()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("shot-{:02}{:02}{:02}.png", local.tm_hour, local.tm_min, local.tm_sec);
}

} // namespace

std::filesystem::path Flycam::ShotFolder()
{
    return engine::Application::PersistentDataPath().parent_path() / "screenshots";
}

void Flycam::OnCreated()
{
    Object().Tag = engine::Camera::MainTag;
    // The angles must be read before the first `Look`, which would otherwise turn the camera to
    // yaw 0 and pitch 0.
    ResyncFromTransform();
    _titleStyle = TitleStyle();
    _buttonStyle = ButtonStyle();
    SetPaused(false);
}

void Flycam::OnEnabled()
{
    StartRoutine(AutoShots());
    engine::ui::ScreenGui::OnGui().Subscribe(this, [this] { DrawPauseMenu(); });
}

void Flycam::OnDisabled()
{
    StopRoutines();
    engine::ui::ScreenGui::OnGui().UnsubscribeAll(this);
}

// Roll is not kept: the next `Look` writes a rotation with zero roll.
void Flycam::ResyncFromTransform()
{
    const glm::vec3 euler = Transform().EulerAngles();
    _pitch = SignedAngle(euler.x);
    _yaw = euler.y;
}

void Flycam::SetPaused(bool paused)
{
    _paused = paused;
    engine::DesktopInput::SetCursorLocked(!paused);
}

void Flycam::OnUpdate()
{
    if (engine::DesktopInput::Pressed(PauseKey)) {
        SetPaused(!_paused);
        // The frame that toggles the pause neither looks, flies nor takes a named shot, on
        // resuming as well as on pausing.
        return;
    }
    if (_paused)
        return;
    Look();
    Fly();
    if (engine::DesktopInput::Pressed(ScreenshotKey))
        WriteShot(LocalTimeName());
}

void Flycam::Look()
{
    const glm::vec2 raw = engine::DesktopInput::MouseAxes();
    _yaw += raw.x * LookSensitivity;
    // Clamping the stored pitch, not just the rotation, means no excess builds up: at 80, a raw y
    // of -4 with sensitivity 2 asks for 88 and stores 85, and moving back responds at once.
    _pitch = std::clamp(_pitch - raw.y * LookSensitivity, -PitchLimit, PitchLimit);
    Transform().SetRotation(engine::Rotation::Euler({_pitch, _yaw, 0}));
}

void Flycam::Fly()
{
    using engine::DesktopInput;
    // With flattened axes W and S keep their height even when the view is tilted; E and Q alone
    // move up and down.
    const glm::vec3 forward = Flattened(Transform().Forward());
    const glm::vec3 right = Flattened(Transform().Right());
    glm::vec3 direction(0);
    if (DesktopInput::Held(Key::W))
        direction += forward;
    if (DesktopInput::Held(Key::S))
        direction -= forward;
    if (DesktopInput::Held(Key::A))
        direction -= right;
    if (DesktopInput::Held(Key::D))
        direction += right;
    if (DesktopInput::Held(Key::E))
        direction += glm::vec3(0, 1, 0);
    if (DesktopInput::Held(Key::Q))
        direction -= glm::vec3(0, 1, 0);
    // Opposite keys cancel to zero, which cannot be normalised.
    if (glm::length(direction) < FlatEpsilon)
        return;
    const float speed = WalkSpeed * (DesktopInput::Held(Key::LeftShift) ? SprintFactor : 1);
    // Normalising makes diagonal flight as fast as straight flight: W with D moves at 3 m/s, or 9
    // with Shift, not 1.41 times that.
    Transform().SetPosition(Transform().Position() + glm::normalize(direction) * speed * engine::Time::DeltaTime());
}

void Flycam::DrawPauseMenu()
{
    using engine::ui::ScreenGui;
    using engine::ui::ScreenRect;
    if (!_paused)
        return;
    const glm::vec2 screen = ScreenGui::ScreenSize();
    ScreenGui::DrawRect({0, 0, screen.x, screen.y}, Veil);
    // On a 1280 by 720 screen the box starts at (480, 250), Resume at (520, 330) and Quit at y =
    // 330 + 48 + 12 = 390.
    const glm::vec2 corner = (screen - MenuSize) * 0.5F;
    ScreenGui::Box({corner.x, corner.y, MenuSize.x, MenuSize.y});
    ScreenGui::Label({corner.x, corner.y + TitleTop, MenuSize.x, TitleHeight}, "Paused", _titleStyle);
    const glm::vec2 resume = corner + FirstButtonAt;
    if (ScreenGui::Button({resume.x, resume.y, ButtonSize.x, ButtonSize.y}, "Resume", _buttonStyle))
        SetPaused(false);
    const float quitY = resume.y + ButtonSize.y + ButtonGap;
    if (ScreenGui::Button({resume.x, quitY, ButtonSize.x, ButtonSize.y}, "Quit", _buttonStyle))
        engine::Application::Quit();
}

// The loop does not look at `_paused`, so pausing does not end it. The interval is read again each
// round, so a changed value applies from the next wait.
engine::Task<> Flycam::AutoShots()
{
    co_await engine::Wait::NextFrame();
    for (;;) {
        co_await engine::Wait::Seconds(std::max(AutoShotIntervalSec, ShortestShotInterval));
        WriteShot("last.png");
    }
}

void Flycam::WriteShot(const std::string& fileName)
{
    // An exception let through here would break out of the endless loop in `AutoShots` and end the
    // timed shots.
    try {
        auto* camera = Object().GetComponent<engine::Camera>();
        if (!camera)
            throw std::runtime_error("no Camera on " + Object().Name);
        const auto png = engine::Image::CaptureCameraPngNow(*camera, ShotWidth, ShotHeight, false);
        std::filesystem::create_directories(ShotFolder());
        engine::Image::WriteFile(ShotFolder() / fileName, png);
    } catch (const std::exception& error) {
        engine::Log::Warning("[Flycam] screenshot failed: {}", error.what());
    }
}

} // namespace quamel
