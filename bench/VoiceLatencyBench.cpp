// The client's own share of the delay from one mouth to another ear, through the real path on loopback: a capture
// writes into the microphone's live clip, the mixer plays it into the outgoing track, the encoder and the peer
// connection send it; the far side's packets come in, are decoded into a voice's ring and mixed from a 3D source.
// The far side is a second WebRTC stack (the one the engine's tests answer with), which dates what it receives by the
// arrival of its packets and what it sends by the hand-over to its encoder, so that its own jitter buffer, decoder
// and encoder stay out of the figures. Both processes read the same monotonic clock.
//
// Sending: from the capture writing a burst after silence to its first packet's arrival at the far side.
// Receiving: from the far side's encoder taking a burst to its first sample leaving our mixer, plus the block that the
// output device holds before it plays.
//
//   voice_latency_bench [--seconds S]     the figures over the last minute (or all of it, when shorter) and the first

#include "Audio/AudioClip.h"
#include "Audio/AudioFilter.h"
#include "Audio/AudioListener.h"
#include "Audio/AudioOutput.h"
#include "Audio/AudioSource.h"
#include "Core/Context.h"
#include "Core/Task.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Rtc/DataChannel.h"
#include "Rtc/LocalAudioTrack.h"
#include "Rtc/PeerConnection.h"
#include "Rtc/RemoteAudioTrack.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "support/RtcAnswerer.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int SampleRate = 48000;
constexpr double FrameSeconds = 1.0 / 72;
/// The capture hands over blocks of this many frames, as a device does every 10 ms.
constexpr int CaptureBlock = 480;
constexpr int BurstEveryBlocks = 50;
constexpr int BurstBlocks = 2;
constexpr float BurstAmplitude = 0.5F;
constexpr float OnsetLevel = 0.1F;
constexpr float QuietLevel = 0.02F;
/// A burst pairs with the event that came before it within this long; anything later is a lost one.
constexpr double PairWithinSeconds = 0.5;
constexpr int AnswererSlot = 1;

double Now()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

/// Dates the first sample of each burst after a stretch of quiet as the mixer passes it, on the mixing thread.
class OnsetStamp : public engine::AudioFilter {
public:
    static constexpr int Capacity = 8192;

    void Process(float* samples, int frames, int channels) override
    {
        const double blockStart = Now();
        for (int i = 0; i < frames; ++i) {
            const float level = std::abs(samples[static_cast<std::ptrdiff_t>(i) * channels]);
            // Armed by a stretch of quiet, and fired by the first loud sample after it: the codec's smear before
            // a burst may break the quiet without being the burst.
            if (_armed && level > OnsetLevel) {
                _armed = false;
                const int n = _count.load(std::memory_order_relaxed);
                if (n < Capacity) {
                    _stamps[n] = blockStart + static_cast<double>(i) / SampleRate;
                    _count.store(n + 1, std::memory_order_release);
                }
            }
            _quietFrames = level < QuietLevel ? _quietFrames + 1 : 0;
            _armed = _armed || _quietFrames >= QuietNeeded;
        }
    }

    std::vector<double> Stamps() const
    {
        const int n = _count.load(std::memory_order_acquire);
        return {_stamps.begin(), _stamps.begin() + n};
    }

private:
    static constexpr int QuietNeeded = SampleRate / 10;
    std::array<double, Capacity> _stamps{};
    std::atomic<int> _count = 0;
    int _quietFrames = 0;
    bool _armed = false;
};

/// Plays the part of the capture device: blocks of silence at real-time pace, with a short 1 kHz burst every half
/// second, each burst's time noted as it is written.
class Capture {
public:
    explicit Capture(std::shared_ptr<engine::AudioClip> clip)
        : _clip(std::move(clip))
        , _thread([this] { Run(); })
    {
    }
    ~Capture()
    {
        _stop = true;
        _thread.join();
    }

    std::vector<double> Bursts() const
    {
        const std::lock_guard lock(_lock);
        return _bursts;
    }

private:
    void Run()
    {
        std::vector<float> block(CaptureBlock);
        auto due = Clock::now();
        for (std::int64_t index = 0; !_stop; ++index) {
            const std::int64_t phase = index % BurstEveryBlocks;
            for (int i = 0; i < CaptureBlock; ++i)
                block[i] = phase < BurstBlocks
                               ? BurstAmplitude
                                     * std::sin(2 * std::numbers::pi_v<float>
                                                * 1000.0F * static_cast<float>(phase * CaptureBlock + i) / SampleRate)
                               : 0.0F;
            due += std::chrono::microseconds(1'000'000LL * CaptureBlock / SampleRate);
            std::this_thread::sleep_until(due);
            if (phase == 0) {
                const std::lock_guard lock(_lock);
                _bursts.push_back(Now());
            }
            _clip->WriteLive(block.data(), CaptureBlock);
        }
    }

