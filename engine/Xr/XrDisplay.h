#pragma once

#include "Core/Lifetime.h"
#include "Xr/XrDevice.h"

#include <memory>
#include <string>

namespace engine {

class Engine;

/// Which display the application runs on. `Default` is the headset when an OpenXR runtime answers, else a
/// window when an X server is there, else `None`.
enum class DisplayKind { Default, OpenXr, Window, None };

/// A started display in the engine's frame: the device's input is read at the input stage, and its frame drawn
/// and handed over at the draw stage, after the renderer's own work there. The GL context is the renderer's: the
/// window's context, adopted, or one without a surface for the headset and `none`. Destroying the display ends
/// the session without waiting; `Shutdown` first ends it in order.
class XrDisplay : public Lifetime {
public:
    /// Starts the display of that kind and the renderer on its context; null, with the one reason in `error`,
    /// when the display cannot start.
    static std::unique_ptr<XrDisplay> Open(Engine& engine, DisplayKind kind, std::string& error);
    /// Puts an already started device into the frame.
    XrDisplay(Engine& engine, std::unique_ptr<XrDevice> device);
    ~XrDisplay() override;

    XrDevice& Device() { return *_device; }
    /// What draws each eye (or the flat picture). By default the renderer draws the main camera, when it runs
    /// and the scene has one.
    void SetDrawer(EyeDrawer drawer) { _drawer = std::move(drawer); }

    /// Asks the session to end and runs frames until it has, at most `timeoutSeconds` of real time.
    void Shutdown(Engine& engine, double timeoutSeconds);

    /// Draws the main camera through the renderer.
    static EyeDrawer MainCameraDrawer();

private:
    std::unique_ptr<XrDevice> _device;
    EyeDrawer _drawer;
};

} // namespace engine
