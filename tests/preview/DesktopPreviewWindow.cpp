// The desktop preview's controls in a real window, for a system test that presses real keys: a floor, a wall and a
// seat marker, the preview rig with its camera, controller and help overlay. Each half second it logs what the
// controller is doing, after writing what the window shows, with the overlay, as "preview.png" in the folder it is
// given.

#include "Canvas/ScreenGui.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Home/Desktop/DesktopPlayerController.h"
#include "Home/Desktop/DesktopPlayerHud.h"
#include "InRoom/Seats/SitMarker.h"
#include "Physics/PrimitiveColliders.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Render/Light.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/RenderTexture.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/DesktopInput.h"
#include "Xr/XrDisplay.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

using quamel::DesktopPlayerController;

// The engine that a signal should stop; null while main has none to offer.
engine::Engine* running = nullptr;

// Only asks for the end. The loop in main sees the request after its current frame and shuts down
// in order, which a default SIGTERM would cut short.
void OnSignal(int)
{
    if (running)
        running->RequestQuit();
}

// Makes a lit cube with a collider. The size goes in as the local scale, and anything parented to
// the block would be scaled with it.
engine::Object& Block(const char* name, glm::vec3 centre, glm::vec3 size, glm::vec4 colour)
{
    engine::Object& block = engine::PrimitiveColliders::Create(engine::PrimitiveType::Cube, name);
    block.Transform.SetPosition(centre);
    block.Transform.SetLocalScale(size);
    block.GetComponent<engine::MeshRenderer>()->SetMaterial(engine::Primitives::LitMaterial(colour));
    return block;
}

/// Logs the controller's state and writes the window's picture, overlay included, twice a second.
class PreviewReporter : public engine::Component {
public:
    // Both references are set by BuildPreview; until then, or once either target is gone, no
    // report is made.
    engine::Ref<DesktopPlayerController> Controller;
    engine::Ref<quamel::DesktopPlayerHud> Hud;
    std::filesystem::path Folder;

protected:
    void OnLateUpdate() override
    {
        // The steady clock does not jump when the system's time is set, so the half second holds
        // in real time, whatever the frame rate.
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        if (now - _last < 0.5 || !Controller || !Hud)
            return;
        _last = now;
        // The picture comes before the log line, so a test that waits for the line finds a picture
        // at least as new as it.
        WriteShot();
        const glm::vec3 at = Controller->Transform().Position();
        engine::Log::Info("[Preview] pos={} third={} help={} captured={} grounded={} shot={}", engine::FormatVector(at),
                          engine::TrueFalse(Controller->IsThirdPerson), engine::TrueFalse(Hud->HelpVisible()),
                          engine::TrueFalse(Controller->CursorCaptured()), engine::TrueFalse(Controller->IsGrounded()),
                          ++_shots);
    }

private:
    // Draws the scene a second time into a texture of the window's size, without reading the
    // window itself, and replaces preview.png with the result.
    void WriteShot()
    {
        const glm::vec2 size = engine::DesktopInput::WindowSize();
        engine::Camera* camera = engine::Camera::Main();
        // Without a main camera there is nothing to draw, and a window without size would ask for
        // an empty texture.
        if (!camera || size.x < 1 || size.y < 1)
            return;
        engine::RenderTextureDesc desc;
        desc.Width = static_cast<int>(size.x);
        desc.Height = static_cast<int>(size.y);
        desc.Srgb = false;
        engine::RenderTexture frame(desc);
        // The order matters: the camera fills the frame, the overlay goes on top, and only then
        // are the pixels read.
        engine::Graphics::DrawCamera(*camera, frame);
        engine::ui::ScreenGui::DrawOver(frame);
        const engine::ReadbackResult pixels = engine::Graphics::ReadPixels(frame);
        // The picture is written beside its final place and then renamed. Within one folder the
        // rename replaces the old file in one step, so a reader finds the old picture or the new
        // one, never half of one.
        const std::filesystem::path staging = Folder / "preview.part.png";
        engine::Image::WriteFile(staging, engine::Image::EncodePng(pixels.Width, pixels.Height, pixels.Rgba));
        std::filesystem::rename(staging, Folder / "preview.png");
    }

