#include "Rtc/PeerConnection.h"
#include "Audio/AudioClip.h"
#include "Audio/AudioListener.h"
#include "Audio/AudioSource.h"
#include "Render/Texture.h"
#include "Rtc/DataChannel.h"
#include "Rtc/LocalAudioTrack.h"
#include "Rtc/RemoteAudioTrack.h"
#include "Rtc/RemoteVideoTrack.h"
#include "Rtc/SdpText.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "support/EngineFixture.h"
#include "support/RtcAnswerer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace engine;
using nlohmann::json;
using AnswererKind = testing_support::RtcAnswerer::Kind;

constexpr int LargestFrame = 65538;

// The numbered messages the answerer sends and checks: four bytes of index, then bytes derived from it.
std::vector<std::uint8_t> Pattern(std::uint32_t index, std::size_t size)
{
    std::vector<std::uint8_t> message(size);
    for (std::size_t i = 0; i < 4 && i < size; ++i)
        message[i] = static_cast<std::uint8_t>(index >> (8 * i));
    for (std::size_t i = 4; i < size; ++i)
        message[i] = static_cast<std::uint8_t>(index * 7 + (i - 4));
    return message;
}

std::uint32_t IndexOf(const std::vector<std::uint8_t>& message)
{
    return message.size() < 4
               ? ~0U
               : static_cast<std::uint32_t>(message[0] | message[1] << 8 | message[2] << 16 | message[3] << 24);
}

struct Connection {
    std::unique_ptr<PeerConnection> Peer;
    std::shared_ptr<DataChannel> Reliable;
    std::shared_ptr<DataChannel> Lossy;
    std::vector<TrackEvent> Tracks;
    std::vector<PeerConnectionState> States;
    std::vector<IceCandidate> LocalCandidates;
    std::vector<std::vector<std::uint8_t>> Received;
    SessionDescription Offer;
};

struct OfferOptions {
    json Media = json::object();
    bool Trickle = false;
    std::shared_ptr<LocalAudioTrack> Microphone;
    double SilenceTimeoutSeconds = 15;
};

std::string NameOf(AnswererKind kind)
{
    return kind == AnswererKind::Chromium ? "Chromium" : "Aiortc";
}

class PeerConnectionTest : public testing_support::EngineFixture {
protected:
    explicit PeerConnectionTest(AnswererKind kind = AnswererKind::Aiortc)
        : Answerer(kind)
    {
    }

    void SetUp() override
    {
        if (const auto why = Answerer.Unavailable())
            GTEST_SKIP() << "no browser to answer: " << *why;
    }

    /// Builds a connection shaped as a room joins with, and takes it to open channels.
    std::unique_ptr<Connection> Connect(const OfferOptions& options = {})
    {
        auto c = std::make_unique<Connection>();
        RtcConfiguration config;
        config.IceAddress = "127.0.0.1";
        config.SilenceTimeoutSeconds = options.SilenceTimeoutSeconds;
        c->Peer = std::make_unique<PeerConnection>(config);
        for (int i = 0; i < 8; ++i)
            c->Peer->AddTransceiver(TrackKind::Audio);
        c->Peer->AddTransceiver(TrackKind::Video);
        if (options.Microphone)
            c->Peer->AddTrack(options.Microphone);
        c->Reliable = c->Peer->CreateDataChannel("transforms", {1, true, std::nullopt});
        c->Lossy = c->Peer->CreateDataChannel("transforms-lossy", {2, false, 0});
        c->Reliable->OnMessage.Subscribe([raw = c.get()](std::span<const std::uint8_t> bytes) {
            raw->Received.emplace_back(bytes.begin(), bytes.end());
        });
        c->Lossy->OnMessage.Subscribe([raw = c.get()](std::span<const std::uint8_t> bytes) {
            raw->Received.emplace_back(bytes.begin(), bytes.end());
        });
        c->Peer->OnTrack.Subscribe([raw = c.get()](const TrackEvent& event) { raw->Tracks.push_back(event); });
        c->Peer->OnConnectionStateChange.Subscribe(
            [raw = c.get()](PeerConnectionState state) { raw->States.push_back(state); });
        c->Peer->OnIceCandidate.Subscribe(
            [raw = c.get()](const IceCandidate& candidate) { raw->LocalCandidates.push_back(candidate); });

        Answerer.Clear();
        // The first offer of a process waits for the media plugins, which a busy machine loads slowly.
        c->Offer = Await(c->Peer->CreateOffer(), 30);
        Await(c->Peer->SetLocalDescription(c->Offer));
        json offer = options.Media;
        offer["op"] = "offer";
        offer["sdp"] = c->Offer.Sdp;
        offer["trickle"] = options.Trickle;
        Answerer.Send(offer);

        std::size_t forwarded = 0;
        EXPECT_TRUE(RunUntil(
            [&] {
                ForwardCandidates(*c, forwarded);
                return Answerer.Count("answer") > 0 || Answerer.Count("error") > 0;
            },
            20))
            << "no answer";
        if (Answerer.Count("answer") == 0) {
            ADD_FAILURE() << Answerer.Events("error").front().dump();
            return c;
        }
        for (const json& candidate : Answerer.Events("candidate"))
            c->Peer->AddIceCandidate({candidate["candidate"], candidate["sdpMid"], candidate["sdpMLineIndex"]});
        Await(c->Peer->SetRemoteDescription({SdpType::Answer, Answerer.Events("answer").front()["sdp"]}));
        EXPECT_TRUE(RunUntil([&] {
            ForwardCandidates(*c, forwarded);
            return c->Reliable->IsOpen() && c->Lossy->IsOpen();
        })) << "the channels did not open";
        return c;
    }

