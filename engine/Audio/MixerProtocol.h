#pragma once

#include "Audio/AudioSource.h"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {
class AudioClip;
class AudioFilter;
class AudioStreamReader;
class AudioTap;
} // namespace engine

/// What the main thread tells the mixer: commands, in order, through a queue, and once a frame a snapshot of every
/// source's settings and the listener's pose. Everything the mixer needs is sized here, so it never allocates.
namespace engine::audio {

inline constexpr int SampleRate = 48000;
inline constexpr int OutputChannels = 2;
inline constexpr int BlockFrames = 512;
/// Sources that can exist at once.
inline constexpr int MaxChannels = 64;
/// Clips a source plays at once: its own and its one-shots.
inline constexpr int PlayersPerChannel = 8;
inline constexpr int MaxClipChannels = 2;
inline constexpr int HistoryFrames = 8192;
inline constexpr float MinPitch = 0.05F;
inline constexpr float MaxPitch = 3.0F;

class HrtfSet;

struct MixCommand {
    enum class Kind : std::uint8_t { Play, Stop, Pause, Resume, Filters, Tap, Hrtf };
    Kind Type = Kind::Play;
    std::uint64_t Sequence = 0;
    int Channel = 0;
    int Player = 0;
    std::uint32_t PlayId = 0;
    const AudioClip* Clip = nullptr;
    AudioStreamReader* Reader = nullptr;
    float VolumeScale = 1;
    std::array<AudioFilter*, AudioSource::MaxFilters> FilterList{};
    int FilterCount = 0;
    AudioTap* Tap = nullptr;
    const HrtfSet* Hrtf = nullptr;
};

struct ChannelParams {
    bool Assigned = false;
    bool Loop = false;
    float Volume = 0;
    float Pitch = 1;
    float SpatialBlend = 0;
    float MinDistance = 1;
    float MaxDistance = 500;
    AudioRolloff Rolloff = AudioRolloff::Inverse;
    glm::vec3 Position{0};
};

struct MixSnapshot {
    /// Every command up to this one was queued before the snapshot was taken.
    std::uint64_t LastCommand = 0;
    glm::vec3 ListenerPosition{0};
    glm::quat ListenerRotation{1, 0, 0, 0};
    float MasterVolume = 1;
    bool Paused = false;
    std::array<ChannelParams, MaxChannels> Channels{};
};

} // namespace engine::audio
