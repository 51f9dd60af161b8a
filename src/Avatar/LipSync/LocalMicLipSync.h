#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class AudioClip;
class LipSyncAnalyser;
namespace vrm {
class VrmInstance;
}
} // namespace engine

namespace quamel {

class RoomSession;

/// Moves the user's own avatar's mouth with the microphone. At start it sets up a `Vrm10LipSyncBridge` beside itself
/// (with a muted audio source, so that the analyser hears only what is pushed into it); every frame it pushes every
/// whole block of 1024 frames that the capture wrote since the last frame. In a room it reads the capture that the
/// room session publishes, found at most twice a second; elsewhere it opens the first microphone itself, and stops
/// that capture when switched off, unless a room session has taken it over. Main thread only.
class LocalMicLipSync : public engine::Component {
public:
    engine::Ref<engine::vrm::VrmInstance> Vrm;
    /// The rate of a capture of its own.
    static constexpr int MicFreq = 48000;
    static constexpr int BlockSamples = 1024;
    static constexpr float RoomSearchSeconds = 0.5F;

    /// The capture being read, with its device, and whether this component opened it.
    const std::shared_ptr<engine::AudioClip>& MicClip() const { return _micClip; }
    const std::string& Device() const { return _device; }
    bool OwnsMic() const { return _ownMic; }

protected:
    void OnStart() override;
    void OnUpdate() override;
    void OnDisabled() override;

private:
    void ResolveMic();
    void ReadRing(int position);

    std::string _device;
    std::shared_ptr<engine::AudioClip> _micClip;
    bool _ownMic = false;
    int _readPos = 0;
    std::vector<float> _blockBuf;
    engine::Ref<engine::LipSyncAnalyser> _lip;
    engine::Ref<RoomSession> _room;
    float _roomSearchT = 0;
};

} // namespace quamel