    void ForwardCandidates(Connection& c, std::size_t& forwarded)
    {
        for (; forwarded < c.LocalCandidates.size(); ++forwarded) {
            const IceCandidate& candidate = c.LocalCandidates[forwarded];
            Answerer.Send({{"op", "candidate"},
                           {"candidate", candidate.Candidate},
                           {"sdpMid", candidate.SdpMid},
                           {"sdpMLineIndex", candidate.SdpMLineIndex}});
        }
    }

    int MessagesSeen(const std::string& label) const
    {
        int count = 0;
        for (const json& message : Answerer.Events("message"))
            count += message["label"] == label;
        return count;
    }

    testing_support::RtcAnswerer Answerer;
};

/// What every answerer must do alike: a browser accepts the offer as the other stack does.
class EveryAnswererTest : public PeerConnectionTest, public ::testing::WithParamInterface<AnswererKind> {
protected:
    EveryAnswererTest()
        : PeerConnectionTest(GetParam())
    {
    }
};

INSTANTIATE_TEST_SUITE_P(Answerers, EveryAnswererTest, ::testing::Values(AnswererKind::Aiortc, AnswererKind::Chromium),
                         [](const auto& info) { return NameOf(info.param); });

TEST_P(EveryAnswererTest, ChannelsOpenAndCarryMessagesOfEverySizeBothWays)
{
    auto c = Connect();
    EXPECT_EQ(c->Peer->ConnectionState(), PeerConnectionState::Connected);
    EXPECT_TRUE(RunUntil([&] {
        const auto states = Answerer.Events("state");
        return !states.empty() && states.back()["state"] == "connected";
    })) << "the answerer never saw the connection up";
    const std::vector<std::size_t> sizes = {4, 1200, 16384, LargestFrame};
    for (std::uint32_t i = 0; i < sizes.size(); ++i)
        EXPECT_TRUE(c->Reliable->Send(Pattern(i, sizes[i])));
    ASSERT_TRUE(RunUntil([&] { return MessagesSeen("transforms") == static_cast<int>(sizes.size()); }));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const json message = Answerer.Events("message")[i];
        EXPECT_EQ(message["size"], sizes[i]);
        EXPECT_TRUE(message["ok"]) << "message " << i << " arrived damaged";
    }

    Answerer.Send({{"op", "send"}, {"label", "transforms"}, {"count", 1}, {"size", LargestFrame}});
    Answerer.Send({{"op", "send"}, {"label", "transforms-lossy"}, {"count", 1}, {"size", 40}});
    ASSERT_TRUE(RunUntil([&] { return c->Received.size() == 2; }));
    // The two channels keep no order between them: the small lossy message may well overtake the large one.
    EXPECT_THAT(c->Received, testing::UnorderedElementsAre(Pattern(0, LargestFrame), Pattern(0, 40)));
}

