/*
 * Carries microphone samples into the lip-sync analyser on the same object. OnStart adds the
 * bridge, whose creation brings the analyser; each OnUpdate then settles on a capture in
 * ResolveMic and passes its write position to ReadRing, which pushes whole blocks and advances
 * _readPos. _micClip, _device and _readPos belong together: picking another capture replaces the
 * first two and restarts reading at 0.
 */
#include "Avatar/LipSync/LocalMicLipSync.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioSource.h"
#include "Audio/LipSyncAnalyser.h"
#include "Audio/Microphone.h"
#include "Avatar/LipSync/Vrm10LipSyncBridge.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "InRoom/Session/RoomSession.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vrm/VrmInstance.h"

namespace quamel {

namespace {
constexpr int OwnCaptureSeconds = 1;
} // namespace

void LocalMicLipSync::OnStart()
{
    if (!Vrm) {
        engine::Log::Warning("[LocalMicLipSync] Vrm reference is null; cannot bind visemes.");
        return;
    }
    // The source has to exist before the bridge is added, because the bridge looks for it in its
    // OnCreated.
    auto* source = Object().GetComponent<engine::AudioSource>();
    if (!source)
        source = &Object().AddComponent<engine::AudioSource>();
    source->Mute = true;
    auto* bridge = Object().GetComponent<Vrm10LipSyncBridge>();
    if (!bridge)
        bridge = &Object().AddComponent<Vrm10LipSyncBridge>();
    bridge->Vrm = Vrm;
    engine::Log::Info("[LocalMicLipSync] ready (mic resolved lazily; prefers RoomSession's shared capture in-room).");
}

void LocalMicLipSync::OnUpdate()
{
    if (!_lip)
        _lip = Object().GetComponent<engine::LipSyncAnalyser>();
    if (!_lip)
        return;
    ResolveMic();
    if (!_micClip || _device.empty())
        return;
    const int position = engine::Microphone::GetPosition(_device);
    if (position >= 0)
        ReadRing(position);
}

void LocalMicLipSync::ResolveMic()
{
    // The countdown starts at 0, so the first update searches at once; after a miss the next
    // search waits half a second.
    _roomSearchT -= engine::Time::UnscaledDeltaTime();
    if (!_room && _roomSearchT <= 0) {
        _room = engine::World::Current().FindFirst<RoomSession>();
        _roomSearchT = RoomSearchSeconds;
    }
    if (_room) {
        std::shared_ptr<engine::AudioClip> shared = _room->MicClip();
        // A room that publishes no capture yet changes nothing, so a capture opened earlier by
        // this component keeps feeding the mouth meanwhile.
        if (!shared || _room->MicDevice().empty())
            return;
        _ownMic = false;
        // Reading restarts only for a different clip; resetting _readPos every frame would push
        // old blocks again.
        if (shared != _micClip) {
            _micClip = std::move(shared);
            _device = _room->MicDevice();
            _readPos = 0;
        }
        return;
    }
    if (_ownMic && _micClip)
        return;
    const std::vector<std::string> devices = engine::Microphone::Devices();
    if (devices.empty())
        return;
    _micClip = engine::Microphone::Start(devices.front(), true, OwnCaptureSeconds, MicFreq);
    if (!_micClip)
        return;
    _device = devices.front();
    _ownMic = true;
    _readPos = 0;
    engine::Log::Info("[LocalMicLipSync] opened own mic (Home; no RoomSession) dev='{}'.", _device);
}

// The capture is a ring: what was written since the last read may run across its end.
void LocalMicLipSync::ReadRing(int position)
{
    const int length = _micClip->Samples();
    const int channels = _micClip->Channels();
    if (length <= 0)
        return;
    _blockBuf.resize(static_cast<std::size_t>(channels) * BlockSamples);
    if (_readPos >= length)
        _readPos = 0;
    // A negative difference means the writer has wrapped. With length 48000, _readPos 47500 and
    // position 700, it is -46800 + 48000 = 1200 frames: one block is pushed, _readPos becomes 524,
    // and the other 176 frames wait for a later update.
    int available = position - _readPos;
    if (available < 0)
        available += length;
    for (; available >= BlockSamples; available -= BlockSamples) {
        _micClip->GetData(_blockBuf, _readPos);
        _lip->PushAudio(_blockBuf, channels, _micClip->Frequency());
        _readPos = (_readPos + BlockSamples) % length;
    }
}

void LocalMicLipSync::OnDisabled()
{
    // Searches the world afresh because _room can lag behind by the search interval, and ending
    // the device under a new session would cut off its capture.
    if (_ownMic && !_device.empty() && !engine::World::Current().FindFirst<RoomSession>())
        engine::Microphone::End(_device);
    _micClip.reset();
    _ownMic = false;
}

} // namespace quamel
