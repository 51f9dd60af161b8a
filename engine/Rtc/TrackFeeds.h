#pragma once

#include "Audio/AudioTap.h"
#include "Rtc/LocalAudioTrack.h"
#include "Rtc/RemoteVideoTrack.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

namespace engine {

class AudioRing;
class AudioStreamReader;
class PostQueue;

/// The newest decoded picture, handed from a decoding thread to the main thread. A frame that comes before the
/// last one was shown replaces it, and only one upload is ever waiting in the main thread's queue.
struct RemoteVideoTrack::Feed : std::enable_shared_from_this<RemoteVideoTrack::Feed> {
    std::weak_ptr<PostQueue> Queue;

    std::mutex Lock;
    std::vector<std::uint8_t> Pixels; // RGBA, bottom row first
    int Width = 0;
    int Height = 0;
    bool Fresh = false;
    std::weak_ptr<RemoteVideoTrack> Track;

    std::atomic<bool> UploadQueued = false;

    /// From the decoding thread: takes the picture, top row first, `stride` bytes a row.
    void Deliver(const std::uint8_t* rows, int width, int height, int stride);
};

/// Carries an outgoing track's samples from the mixing thread, where the source's tap writes them in mono, to
/// the thread that feeds the encoder, which each block wakes.
struct LocalAudioTrack::Pipe : AudioTap {
    Pipe();
    ~Pipe() override;

    void Write(const float* samples, int frames, int channels, int sampleRate) override;

    std::shared_ptr<AudioRing> Ring;
    /// Made on the main thread, read on the encoder's feeding thread only.
    std::unique_ptr<AudioStreamReader> Reader;
    std::atomic<bool> Enabled = true;
    /// Released once for every block written; the feeding thread waits on it.
    std::counting_semaphore<> Written{0};
    /// Counted by the feeding thread each time the blocks stop coming and it starts to fill in silence.
    std::atomic<std::int64_t> Gaps = 0;
};

} // namespace engine
