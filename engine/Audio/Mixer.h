#pragma once

#include "Audio/HrtfConvolver.h"
#include "Audio/MixerProtocol.h"
#include "Audio/SpscQueue.h"
#include "Audio/TripleBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace engine::audio {

/// The mixer: every source's players, filters, distance, direction and the master volume, a block at a time. The
/// main thread talks to it only through `Push`, the snapshot and the atomics it reads back; `Render` runs on the
/// mixing thread (SDL's, the clock's, or a test's) and never locks or allocates. Everything is sized at
/// construction.
class Mixer {
public:
    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Main thread.
    /// False when the queue is full; the caller keeps the command for later.
    bool Push(const MixCommand& command) { return _commands.TryPush(command); }
    MixSnapshot& Snapshot() { return _snapshots.Back(); }
    void PublishSnapshot() { _snapshots.Publish(); }
    /// Every command up to this one has been applied and the block that followed it has ended, so whatever those
    /// commands let go of is no longer touched.
    std::uint64_t CompletedCommand() const { return _completed.load(std::memory_order_acquire); }
    /// The play id of a player's last clip that ended by itself.
    std::uint32_t EndedPlay(int channel, int player) const
    {
        return _shared[channel].Ended[player].load(std::memory_order_acquire);
    }
    void ReadHistory(int channel, std::span<float> out, int clipChannel) const;
    /// The newest frames of one output channel of the whole mix, after the master volume, oldest first.
    void ReadMixHistory(std::span<float> out, int outputChannel) const;
    std::int64_t FramesRendered() const { return _framesRendered.load(std::memory_order_relaxed); }

    // Mixing thread.
    /// Fills `frames` interleaved stereo frames, mixing new blocks as needed.
    void Render(float* stereo, int frames);

private:
    struct Player {
        const AudioClip* Clip = nullptr;
        AudioStreamReader* Reader = nullptr;
        double Position = 0;
        float VolumeScale = 1;
        std::uint32_t PlayId = 0;
        bool Active = false;
        /// A live clip's player that has caught up with the capture, gathering data again.
        bool Waiting = false;
    };
    struct Channel {
        std::array<Player, PlayersPerChannel> Players{};
        std::array<AudioFilter*, AudioSource::MaxFilters> Filters{};
        int FilterCount = 0;
        AudioTap* Tap = nullptr;
        bool Paused = false;
        float Volume = 0;
        float SpatialGain = 0;
        bool TailSounding = false;
        HrtfState Hrtf;
    };
    // What the main thread reads back about a channel.
    struct Shared {
        std::array<std::atomic<std::uint32_t>, PlayersPerChannel> Ended{};
        std::array<std::atomic<float>, HistoryFrames * MaxClipChannels> History{};
        std::atomic<std::int64_t> HistoryWritten = 0;
        std::atomic<int> HistoryChannels = 1;
    };

    void MixBlock();
    void ApplyCommands(std::uint64_t upTo);
    void Apply(const MixCommand& command);
    void RenderChannel(int index, const ChannelParams& params, const glm::quat& toListener);
    bool RenderPlayer(int channel, int player, const ChannelParams& params, int workChannels);
    void RenderStream(Player& player, int workChannels);
    static bool KeepPace(Player& player, const AudioClip& clip);
    void WriteHistory(int channel, int workChannels);
    void Spatialise(Channel& channel, const ChannelParams& params, const glm::quat& toListener, int workChannels);
    void Pan(glm::vec3 direction);

    SpscQueue<MixCommand, 1024> _commands;
    TripleBuffer<MixSnapshot> _snapshots;
    std::atomic<std::uint64_t> _completed = 0;
    std::atomic<std::int64_t> _framesRendered = 0;

    std::array<Channel, MaxChannels> _channels;
    std::array<Shared, MaxChannels> _shared;
    std::array<std::atomic<float>, HistoryFrames * OutputChannels> _mixHistory{};
    std::atomic<std::int64_t> _mixHistoryWritten = 0;
    const HrtfSet* _hrtf = nullptr;
    HrtfConvolver _convolver;
    std::uint64_t _applied = 0;
    float _masterVolume = 1;
    glm::vec3 _listenerPosition{0};

    std::array<float, BlockFrames * OutputChannels> _block{};
    int _blockRead = BlockFrames;
    std::array<float, BlockFrames * MaxClipChannels> _work{};
    std::array<float, BlockFrames * MaxClipChannels> _stream{};
    std::array<float, BlockFrames> _mono{};
};

} // namespace engine::audio
