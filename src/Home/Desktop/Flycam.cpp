#include "Home/Desktop/Flycam.h"

#include "Core/Log.h"
#include "Core/Time.h"
#include "Render/Camera.h"
#include "Render/Image.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fmt/format.h>

namespace quamel {

namespace {

constexpr float PitchLimit = 85;
constexpr float RawUnitsPerPixel = 0.1F;
constexpr float ShortestShotInterval = 0.5F;
constexpr float SprintFactor = 3;
constexpr float FlatEpsilon = 1e-5F;

float SignedAngle(float degrees)
{
    return degrees > 180 ? degrees - 360 : degrees;
}

glm::vec3 Flattened(glm::vec3 direction)
{
    const glm::vec3 flat{direction.x, 0, direction.z};
    const float length = glm::length(flat);
    return length > FlatEpsilon ? flat / length : glm::vec3(0);
}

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
    ResyncFromTransform();
    SetPaused(false);
}

void Flycam::OnEnabled()
{
    StartRoutine(AutoShots());
}

void Flycam::OnDisabled()
{
    StopRoutines();
}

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
    const glm::vec2 raw = engine::DesktopInput::MouseDelta() * RawUnitsPerPixel;
    _yaw += raw.x * LookSensitivity;
    _pitch = std::clamp(_pitch - raw.y * LookSensitivity, -PitchLimit, PitchLimit);
    Transform().SetRotation(engine::Rotation::Euler({_pitch, _yaw, 0}));
}

void Flycam::Fly()
{
    using engine::DesktopInput;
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
    if (glm::length(direction) < FlatEpsilon)
        return;
    const float speed = WalkSpeed * (DesktopInput::Held(Key::LeftShift) ? SprintFactor : 1);
    Transform().SetPosition(Transform().Position() + glm::normalize(direction) * speed * engine::Time::DeltaTime());
}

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