TEST_F(PeerConnectionTest, AnOrderedBurstArrivesWholeAndInOrderWithoutBlockingTheSender)
{
    auto c = Connect();
    constexpr int Count = 3000;
    constexpr std::size_t Size = 1000;
    const auto started = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < Count; ++i)
        ASSERT_TRUE(c->Reliable->Send(Pattern(i, Size)));
    const double sendSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(sendSeconds, 0.5) << "queueing the burst took " << sendSeconds << " s";
    EXPECT_GT(c->Reliable->BufferedAmount(), 0U);

    ASSERT_TRUE(RunUntil([&] { return MessagesSeen("transforms") == Count; }, 30));
    const auto seen = Answerer.Events("message");
    for (int i = 0; i < Count; ++i) {
        ASSERT_EQ(seen[i]["index"], i) << "out of order";
        ASSERT_TRUE(seen[i]["ok"]);
    }
    EXPECT_TRUE(RunUntil([&] { return c->Reliable->BufferedAmount() == 0; }));

    Answerer.Send({{"op", "send"}, {"label", "transforms"}, {"count", Count}, {"size", Size}});
    ASSERT_TRUE(RunUntil([&] { return c->Received.size() == Count; }, 30));
    for (std::uint32_t i = 0; i < Count; ++i)
        ASSERT_EQ(IndexOf(c->Received[i]), i);
}

struct VideoCase {
    AnswererKind Answerer;
    const char* Codec;
    /// How far a channel may stray: the browser encodes its canvas as full-range BT.709 and says so only in a
    /// header extension that is not negotiated, so it arrives read as limited-range BT.601, more saturated.
    int ColourTolerance = 12;
};

class RemoteVideoTest : public PeerConnectionTest, public ::testing::WithParamInterface<VideoCase> {
protected:
    RemoteVideoTest()
        : PeerConnectionTest(GetParam().Answerer)
    {
    }
};

TEST_P(RemoteVideoTest, FramesReachATextureThatIsReplacedWhenTheSizeChanges)
{
    OfferOptions options;
    options.Media = {{"video", GetParam().Codec}, {"stream_id", "desktop"}};
    auto c = Connect(options);
    ASSERT_TRUE(RunUntil([&] { return !c->Tracks.empty(); }));
    const TrackEvent& event = c->Tracks.front();
    ASSERT_EQ(event.Track->Kind(), TrackKind::Video);
    EXPECT_EQ(event.StreamIds, std::vector<std::string>{"desktop"});
    auto video = std::dynamic_pointer_cast<RemoteVideoTrack>(event.Track);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->Codec(), GetParam().Codec);

    std::vector<std::shared_ptr<Texture>> received;
    video->OnTextureReceived.Subscribe([&](const std::shared_ptr<Texture>& texture) { received.push_back(texture); });
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), video->Texture());
    EXPECT_EQ(video->Texture()->Width(), 320);
    EXPECT_EQ(video->Texture()->Height(), 240);
    const glm::u8vec4 centre = video->Texture()->GetPixel(160, 120);
    EXPECT_NEAR(centre.r, 200, GetParam().ColourTolerance);
    EXPECT_NEAR(centre.g, 40, GetParam().ColourTolerance);
    EXPECT_NEAR(centre.b, 60, GetParam().ColourTolerance);
    EXPECT_EQ(centre.a, 255);

    const auto shown = video->FramesShown();
    ASSERT_TRUE(RunUntil([&] { return video->FramesShown() > shown + 3; })) << "later frames refill the texture";
    EXPECT_EQ(received.size(), 1U) << "frames of the same size raise no new texture";

    Answerer.Send({{"op", "resize"}, {"width", 160}, {"height", 120}});
    ASSERT_TRUE(RunUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.back()->Width(), 160);
    EXPECT_EQ(received.back()->Height(), 120);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RemoteVideoTest,
                         ::testing::Values(VideoCase{AnswererKind::Aiortc, "VP8"},
                                           VideoCase{AnswererKind::Aiortc, "H264"},
                                           VideoCase{AnswererKind::Chromium, "VP8", 40}),
                         [](const auto& info) { return NameOf(info.param.Answerer) + info.param.Codec; });

