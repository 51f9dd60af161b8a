// What a room's voices cost to mix: eight participants talking at once, each from a 3D source on a head around the
// listener, through their own volume gain, with the voice component measuring each level every frame. The mixer's
// share is the processor time it spends mixing against the time the mixed sound lasts, on the one thread that mixes
// (processor time, so that other work on a busy machine does not count; wall time is shown beside it).
//
//   voice_mix_bench [--seconds S]

#include "Audio/AudioListener.h"
#include "Audio/AudioOutput.h"
#include "Audio/AudioRing.h"
#include "Audio/AudioSource.h"
#include "Core/Context.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Rtc/RemoteAudioTrack.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Voices = 8;
constexpr int SampleRate = 48000;
constexpr double FrameSeconds = 1.0 / 72;
constexpr float Circle = 2;
constexpr float Amplitude = 0.2F;

/// A voice-like sound: a buzz at a speaking pitch whose loudness swells and falls at the rate of syllables.
struct Talker {
    std::shared_ptr<engine::AudioRing> Ring = engine::AudioRing::Create(1, SampleRate);
    std::shared_ptr<engine::RemoteAudioTrack> Track;
    float Pitch;
    std::int64_t Sample = 0;
    std::vector<float> Block;

    Talker(int index, float pitch)
        : Track(engine::RemoteAudioTrack::FromRing("talker-" + std::to_string(index), Ring))
        , Pitch(pitch)
    {
    }

    void Feed(int frames)
    {
        Block.resize(static_cast<std::size_t>(frames));
        for (float& out : Block) {
            const double t = static_cast<double>(Sample++) / SampleRate;
            const double syllables = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t);
            const double buzz =
                std::sin(2 * std::numbers::pi * Pitch * t) + 0.5 * std::sin(4 * std::numbers::pi * Pitch * t);
            out = static_cast<float>(Amplitude * syllables * buzz / 1.5);
        }
        Ring->Write(Block.data(), frames);
    }
};

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ArgSeconds(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            return std::atof(argv[i + 1]);
    return 20;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = ArgSeconds(argc, argv);
    const std::filesystem::path dataDir = std::filesystem::temp_directory_path() / "quamel-voice-mix-bench";
    std::filesystem::remove_all(dataDir);
    engine::ContextConfig config;
    config.DataDirectory = dataDir;
    config.InheritProcessEnvironment = false;
    engine::Engine engine(std::move(config));
    engine::AudioOutput::StartOffline();
    engine::World& world = engine.World();
    world.Create("Head").AddComponent<engine::AudioListener>();
    auto& voice = world.Create("SpatialVoice").AddComponent<quamel::SpatialVoice>();

    std::vector<std::unique_ptr<Talker>> talkers;
    for (int i = 0; i < Voices; ++i) {
        talkers.push_back(std::make_unique<Talker>(i, 110.0F + 25.0F * static_cast<float>(i)));
        const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / Voices;
        engine::Object& avatar = world.Create("Remote-" + std::to_string(i));
        avatar.Transform.SetPosition({Circle * std::sin(angle), 1.5F, Circle * std::cos(angle)});
        const std::string peer = "peer-" + std::to_string(i);
        voice.RegisterRemote(peer, talkers.back()->Track, &avatar.Transform);
        // Half of them louder than full volume, so that their gains do work.
        voice.SetPeerVolume(peer, i % 2 ? 2.0F : 0.8F);
    }

    const int blockFrames = engine::AudioOutput::BufferFrames();
    const int framesPerTick = static_cast<int>(SampleRate * FrameSeconds);
    std::vector<float> stereo;
    double mixSeconds = 0;
    double mixCpuSeconds = 0;
    double updateSeconds = 0;
    std::int64_t mixedFrames = 0;
    std::int64_t owed = 0;
    float loudest = 0;
    const auto target = static_cast<std::int64_t>(seconds * SampleRate);
    while (mixedFrames < target) {
        for (auto& talker : talkers)
            talker->Feed(framesPerTick);
        const auto frameStart = Clock::now();
        engine.Frame(FrameSeconds);
        updateSeconds += std::chrono::duration<double>(Clock::now() - frameStart).count();

        // The device asks in whole blocks; a tick's worth of them, carried over.
        owed += framesPerTick;
        const std::int64_t blocks = owed / blockFrames;
        owed -= blocks * blockFrames;
        stereo.assign(static_cast<std::size_t>(blocks * blockFrames * 2), 0.0F);
        const auto mixStart = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        engine::AudioOutput::RenderOffline(stereo);
        mixCpuSeconds += ThreadCpuSeconds() - cpuStart;
        mixSeconds += std::chrono::duration<double>(Clock::now() - mixStart).count();
        mixedFrames += blocks * blockFrames;
        for (const float sample : stereo)
            loudest = std::max(loudest, std::abs(sample));
    }

    const double played = static_cast<double>(mixedFrames) / SampleRate;
    int speaking = 0;
    for (int i = 0; i < Voices; ++i)
        speaking += voice.IsSpeaking("peer-" + std::to_string(i));
    fmt::print("| eight spatial voices, {:.0f} s of sound | value |\n|---|---|\n", played);
    const double blocks = static_cast<double>(mixedFrames) / blockFrames;
    fmt::print("| mixing thread: share of one core | {:.2f} % |\n", 100 * mixCpuSeconds / played);
    fmt::print("| mixing thread: per {}-frame block, processor (wall) | {:.1f} us ({:.1f} us) |\n", blockFrames,
               1e6 * mixCpuSeconds / blocks, 1e6 * mixSeconds / blocks);
    fmt::print("| main thread: a whole frame with the voices' levels | {:.1f} us |\n",
               1e6 * updateSeconds / (played / FrameSeconds));
    fmt::print("| voices heard speaking | {} of {} |\n| loudest sample | {:.3f} |\n", speaking, Voices, loudest);
    std::filesystem::remove_all(dataDir);
    return speaking == Voices && loudest > 0 ? 0 : 1;
}
