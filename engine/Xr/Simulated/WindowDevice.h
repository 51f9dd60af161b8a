#pragma once

#include "Xr/Simulated/SimulatedDevice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

/// The simulated headset in a window: 1280 x 720 at first, resizable, with an EGL context (which a headset
/// runtime could share). The mouse points the right controller's ray at what is under the pointer; the buttons
/// are the right trigger, the right grip and the left grip; the wheel is the right thumbstick up and down; W S A D
/// are the left thumbstick; the arrow keys turn and tilt the head; M, Space and B are the thumbstick click and the
/// right primary and secondary buttons. While the system keyboard is open, typing, Enter and Esc go to it.
/// F1 writes this table to the log. Closing the window ends the session. Every key and the mouse also go to
/// `DesktopInput`, for what reads them directly; while it says the headset is not simulated, they play nothing.
class WindowDevice : public SimulatedDevice {
public:
    static constexpr int InitialWidth = 1280;
    static constexpr int InitialHeight = 720;
    /// The vertical view angle the ray through the pointer assumes, which the main camera should share.
    static constexpr float VerticalFovDegrees = 60.0F;

    WindowDevice();
    ~WindowDevice() override;

    std::string_view Kind() const override { return "window"; }
    bool Start() override;
    void BeginFrame() override;
    void EndFrame(const EyeDrawer& draw) override;
    GpuHandles Gpu() const override { return _gpu; }

    /// Why `Start` failed.
    const std::string& StartError() const { return _startError; }
    int Width() const { return _width; }
    int Height() const { return _height; }

private:
    struct Window;

    void PumpEvents();
    void ReadHeldKeys(float seconds);
    void PointRightRay();
    void PlayMouseButton(std::uint8_t button, bool down);
    /// A key that plays a controller button went down or up (SDL's scancode).
    void PlayKey(int scancode, bool down);
    void ReleaseQuickClicks();

    std::unique_ptr<Window> _window;
    GpuHandles _gpu;
    std::string _startError;
    int _width = InitialWidth;
    int _height = InitialHeight;
    float _headYaw = 0;
    float _headPitch = 0;
    float _pointerX = InitialWidth / 2.0F;
    float _pointerY = InitialHeight / 2.0F;
    float _wheel = 0;
    double _wheelUntil = 0;
    double _lastFrameAt = -1;
    /// Mouse buttons by bit (1 << SDL's number): pressed during this frame's events, and let go of within them.
    std::uint32_t _pressedThisFrame = 0;
    std::uint32_t _releaseNextFrame = 0;
    /// The same for the keys that play buttons, by their place in the key table.
    std::uint32_t _keysPressedThisFrame = 0;
    std::uint32_t _keysReleaseNextFrame = 0;
};

} // namespace engine