    std::shared_ptr<engine::AudioClip> _clip;
    mutable std::mutex _lock;
    std::vector<double> _bursts;
    std::atomic<bool> _stop = false;
    std::thread _thread;
};

/// Each arrival paired with the latest departure before it, in milliseconds; lost bursts drop out.
std::vector<double> Delays(const std::vector<double>& departures, const std::vector<double>& arrivals, double from)
{
    std::vector<double> delays;
    for (const double arrival : arrivals) {
        const auto after = std::upper_bound(departures.begin(), departures.end(), arrival);
        if (after == departures.begin())
            continue;
        const double departure = *(after - 1);
        if (departure >= from && arrival - departure < PairWithinSeconds)
            delays.push_back((arrival - departure) * 1000);
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return NAN;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

std::vector<double> Times(const testing_support::RtcAnswerer& answerer, const char* op)
{
    std::vector<double> times;
    for (const json& event : answerer.Events(op))
        times.push_back(event["t"].get<double>());
    std::sort(times.begin(), times.end());
    return times;
}

class Stage {
public:
    explicit Stage(engine::Engine& engine)
        : _engine(engine)
    {
    }

    bool RunUntil(const std::function<bool()>& condition, double seconds)
    {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (Clock::now() > until)
                return false;
            Frame();
        }
        return true;
    }

    void Frame()
    {
        _due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FrameSeconds));
        std::this_thread::sleep_until(_due);
        _due = std::max(_due, Clock::now());
        _engine.Frame();
    }

    template <class T>
    std::optional<T> Await(engine::Task<T> task)
    {
        std::optional<T> result;
        bool done = false;
        engine::Spawn([](engine::Task<T> inner, std::optional<T>* out, bool* finished) -> engine::Task<> {
            try {
                out->emplace(co_await inner);
            } catch (const std::exception& error) {
                fmt::print(stderr, "{}\n", error.what());
            }
            *finished = true;
        }(std::move(task), &result, &done));
        RunUntil([&] { return done; }, 30);
        return result;
    }
    bool Await(engine::Task<> task)
    {
        bool ok = false;
        bool done = false;
        engine::Spawn([](engine::Task<> inner, bool* succeeded, bool* finished) -> engine::Task<> {
            try {
                co_await inner;
                *succeeded = true;
            } catch (const std::exception& error) {
                fmt::print(stderr, "{}\n", error.what());
            }
            *finished = true;
        }(std::move(task), &ok, &done));
        RunUntil([&] { return done; }, 30);
        return ok;
    }

private:
    engine::Engine& _engine;
    Clock::time_point _due = Clock::now();
};

struct Figures {
    std::vector<double> Send;
    std::vector<double> Receive;
};

void PrintRow(const char* span, const Figures& figures, double outputMs)
{
    const double send = Percentile(figures.Send, 0.5);
    const double receive = Percentile(figures.Receive, 0.5) + outputMs;
    fmt::print("| {} | {:.1f} ms ({:.1f}) | {:.1f} ms ({:.1f}) | {:.1f} ms | {} / {} |\n", span, send,
               Percentile(figures.Send, 0.95), receive, Percentile(figures.Receive, 0.95) + outputMs, send + receive,
               figures.Send.size(), figures.Receive.size());
}