std::shared_ptr<AudioClip> Tone(float hz, float amplitude)
{
    std::vector<float> samples(48000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * std::sin(2 * std::numbers::pi_v<float> * hz * static_cast<float>(i) / 48000);
    return AudioClip::FromSamples("tone", samples, 1, 48000);
}

float Rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (float s : samples)
        sum += s * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

TEST_F(PeerConnectionTest, RemoteAudioIsHeardOnEverySourceThatPlaysIt)
{
    OfferOptions options;
    options.Media = {{"audio_slot", 1}, {"stream_id", "voice"}};
    auto c = Connect(options);
    ASSERT_TRUE(RunUntil([&] { return !c->Tracks.empty(); }));
    ASSERT_EQ(c->Tracks.front().Track->Kind(), TrackKind::Audio);
    EXPECT_EQ(c->Tracks.front().StreamIds, std::vector<std::string>{"voice-audio"});
    auto audio = std::dynamic_pointer_cast<RemoteAudioTrack>(c->Tracks.front().Track);
    ASSERT_TRUE(audio);

    auto& first = World().Create("first").AddComponent<AudioSource>();
    auto& second = World().Create("second").AddComponent<AudioSource>();
    audio->PlayOn(first);
    audio->PlayOn(second);
    std::vector<float> heard(2048);
    for (AudioSource* source : {&first, &second})
        EXPECT_TRUE(RunUntil([&] {
            source->GetOutputData(heard, 0);
            return Rms(heard) > 0.1F;
        })) << "the tone is not heard";
}

TEST_F(PeerConnectionTest, ALocalTrackSendsItsSourceUntilDisabled)
{
    auto& source = World().Create("microphone").AddComponent<AudioSource>();
    source.Clip = Tone(440, 0.4F);
    source.Loop = true;
    source.Play();
    auto microphone = LocalAudioTrack::Create(source);
    OfferOptions options;
    options.Microphone = microphone;
    auto c = Connect(options);
    EXPECT_EQ(sdp::MsidOf(c->Offer.Sdp, sdp::MidAt(c->Offer.Sdp, 0)).has_value(), false)
        << "the track goes in no stream";

    ASSERT_TRUE(RunUntil([&] {
        const auto heard = Answerer.Events("audio");
        return !heard.empty() && heard.back()["rms"] > 0.15;
    })) << "the answerer hears nothing";
    EXPECT_NEAR(Answerer.Events("audio").back()["hz"].get<double>(), 440, 30);

    microphone->SetEnabled(false);
    const int before = Answerer.Count("audio");
    ASSERT_TRUE(RunUntil([&] {
        const auto heard = Answerer.Events("audio");
        return static_cast<int>(heard.size()) > before + 1 && heard.back()["rms"] < 0.01;
    })) << "a disabled track still sounds";

    // With the mix paused the source gives nothing, and silence keeps the peer's stream going.
    const std::int64_t gaps = microphone->Gaps();
    AudioListener::SetPause(true);
    const int paused = Answerer.Count("audio");
    const bool flowing = RunUntil([&] { return Answerer.Count("audio") > paused + 2; });
    AudioListener::SetPause(false);
    EXPECT_TRUE(flowing) << "the track stopped sending";
    EXPECT_GT(microphone->Gaps(), gaps);
}

TEST_P(EveryAnswererTest, CandidatesThatComeBeforeTheRemoteDescriptionWaitForIt)
{
    OfferOptions options;
    options.Trickle = true;
    auto c = Connect(options);
    EXPECT_GT(Answerer.Count("candidate"), 0) << "the answer's candidates came on their own";
    EXPECT_TRUE(c->Reliable->IsOpen());
    ASSERT_FALSE(c->LocalCandidates.empty());
    for (const IceCandidate& candidate : c->LocalCandidates) {
        EXPECT_EQ(candidate.SdpMid, sdp::MidAt(c->Offer.Sdp, candidate.SdpMLineIndex));
        EXPECT_FALSE(candidate.SdpMid.empty());
        EXPECT_NE(candidate.Candidate.find("127.0.0.1"), std::string::npos) << candidate.Candidate;
    }
}

/// A browser's own count of what arrived, where the other stack decodes the sound itself.
class BrowserAnswererTest : public PeerConnectionTest {
protected:
    BrowserAnswererTest()
        : PeerConnectionTest(AnswererKind::Chromium)
    {
    }
};

TEST_F(BrowserAnswererTest, OurOpusTrackArrivesAtTheBrowser)
{
    auto& source = World().Create("microphone").AddComponent<AudioSource>();
    source.Clip = Tone(440, 0.4F);
    source.Loop = true;
    source.Play();
    OfferOptions options;
    options.Microphone = LocalAudioTrack::Create(source);
    auto c = Connect(options);
    const std::string mid = sdp::MidAt(c->Offer.Sdp, 0);

    auto inbound = [&](const char* field) {
        double most = 0;
        for (const json& report : Answerer.Events("inbound"))
            if (report["mid"] == mid)
                most = std::max(most, report[field].get<double>());
        return most;
    };
    // Half a second of 20 ms packets, and sound in them rather than silence.
    ASSERT_TRUE(RunUntil([&] { return inbound("packets") >= 25 && inbound("level") > 0.05; }))
        << "packets " << inbound("packets") << ", level " << inbound("level");

    EXPECT_GT(inbound("bytes"), 25 * 20);
    for (const json& report : Answerer.Events("inbound"))
        EXPECT_EQ(report["mid"], mid) << "the voice arrived on another m-line";
}

TEST_F(PeerConnectionTest, APeerThatClosesFailsTheConnectionAndItsChannels)
{
    auto c = Connect();
    ASSERT_EQ(c->Peer->ConnectionState(), PeerConnectionState::Connected);
    bool closed = false;
    c->Reliable->OnClose.Subscribe([&] { closed = true; });
    Answerer.Send({{"op", "close"}});
    ASSERT_TRUE(RunUntil([&] { return c->Peer->ConnectionState() == PeerConnectionState::Failed; }, 20));
    EXPECT_TRUE(RunUntil([&] { return closed; }));
    EXPECT_FALSE(c->Reliable->Send(Pattern(0, 4)));
}

TEST_F(PeerConnectionTest, APeerThatFallsSilentFailsTheConnection)
{
    OfferOptions options;
    options.SilenceTimeoutSeconds = 1.5;
    auto c = Connect(options);
    ASSERT_EQ(c->Peer->ConnectionState(), PeerConnectionState::Connected);
    Answerer.Send({{"op", "send"}, {"label", "transforms"}, {"count", 1}, {"size", 8}});
    ASSERT_TRUE(RunUntil([&] { return c->Received.size() == 1; }));
    Answerer.Freeze(true);
    EXPECT_TRUE(RunUntil([&] { return c->Peer->ConnectionState() == PeerConnectionState::Failed; }, 10));
    Answerer.Freeze(false);
    EXPECT_TRUE(Logged("[PeerConnection] failed: nothing arrived"));
}

int CountEntries(const char* folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST_F(PeerConnectionTest, OpeningAndClosingTwentyTimesLeaksNoDescriptorOrThread)
{
    auto cycle = [&] {
        auto c = Connect();
        ASSERT_TRUE(c->Reliable->IsOpen());
        c->Reliable->Send(Pattern(0, 20000));
        c->Peer->Close();
        EXPECT_EQ(c->Peer->ConnectionState(), PeerConnectionState::Closed);
        Answerer.Send({{"op", "close"}});
        ASSERT_TRUE(RunUntil([&] { return Answerer.Count("closed") > 0; }));
    };
    for (int i = 0; i < 2; ++i)
        cycle();
    const int descriptors = CountEntries("/proc/self/fd");
    const int threads = CountEntries("/proc/self/task");
    for (int i = 0; i < 20; ++i)
        cycle();
    EXPECT_TRUE(RunUntil(
        [&] { return CountEntries("/proc/self/fd") <= descriptors && CountEntries("/proc/self/task") <= threads; }, 30))
        << "descriptors " << CountEntries("/proc/self/fd") << " (were " << descriptors << "), threads "
        << CountEntries("/proc/self/task") << " (were " << threads << ")";
}

} // namespace
