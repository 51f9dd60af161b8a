#include "Xr/XrDisplay.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Scene/Engine.h"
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
    auto gpu = SurfacelessGpu::Create(error);
    if (!gpu)
        return nullptr;
    auto device = std::make_unique<OpenXrDevice>(gpu->Handles());
    if (!device->Start()) {
        error = "no OpenXR runtime could start a headset session";
        return nullptr;
    }
    return std::make_unique<XrDisplay>(engine, std::move(device), std::move(gpu));
}

std::unique_ptr<XrDisplay> OpenWindow(Engine& engine, std::string& error)
{
    auto device = std::make_unique<WindowDevice>();
    if (!device->Start()) {
        error = device->StartError();
        return nullptr;
    }
    return std::make_unique<XrDisplay>(engine, std::move(device));
}

std::unique_ptr<XrDisplay> OpenNone(Engine& engine)
{
    std::string gpuError;
    auto gpu = SurfacelessGpu::Create(gpuError);
    if (!gpu)
        Log::Warning("[Xr] no GL context for the small frames: {}", gpuError);
    auto device = std::make_unique<SimulatedDevice>(gpu ? gpu->Handles() : GpuHandles{});
    device->Start();
    return std::make_unique<XrDisplay>(engine, std::move(device), std::move(gpu));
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
        Log::Warning("[Xr] no window: {}", error);
    }
    return OpenNone(engine);
}

XrDisplay::XrDisplay(Engine& engine, std::unique_ptr<XrDevice> device, std::unique_ptr<SurfacelessGpu> gpu)
    : _gpu(std::move(gpu))
    , _device(std::move(device))
    , _drawer(ClearEachEye())
{
    _device->MakeCurrent();
    engine.Stage(FrameStage::Input).Subscribe(this, [this] { _device->BeginFrame(); });
    engine.Stage(FrameStage::Draw).Subscribe(this, [this] { _device->EndFrame(_drawer); });
    Log::Info("[Xr] display {}", _device->Kind());
}

XrDisplay::~XrDisplay()
{
    // The drawer and the device hold GL objects of the context: they go first, while it is still current.
    _drawer = nullptr;
    _device.reset();
    _gpu.reset();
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
