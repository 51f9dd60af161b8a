#pragma once

#include "Audio/MixerProtocol.h"
#include "Core/Lifetime.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace engine {
class AudioClip;
class AudioListener;
class AudioSource;
class AudioStreamReader;
} // namespace engine

namespace engine::audio {

class HrtfSet;
class MicrophoneCaptures;
class Mixer;
class OutputDevice;
class SdlAudio;

/// The main thread's side of the running engine's sound, kept in a slot of its context: it gives sources their
/// mixer channels, turns what they are told into commands, publishes every source's settings and the listener's
/// pose once a frame (after the late updates), loads the head-related filters on a worker, and frees what the
/// mixer has let go of. Main thread only.
class AudioSystem : public Lifetime {
public:
    AudioSystem();
    ~AudioSystem() override;

    static AudioSystem& Current();

    void Start();
    void StartOffline();
    void RenderOffline(std::span<float> stereo);
    bool Started() const { return _mixer != nullptr; }
    std::string Driver() const;
    bool HrtfReady() const { return _hrtf != nullptr; }
    std::int64_t FramesRendered() const;
    MicrophoneCaptures& Microphones();

    float MasterVolume = 1;
    bool Paused = false;

    // For sources and listeners.
    void Attach(AudioSource& source);
    void Detach(AudioSource& source);
    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    void Play(AudioSource& source);
    void PlayOneShot(AudioSource& source, std::shared_ptr<AudioClip> clip, float volumeScale);
    void Stop(AudioSource& source);
    void SetPaused(AudioSource& source, bool paused);
    void SendFilters(AudioSource& source);
    void SendTap(AudioSource& source);
    bool MainEnded(const AudioSource& source) const;
    void ReadOutput(const AudioSource& source, std::span<float> out, int channel) const;
    void ReadMix(std::span<float> out, int channel) const;

    /// Publishes this frame's state; the frame loop calls it after the late updates.
    void Publish();

private:
    struct PlayerRecord {
        std::shared_ptr<const AudioClip> Clip;
        std::shared_ptr<AudioStreamReader> Reader;
        std::uint32_t PlayId = 0;
    };
    struct ChannelRecord {
        AudioSource* Source = nullptr;
        std::array<PlayerRecord, PlayersPerChannel> Players;
        std::vector<std::shared_ptr<const void>> Filters;
        std::shared_ptr<const void> Tap;
    };
    struct Retired {
        std::uint64_t AfterCommand = 0;
        std::shared_ptr<const void> Object;
    };
    struct HrtfLoad {
        std::atomic<bool> Done = false;
        std::shared_ptr<const HrtfSet> Set;
        std::string Error;
    };

    void StartMixer(bool offline);
    void Queue(MixCommand command);
    void Retire(std::shared_ptr<const void> object);
    void ReleasePlayer(PlayerRecord& player);
    void Reclaim();
    void CollectEndedOneShots();
    void FlushCommands();
    void FillSnapshot();
    void TakeHrtf();

    std::unique_ptr<Mixer> _mixer;
    std::unique_ptr<SdlAudio> _sdl;
    std::unique_ptr<OutputDevice> _device;
    std::unique_ptr<MicrophoneCaptures> _microphones;
    std::array<ChannelRecord, MaxChannels> _channels;
    std::vector<AudioListener*> _listeners;
    std::vector<MixCommand> _pending;
    std::vector<Retired> _retired;
    std::uint64_t _nextCommand = 1;
    std::uint64_t _lastQueued = 0;
    std::uint32_t _nextPlayId = 1;
    bool _warnedFull = false;

    std::shared_ptr<HrtfLoad> _hrtfLoad;
    std::thread _hrtfLoader;
    std::shared_ptr<const HrtfSet> _hrtf;
};

} // namespace engine::audio
