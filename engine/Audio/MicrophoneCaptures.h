#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class AudioClip;
}

namespace engine::audio {

class SdlAudio;

/// The running engine's captures, one a device, each writing from SDL's capture thread into its live clip.
/// Main thread only, apart from the capture callbacks.
class MicrophoneCaptures {
public:
    explicit MicrophoneCaptures(const SdlAudio& sdl);
    ~MicrophoneCaptures();
    MicrophoneCaptures(const MicrophoneCaptures&) = delete;
    MicrophoneCaptures& operator=(const MicrophoneCaptures&) = delete;

    std::vector<std::string> Devices() const;
    std::shared_ptr<AudioClip> Start(const std::string& device, bool loop, int lengthSeconds, int frequency);
    void End(const std::string& device);
    bool IsRecording(const std::string& device) const;
    int Position(const std::string& device) const;

private:
    struct Capture {
        std::uint32_t Device = 0;
        std::shared_ptr<AudioClip> Clip;
        bool Loop = true;
        std::atomic<bool> Full = false;
    };
    static void Receive(void* userdata, unsigned char* stream, int bytes);

    const SdlAudio& _sdl;
    std::map<std::string, std::unique_ptr<Capture>> _captures;
};

} // namespace engine::audio