double ArgSeconds(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            return std::max(5.0, std::atof(argv[i + 1]));
    return 30;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = ArgSeconds(argc, argv);
    const std::filesystem::path dataDir = std::filesystem::temp_directory_path() / "quamel-voice-latency-bench";
    std::filesystem::remove_all(dataDir);
    engine::ContextConfig config;
    config.DataDirectory = dataDir;
    config.IceAddress = "127.0.0.1";
    auto engine = std::make_unique<engine::Engine>(std::move(config));
    Stage stage(*engine);
    testing_support::RtcAnswerer answerer;
    engine::World& world = engine->World();
    world.Create("Head").AddComponent<engine::AudioListener>();
    auto& voice = world.Create("SpatialVoice").AddComponent<quamel::SpatialVoice>();

    // The microphone: a live clip that the capture fills, played by a source whose sound goes to the track.
    auto micClip = engine::AudioClip::CreateLive("bench-mic", SampleRate, 1, SampleRate);
    auto& mic = world.Create("QUAMELMicSource").AddComponent<engine::AudioSource>();
    mic.Clip = micClip;
    mic.Loop = true;
    mic.Play();
    Capture capture(micClip);

    engine::RtcConfiguration rtc;
    rtc.IceAddress = "127.0.0.1";
    engine::PeerConnection peer(rtc);
    for (int i = 0; i < 8; ++i)
        peer.AddTransceiver(engine::TrackKind::Audio);
    peer.AddTransceiver(engine::TrackKind::Video);
    peer.AddTrack(engine::LocalAudioTrack::Create(mic));
    const auto reliable = peer.CreateDataChannel("transforms", {1, true, std::nullopt});
    const auto lossy = peer.CreateDataChannel("transforms-lossy", {2, false, 0});
    std::shared_ptr<engine::RemoteAudioTrack> heard;
    peer.OnTrack.Subscribe([&](const engine::TrackEvent& event) {
        if (auto audio = std::dynamic_pointer_cast<engine::RemoteAudioTrack>(event.Track); audio && !heard)
            heard = std::move(audio);
    });

    // Our candidates go to the far side once it has the offer; its own come in its answer.
    std::vector<engine::IceCandidate> candidates;
    std::size_t forwarded = 0;
    peer.OnIceCandidate.Subscribe([&](const engine::IceCandidate& candidate) { candidates.push_back(candidate); });
    const auto forward = [&] {
        for (; forwarded < candidates.size(); ++forwarded)
            answerer.Send({{"op", "candidate"},
                           {"candidate", candidates[forwarded].Candidate},
                           {"sdpMid", candidates[forwarded].SdpMid},
                           {"sdpMLineIndex", candidates[forwarded].SdpMLineIndex}});
    };
    const auto offer = stage.Await(peer.CreateOffer());
    if (!offer || !stage.Await(peer.SetLocalDescription(*offer))) {
        fmt::print(stderr, "no offer\n");
        return 1;
    }
    answerer.Send({{"op", "offer"}, {"sdp", offer->Sdp}, {"audio_slot", AnswererSlot}, {"clicks", true}});
    if (!stage.RunUntil(
            [&] {
                forward();
                return answerer.Count("answer") > 0;
            },
            20)) {
        fmt::print(stderr, "no answer\n");
        return 1;
    }
    stage.Await(peer.SetRemoteDescription({engine::SdpType::Answer, answerer.Events("answer").front()["sdp"]}));
    if (!stage.RunUntil(
            [&] {
                forward();
                return heard != nullptr && reliable->IsOpen();
            },
            20)) {
        fmt::print(stderr, "the connection did not come up\n");
        return 1;
    }

    // The far side's voice, from an avatar a metre ahead.
    engine::Object& avatar = world.Create("Remote-far");
    avatar.Transform.SetPosition({0, 0, 1});
    voice.RegisterRemote("far", heard, &avatar.Transform);
    auto onsets = std::make_shared<OnsetStamp>();
    voice.GetSource("far")->AddFilter(onsets);

    const double start = Now();
    stage.RunUntil([&] { return Now() - start > seconds; }, seconds + 5);
    const double end = Now();

    const double outputMs = 1000.0 * engine::AudioOutput::BufferFrames() / engine::AudioOutput::SampleRate();
    const auto sent = capture.Bursts();
    const auto farHeard = Times(answerer, "click_heard");
    const auto farSent = Times(answerer, "click_sent");
    const auto ourOnsets = onsets->Stamps();
    const double window = std::min(60.0, seconds);
    const auto before = [](const std::vector<double>& times, double to) {
        std::vector<double> kept;
        std::copy_if(times.begin(), times.end(), std::back_inserter(kept), [&](double t) { return t < to; });
        return kept;
    };
    const Figures first{Delays(sent, before(farHeard, start + window), start),
                        Delays(farSent, before(ourOnsets, start + window), start)};
    const Figures last{Delays(sent, farHeard, end - window), Delays(farSent, ourOnsets, end - window)};

    fmt::print("| voice on loopback, {:.0f} s, output {} | sending: median (p95) | receiving: median (p95) | "
               "client's share | bursts |\n|---|---|---|---|---|\n",
               end - start,
               engine::AudioOutput::DeviceDriver().empty() ? "clock" : engine::AudioOutput::DeviceDriver());
    PrintRow(fmt::format("first {:.0f} s", window).c_str(), first, outputMs);
    PrintRow(fmt::format("last {:.0f} s", window).c_str(), last, outputMs);
    fmt::print("\nbursts: {} captured, {} heard far off; {} sent from far off, {} heard here\n", sent.size(),
               farHeard.size(), farSent.size(), ourOnsets.size());
    peer.Close();
    engine.reset();
    std::filesystem::remove_all(dataDir);
    return first.Send.empty() || first.Receive.empty() ? 1 : 0;
}
