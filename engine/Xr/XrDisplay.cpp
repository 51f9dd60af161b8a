#include "Xr/XrDisplay.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Xr/OpenXr/OpenXrDevice.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "Xr/Simulated/WindowDevice.h"

#include <chrono>

namespace engine {

namespace {

std::unique_ptr<XrDisplay> OpenHeadset(Engine& engine, std::string& error)
{
    if (!OpenXrDevice::RuntimeAnswers()) {
        error = "no OpenXR runtime answers with a headset";
        return nullptr;
    }
    std::string gpuError;
    if (!Graphics::Start(&gpuError)) {
        error = "the headset needs a GL context: " + gpuError;
        return nullptr;
    }
    auto device = std::make_unique<OpenXrDevice>(Graphics::Handles());
    if (!device->Start()) {
        error = "the OpenXR runtime could not start a headset session";
        return nullptr;
    }
    return std::make_unique<XrDisplay>(engine, std::move(device));
}

std::unique_ptr<XrDisplay> OpenWindow(Engine& engine, std::string& error)
{
    auto device = std::make_unique<WindowDevice>();
    if (!device->Start()) {
        error = device->StartError();
        return nullptr;
    }
    // The window's context is current: the renderer adopts it.
    std::string gpuError;
    if (!Graphics::Start(&gpuError))
        Log::Error("[Xr] the window draws nothing: {}", gpuError);
    return std::make_unique<XrDisplay>(engine, std::move(device));
}

std::unique_ptr<XrDisplay> OpenNone(Engine& engine)
{
    std::string gpuError;
    if (!Graphics::Start(&gpuError))
        Log::Warning("[Xr] no small frames: {}", gpuError);
    auto device = std::make_unique<SimulatedDevice>();
    device->Start();
    return std::make_unique<XrDisplay>(engine, std::move(device));
}

} // namespace

std::unique_ptr<XrDisplay> XrDisplay::Open(Engine& engine, DisplayKind kind, std::string& error)
{
    switch (kind) {
    case DisplayKind::OpenXr:
        return OpenHeadset(engine, error);
    case DisplayKind::Window:
        return OpenWindow(engine, error);
    case DisplayKind::None:
        return OpenNone(engine);
    case DisplayKind::Default:
        break;
    }
    if (auto headset = OpenHeadset(engine, error))
        return headset;
    if (Env::IsSet("DISPLAY")) {
        if (auto window = OpenWindow(engine, error))
            return window;
        Log::Warning("[Xr] {}", error);
    }
    return OpenNone(engine);
}

EyeDrawer XrDisplay::MainCameraDrawer()
{
    return [](const RenderTarget& target, const EyeView* eye) {
        Camera* camera = Camera::Main();
        if (!camera || !Graphics::Started())
            return;
        if (!eye) {
            Graphics::DrawCamera(*camera, target);
            return;
        }
        // The eyes come in the tracking space, which is the head camera's parent: the renderer takes them in the
        // world, where the rig has been moved and turned.
        const Transform* space = camera->Transform().Parent();
        const auto inWorld = [space](const EyeView& tracked) {
            EyeView world = tracked;
            if (space) {
                world.Position = space->TransformPoint(tracked.Position);
                world.Rotation = space->Rotation() * tracked.Rotation;
            }
            return world;
        };
        // Both eyes are known before the first is drawn, so that what renders per eye ahead of it (mirrors) can.
        if (const XrDevice* device = XrDevice::Current()) {
            const auto& eyes = device->Input().Eyes;
            camera->SetStereoEyes(inWorld(eyes[0]), inWorld(eyes[1]));
        }
        const EyeView world = inWorld(*eye);
        Graphics::DrawCamera(*camera, target, &world);
    };
}

XrDisplay::XrDisplay(Engine& engine, std::unique_ptr<XrDevice> device)
    : _device(std::move(device))
    , _drawer(MainCameraDrawer())
{
    _device->MakeCurrent();
    engine.Stage(FrameStage::Input).Subscribe(this, [this] { _device->BeginFrame(); });
    engine.Stage(FrameStage::Draw).Subscribe(this, [this] { _device->EndFrame(_drawer); });
    Log::Info("[Xr] display {}", _device->Kind());
}

XrDisplay::~XrDisplay()
{
    // The drawer may hold GL objects of the device's context: it goes first, while the context is still there.
    _drawer = nullptr;
    _device.reset();
}

void XrDisplay::Shutdown(Engine& engine, double timeoutSeconds)
{
    _device->RequestExit();
    // Wall time, not the engine's: a manual clock would never reach the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!_device->WantsQuit() && std::chrono::steady_clock::now() < deadline)
        engine.Frame();
}

} // namespace engine