    // The time of the last report, in seconds of the steady clock.
    double _last = 0;
    int _shots = 0;
};

void BuildPreview(engine::World& world, const std::filesystem::path& folder)
{
    auto& sun = world.Create("Sun").AddComponent<engine::Light>();
    sun.Type = engine::LightType::Directional;
    sun.Transform().SetRotation(engine::Rotation::Euler({50, 30, 0}));
    // With its centre at -0.5 and a height of 1, the floor has its top at y = 0. The wall (1.5 and
    // 3) and the seat (0.25 and 0.5) stand on that same level.
    Block("Floor", {0, -0.5F, 0}, {20, 1, 20}, {0.55F, 0.6F, 0.65F, 1});
    Block("Wall", {0, 1.5F, 4}, {8, 3, 0.2F}, {0.8F, 0.45F, 0.3F, 1});
    engine::Object& seat = Block("Seat", {2, 0.25F, 1}, {0.6F, 0.5F, 0.6F}, {0.3F, 0.35F, 0.8F, 1});
    auto& marker = seat.AddComponent<quamel::SitMarker>();
    marker.MarkerId = "window-seat";
    marker.SeatYaw = 90;

    engine::Object& rig = world.Create("PlayerRig");
    engine::Object& body = engine::Primitives::Create(engine::PrimitiveType::Capsule, "Body");
    body.Transform.SetParent(&rig.Transform, false);
    body.Transform.SetLocalPosition({0, 0.9F, 0});
    body.Transform.SetLocalScale({0.5F, 0.9F, 0.5F});
    engine::Object& view = world.Create("PreviewCamera", &rig.Transform);
    view.Tag = engine::Camera::MainTag;
    view.AddComponent<engine::Camera>();
    // Behind and above the rig's origin, as the rig looks along +z.
    view.Transform.SetLocalPosition({0, 1.8F, -2.6F});
    auto& controller = rig.AddComponent<DesktopPlayerController>();
    auto& hud = rig.AddComponent<quamel::DesktopPlayerHud>();
    hud.Controller = &controller;
    // The reporter sits on an object of its own and gets the controller and the overlay by
    // reference, so both have to exist first.
    auto& reporter = world.Create("Reporter").AddComponent<PreviewReporter>();
    reporter.Controller = &controller;
    reporter.Hud = &hud;
    reporter.Folder = folder;
}

} // namespace

// Returns 2 for a wrong call or a window that does not open, and 0 after a normal end.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: desktop_preview_window FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    engine::ContextConfig config;
    config.DataDirectory = folder / "data";
    // This also creates the given folder itself, into which the pictures are written.
    std::filesystem::create_directories(config.DataDirectory);
    engine::Engine engine(std::move(config));
    // Set before the handlers are installed, so that the first signal already finds the engine.
    running = &engine;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    std::string error;
    auto window = engine::XrDisplay::Open(engine, engine::DisplayKind::Window, error);
    if (!window) {
        std::cerr << "desktop_preview_window: " << error << "\n";
        return 2;
    }
    // The preview reads the keyboard and mouse itself: the window plays no headset with them.
    engine::DesktopInput::SetSimulatesHeadset(false);
    // The scene function holds the folder by reference, which works because the folder lives in
    // main until the end.
    engine.World().RegisterScene("Preview", [&folder](engine::World& world) { BuildPreview(world, folder); });
    engine.World().LoadScene("Preview");

    const auto frameTime = std::chrono::duration<double>(1.0 / 60);
    // Two ways out: a signal, through the engine, or the closing of the window, through its
    // device.
    while (!engine.QuitRequested() && !window->Device().WantsQuit()) {
        engine.Frame();
        // A device that paces its frames already waits within Frame. For others this sleep keeps
        // the loop from spinning, at 60 frames a second at the most.
        if (!window->Device().PacesFrames())
            std::this_thread::sleep_for(frameTime);
    }
    // The display shuts down while the engine is still there, and the scene's objects go before
    // the window does.
    window->Shutdown(engine, 1);
    engine.World().DestroyAll();
    window.reset();
    // The engine is destroyed when main returns, so a late signal must no longer reach it through
    // this pointer.
    running = nullptr;
    return 0;
}
