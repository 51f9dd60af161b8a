#pragma once

#include "Audio/AudioListener.h"
#include "Audio/AudioRing.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Rtc/RemoteAudioTrack.h"
#include "engine/Audio/AudioTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace voice_testing {

/// A remote participant's voice as the peer connection would deliver it: a track whose ring the test fills, block
/// by block as the mixer asks for it, with white noise (every frequency at once, as a voice has them).
struct FedTrack {
    std::shared_ptr<engine::AudioRing> Ring = engine::AudioRing::Create(1, 48000);
    std::shared_ptr<engine::RemoteAudioTrack> Track;
    float Amplitude = 0.2F;
    std::uint32_t State = 12345;

    explicit FedTrack(const std::string& id, float amplitude = 0.2F)
        : Track(engine::RemoteAudioTrack::FromRing(id, Ring))
        , Amplitude(amplitude)
    {
    }

    void Feed(int frames)
    {
        std::vector<float> samples(frames);
        for (float& sample : samples) {
            State = State * 1664525U + 1013904223U;
            sample = Amplitude * (static_cast<float>(State >> 8) / 8388608.0F - 1.0F);
        }
        Ring->Write(samples.data(), frames);
    }
};

/// A room's voices mixed offline: a listener at the origin facing +z, the voice component, and tracks to feed.
class VoiceMix : public audio_test::OfflineMix {
protected:
    VoiceMix()
    {
        World().Create("Head").AddComponent<engine::AudioListener>();
        Voice = &World().Create("SpatialVoice").AddComponent<quamel::SpatialVoice>();
    }

    /// An avatar root standing at a place, to carry a voice.
    engine::Transform& Avatar(const std::string& name, glm::vec3 at)
    {
        engine::Object& avatar = World().Create(name);
        avatar.Transform.SetPosition(at);
        return avatar.Transform;
    }

    /// Feeds every track for `blocks` blocks, then publishes a frame and mixes them.
    std::vector<float> Play(std::vector<FedTrack*> tracks, int blocks)
    {
        for (FedTrack* track : tracks)
            track->Feed(blocks * engine::AudioOutput::BufferFrames());
        return Mix(blocks);
    }

    /// The loudness of both ears once the ring's latency has passed.
    float Heard(std::vector<FedTrack*> tracks)
    {
        Play(tracks, 8);
        const auto out = Play(tracks, 8);
        return std::max(audio_test::Rms(out, 0), audio_test::Rms(out, 1));
    }

    engine::Ref<quamel::SpatialVoice> Voice;
};

} // namespace voice_testing
