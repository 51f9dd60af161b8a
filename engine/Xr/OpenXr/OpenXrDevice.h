#pragma once

#include "Xr/XrDevice.h"

#include <memory>
#include <string>

namespace engine {

/// The headset through an OpenXR runtime, drawing with the GLES context it is given (through the EGL binding).
/// It keeps to the runtime's rules: the session begins when the runtime says ready and ends when it says
/// stopping, every waited frame is begun and ended, and input is read only while focused. The reference space
/// is the stage when the runtime offers one, else the local space moved down by the floor's height.
class OpenXrDevice : public XrDevice {
public:
    explicit OpenXrDevice(GpuHandles gpu, std::string applicationName = "quamel");
    ~OpenXrDevice() override;

    std::string_view Kind() const override { return "openxr"; }
    bool Start() override;
    void RequestExit() override;
    void BeginFrame() override;
    void EndFrame(const EyeDrawer& draw) override;
    void SendHaptic(XrHand hand, HapticImpulse impulse) override;
    bool PacesFrames() const override;
    GpuHandles Gpu() const override { return _gpu; }

    /// The runtime's name and version, once started.
    const std::string& RuntimeName() const { return _runtimeName; }
    bool HandTrackingOffered() const;

    /// True when an OpenXR runtime answers with a headset, without starting a session; for choosing the display.
    static bool RuntimeAnswers();

private:
    struct Session;

    void PollEvents();
    void OnSessionState(int state);
    void Fail(const std::exception& error);

    GpuHandles _gpu;
    std::string _applicationName;
    std::string _runtimeName;
    std::unique_ptr<Session> _session;
};

} // namespace engine
