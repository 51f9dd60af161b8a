#pragma once

#include "Core/Lifetime.h"
#include "Xr/SurfacelessGpu.h"
#include "Xr/XrDevice.h"

#include <memory>
#include <string>

namespace engine {

class Engine;

/// Which display the application runs on. `Default` is the headset when an OpenXR runtime answers, else a
/// window when an X server is there, else `None`.
enum class DisplayKind { Default, OpenXr, Window, None };

/// A started display: the device, the GL context it draws with when it made none of its own, and its place in
/// the frame. The device's input is read at the engine's input stage and its frame drawn and handed over at the
/// draw stage. Destroying it ends the session without waiting; call `Shutdown` first for an orderly end.
class XrDisplay : public Lifetime {
public:
    /// Starts the display of that kind; null, with the one reason in `error`, when it cannot start.
    static std::unique_ptr<XrDisplay> Open(Engine& engine, DisplayKind kind, std::string& error);
    /// Puts an already started device into the frame.
    XrDisplay(Engine& engine, std::unique_ptr<XrDevice> device, std::unique_ptr<SurfacelessGpu> gpu = nullptr);
    ~XrDisplay() override;

    XrDevice& Device() { return *_device; }
    /// What draws each eye (or the flat picture); until one is set, each eye is cleared to a colour of its own.
    void SetDrawer(EyeDrawer drawer) { _drawer = std::move(drawer); }

    /// Asks the session to end and runs frames until it has, at most `timeoutSeconds` of real time.
    void Shutdown(Engine& engine, double timeoutSeconds);

private:
    std::unique_ptr<SurfacelessGpu> _gpu;
    std::unique_ptr<XrDevice> _device;
    EyeDrawer _drawer;
};

} // namespace engine
