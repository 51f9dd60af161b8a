#pragma once

#include "Xr/XrDevice.h"

#include <memory>
#include <utility>
#include <vector>

namespace engine {

class RenderTexture;

/// A headset played in software: the head stands 1.6 m above the floor looking along +z, the session runs as
/// soon as it starts, and whatever the script says is what the frame reads. Tests set poses, buttons and states
/// through `Script` and `Play`; the window and `none` displays build on it. Without a window, and while the
/// renderer runs, it draws a small picture a few times a second, so that the scene is still drawn.
class SimulatedDevice : public XrDevice {
public:
    static constexpr float HeadHeight = 1.6F;
    static constexpr float EyeSeparation = 0.064F;
    static constexpr double FrameRate = 72.0;
    /// The small frame of `none`: its size and how often it is drawn.
    static constexpr int SmallFrameWidth = 160;
    static constexpr int SmallFrameHeight = 90;
    static constexpr double SmallFramesPerSecond = 4.0;

    SimulatedDevice();
    ~SimulatedDevice() override;

    std::string_view Kind() const override { return "none"; }
    bool Start() override;
    void RequestExit() override;
    void BeginFrame() override;
    void EndFrame(const EyeDrawer& draw) override;
    void SendHaptic(XrHand hand, HapticImpulse impulse) override;
    GpuHandles Gpu() const override;

    /// What the next frames read. The eyes follow the head by themselves.
    XrFrameInput& Script() { return _script; }
    /// Moves the session to a state the way a runtime would, one step at a time, raising each change.
    void Play(XrSessionState state);
    /// Moves the tracking origin, as a recentre does.
    void Recentre();
    /// Every impulse sent, oldest first.
    const std::vector<std::pair<XrHand, HapticImpulse>>& Haptics() const { return _haptics; }
    /// Small frames drawn so far.
    int SmallFramesDrawn() const { return _smallFramesDrawn; }

protected:
    /// The eyes of a head pose: each half the eye separation to its side, with a symmetric view.
    static std::array<EyeView, 2> EyesOf(const Pose& head);

private:
    void DrawSmallFrame(const EyeDrawer& draw);

    XrFrameInput _script;
    std::vector<std::pair<XrHand, HapticImpulse>> _haptics;
    std::unique_ptr<RenderTexture> _smallFrame;
    double _lastSmallFrameAt = -1;
    int _smallFramesDrawn = 0;
};

} // namespace engine
