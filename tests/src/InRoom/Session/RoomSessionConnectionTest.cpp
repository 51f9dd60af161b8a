/*
 * Runs a room session against a test signaling server and, for a full join, a second WebRTC stack
 * that plays the host. The first fixture goes no further than the offer: it reads the microphone's
 * state from the SDP and lets a join without an answer time out. The second uses HostBridge, which
 * passes offer, candidates and answer between the two sides, but only when it is pumped, so waits
 * pump it in their condition. Its one test follows a join from the channels opening through
 * identity packets, sound and the desktop picture to the loss of the host.
 */
#include "InRoom/Session/RoomSession.h"

#include "Audio/AudioClip.h"
#include "Auth/IdentityProvider.h"
#include "Canvas/Label.h"
#include "Core/Files.h"
#include "Core/Json.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Device/ScriptedDevice.h"
#include "Home/ProceduralRoom.h"
#include "Home/Rig/PlayerRig.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/WorldFetchSync.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Render/Material.h"
#include "Render/Renderer.h"
#include "RoomSessionFixture.h"
#include "Rtc/RemoteVideoTrack.h"
#include "support/RtcAnswerer.h"
#include "support/TestWebSocketServer.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace quamel;
using nlohmann::json;

namespace {

/// The direction attribute of the offer's first audio m-line: the one the microphone shares.
std::string FirstAudioDirection(const std::string& sdp)
{
    const std::size_t audio = sdp.find("m=audio");
    if (audio == std::string::npos)
        return "";
    // The search is cut off at the next m-line, or runs to the end if there is none. Otherwise the
    // direction of a later audio or video section could be taken for the microphone's.
    const std::size_t next = sdp.find("\nm=", audio + 1);
    const std::string section = sdp.substr(audio, next == std::string::npos ? std::string::npos : next - audio);
    for (const char* direction : {"sendrecv", "sendonly", "recvonly", "inactive"})
        if (section.find(std::string("a=") + direction) != std::string::npos)
            return direction;
    // Empty for an audio section that names no direction, just as for an offer without audio.
    return "";
}

/// Plays the signaling service and, through a second WebRTC stack, the host PC: the session's offer and candidates
/// go to the host, and the host's answer comes back on the socket.
class HostBridge {
public:
    testing_support::TestWebSocketServer Signaling;
    testing_support::RtcAnswerer Host;
    std::vector<json> FromClient;

    /// Hands on whatever arrived since the last call; for the condition of a wait.
    void Pump()
    {
        if (!_peer)
            _peer = Signaling.WaitForPeer(0, 0);
        // The session may not have opened its socket yet; the next call tries again.
        if (!_peer)
            return;
        // Messages holds everything received so far, so the index marks where the last call
        // stopped: with three handled and a fourth arrived, only the fourth is passed on.
        const auto messages = _peer->Messages();
        for (; _fromClient < messages.size(); ++_fromClient)
            ToHost(json::parse(messages[_fromClient].Data));
        const auto events = Host.Since(_fromHost);
        // Since returns only the events after the given position, so moving on by their number
        // keeps an answer from being sent to the session twice.
        _fromHost += events.size();
        for (const json& event : events)
            ToClient(event);
    }

    std::string Offer() const
    {
        for (const json& envelope : FromClient)
            if (envelope["type"] == "offer")
                return envelope["sdp"];
        return "";
    }

    int MessagesOfSize(std::size_t size) const
    {
        int count = 0;
        // Adds one for each match. The size is what tells packets apart here, so the sizes that a
        // test counts must differ from one another.
        for (const json& message : Host.Events("message"))
            count += message["label"] == "transforms" && message["size"] == size;
        return count;
    }

private:
    void ToHost(const json& envelope)
    {
        FromClient.push_back(envelope);
        if (envelope["type"] == "offer") {
            // The stream id given here is the one that RoomCast logs later for the remote video
            // track.
            Host.Send({{"op", "offer"}, {"sdp", envelope["sdp"]}, {"video", "VP8"}, {"stream_id", "desktop"}});
            _offered = true;
            // The exchange empties the list while handing it to the loop, so each held candidate
            // goes out once, after the offer it belongs to.
            for (const json& candidate : std::exchange(_held, {}))
                Host.Send(candidate);
        } else if (envelope["type"] == "ice") {
            // The session sends candidates as it finds them, some before its offer; the host takes them after it.
            const json wire = json::parse(envelope["candidate"].get<std::string>());
            // The envelope carries the candidate as JSON text inside JSON, which is why it was
            // parsed a second time; here its fields are laid out flat for the host.
            json candidate = {{"op", "candidate"},
                              {"candidate", wire["candidate"]},
                              {"sdpMid", wire["sdpMid"]},
                              {"sdpMLineIndex", wire["sdpMLineIndex"]}};
            if (_offered)
                Host.Send(candidate);
            else
                _held.push_back(std::move(candidate));
        }
    }
    void ToClient(const json& event)
    {
        // Only the answer goes back over the socket. The host's other events, such as messages and
        // audio, are read by the tests through Events.
        if (event["op"] == "answer")
            _peer->SendText(json{{"type", "answer"}, {"peer_id", "host"}, {"sdp", event["sdp"]}}.dump());
    }

    std::shared_ptr<testing_support::TestWebSocketPeer> _peer;
    std::vector<json> _held;
    bool _offered = false;
    std::size_t _fromClient = 0;
    std::size_t _fromHost = 0;
};

class RoomSessionConnectionTest : public session_testing::RoomSessionFixture {
protected:
    // Held by pointer so that a test can replace the server; peer 0 is then the new session's and
    // not one left from an earlier case.
    std::unique_ptr<testing_support::TestWebSocketServer> Signaling =
        std::make_unique<testing_support::TestWebSocketServer>();

    /// The offer that the session sends on its socket, once it has.
    std::string AwaitOffer()
    {
        std::shared_ptr<testing_support::TestWebSocketPeer> peer;
        const bool sent = WaitFor([&] {
            if (!peer)
                peer = Signaling->WaitForPeer(0, 0);
            return peer && !peer->Messages().empty();
        });
        // An empty string stands for no offer in time, which callers have to check.
        if (!sent)
            return "";
        const json envelope = json::parse(peer->Messages().front().Data);
        EXPECT_EQ(envelope["type"], "offer");
        return envelope["sdp"];
    }
};

struct MicCase {
    const char* Name;
    const char* Driver;
    const char* Tone;
    // Whether the offer has a microphone track at all, be it a real device or the tone.
    bool Published;
    // Whether the track comes from a capture device, in which case the clip is live and the device
    // has a name.
    bool Captures;
};

// Only the exact value "1" selects the tone, which then needs no capture; "true" leaves the device
// in use. Without an audio driver the tone does not help either, and nothing is published.
constexpr MicCase MicCases[] = {
    {"the test tone", "dummy", "1", true, false},
    {"any other tone value", "dummy", "true", true, true},
    {"no capture device", "no-such-driver", "1", false, false},
};

TEST_F(RoomSessionConnectionTest, TheMicrophoneIsInTheOfferAsTheDevicesAndTheToneSay)
{
    for (const auto& mic : MicCases) {
        SCOPED_TRACE(mic.Name);
        Signaling = std::make_unique<testing_support::TestWebSocketServer>();
        // Both variables are set before Restart and before the session is created, so the session
        // finds this case's values.
        Environment["SDL_AUDIODRIVER"] = mic.Driver;
        Environment[RoomSession::ToneVariable] = mic.Tone;
        Restart();
        World().RegisterScene(RoomSession::HomeScene, [](engine::World&) {});
        ServeTicket(Ticket(Signaling->Url("/signal")));
        HandOver("123456");
        auto& session = World().Create("RoomSession").AddComponent<RoomSession>();
        // Switched off before the session's first step. The track must still be in the offer as
        // sendrecv, so being muted is not the same as being unpublished.
        session.SetMicrophoneEnabled(false);
        Step();

        const std::string offer = AwaitOffer();
        ASSERT_FALSE(offer.empty());
        // Without a microphone the audio section stays, as recvonly, so that the session can still
        // hear the room.
        EXPECT_EQ(FirstAudioDirection(offer), mic.Published ? "sendrecv" : "recvonly");
        EXPECT_EQ(Logged("[RoomSession] no microphone device; skipping mic publish"), !mic.Published);
        EXPECT_EQ(Logged("[RoomSession] mic published (enabled=False)"), mic.Published);
        EXPECT_EQ(session.MicDevice().empty(), !mic.Captures);

        const auto clip = session.MicClip();
        ASSERT_EQ(clip != nullptr, mic.Published);
        // The other two cases end here: one has no clip and the other a live one, whose samples
        // are not known beforehand. Only the tone is checked further.
        if (!mic.Published || mic.Captures) {
            EXPECT_TRUE(!clip || clip->IsLive());
            continue;
        }
        EXPECT_EQ(clip->Name(), RoomSession::ToneClipName);
        // 48000 samples at 48000 Hz last one second, and 2764.6016 is 440 times two pi, so the
        // loop holds 440 whole waves.
        ASSERT_EQ(clip->Samples(), 48000);
        EXPECT_EQ(clip->Frequency(), 48000);
        std::vector<float> samples(48000);
        ASSERT_TRUE(clip->GetData(samples, 0));
        for (const int i : {0, 27, 1000, 47999})
            EXPECT_NEAR(samples[static_cast<std::size_t>(i)], std::sin(i * 2764.6016F / 48000) * 0.4F, 1e-6F) << i;
        // Continuing the wave backwards, the last sample should lie one step before the first:
        // sample 0 is 0 and sample 1 about 0.023, so about -0.023 is expected.
        EXPECT_NEAR(samples[47999], samples[0] - (samples[1] - samples[0]), 0.002F) << "the loop has no seam";
    }
}

TEST_F(RoomSessionConnectionTest, WhileThePermissionIsAskedForTheWatchdogWaits)
{
    // The scripted user grants the permission 25 seconds after being asked, which is what the step
    // counts below are built around.
    engine::ScriptedDevice::Play({.Permissions = {{std::string(engine::DeviceBridge::RecordAudioPermission),
                                                   engine::ScriptedDevice::PermissionAnswer::GrantedAfter(25)}}});
    ServeTicket(Ticket(Signaling->Url("/signal")));
    HandOver("123456");
    Start();
    ASSERT_TRUE(WaitFor([&] { return Logged("[RoomSession] mic permission requested; polling up to 30s"); }));
    const double askedAt = engine::Time::Unscaled();

    Step(1, 24);
    EXPECT_EQ(ShownError(), "") << "the user is still answering";
    // 24 and 2 steps of one second make 26, just past the answer at 25, so the offer can now go
    // out.
    Step(1, 2);
    ASSERT_TRUE(WaitFor([&] { return Logged("offer.sent"); }));
    EXPECT_TRUE(Logged("[RoomSession] mic published (enabled=True)"));

    // This makes about 43 seconds since the question but only 18 since the answer; a watchdog
    // started at the question would have counted all 43.
    Step(1, 17);
    EXPECT_EQ(ShownError(), "") << "the connect time counts from the answer";
    ASSERT_TRUE(RunUntil([&] { return !ShownError().empty(); }, 10, 0.25));
    // The signaling server sends no answer, so the join has to end by timeout: 25 seconds of
    // waiting for the user plus the full connect time. The tolerance covers the coarse steps.
    EXPECT_NEAR(engine::Time::Unscaled() - askedAt, 25 + RoomSession::ConnectTimeoutSeconds, 1.5);
    EXPECT_EQ(ShownError(), "Couldn't reach the room \u2014 timed out.\nReturning home\u2026");
}

class RoomSessionHostTest : public session_testing::RoomSessionFixture {
protected:
    HostBridge Bridge;

    bool PumpUntil(const std::function<bool()>& condition)
    {
        return WaitFor([&] {
            // Pumping comes first, so the condition sees what this very round has delivered.
            Bridge.Pump();
            return condition();
        });
    }
};

TEST_F(RoomSessionHostTest, AJoinOpensTheChannelsCarriesTheMicrophoneAndShowsTheDesktopUntilTheHostGoes)
{
    std::string error;
    ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    // With the tone in place of a microphone, the host receives a sound whose pitch is known and
    // can be measured.
    engine::Env::Set(RoomSession::ToneVariable, "1");
    BuildProceduralRoom(World());
    engine::Object& rig = PlayerRig::Build(World());
    rig.Transform.Find("TrackingSpace")->Find("CenterEyeAnchor")->SetLocalPosition({0, 1.6F, 0});
    ServeTicket(Ticket(Bridge.Signaling.Url("/signal")));
    HandOver("123456");
    RoomSession& session = Start(/*withOverlay=*/false);
    auto& cast = World().Create("RoomCast").AddComponent<RoomCast>();
    DesktopScreenSurface& screen =
        DesktopScreenSurface::Build(World(), {0, 1.7F, 3.9F}, glm::quat(1, 0, 0, 0), {3.2F, 1.8F});
    cast.ScreenSurface = &screen;
    auto& worlds = *session.Object().GetComponent<WorldFetchSync>();
    // Asked for before the join has got anywhere, so the request has to be kept until the channel
    // opens.
    worlds.RequestWorld("lobby");

    ASSERT_TRUE(PumpUntil([&] { return Logged("[RoomSession] transforms DC open"); }));
    EXPECT_TRUE(session.Connected());
    EXPECT_TRUE(session.Channel().IsOpen());
    EXPECT_TRUE(Logged("[RoomSession] pc state -> Connected"));
    EXPECT_TRUE(Logged("[RoomSession] SDP answer applied"));
    EXPECT_EQ(FirstAudioDirection(Bridge.Offer()), "sendrecv");
    // The host's events are matched by size, so the expected packet is built only to be measured:
    // 3 bytes of head and 14 characters of JSON make 17.
    const std::size_t worldRequest = PacketFrame::Write(WorldFetchSync::KindWorldFetch, R"({"id":"lobby"})").size();
    EXPECT_TRUE(PumpUntil([&] { return Bridge.MessagesOfSize(worldRequest) == 1; }))
        << "a request made before the channel opened goes out when it opens";

    // Time runs in steps that never land on a multiple of the interval; after each, a marker sent reliably arrives
    // after every identity sent before it, so the host's count then is the count sent by then.
    const std::size_t identity = QuamelChannel::IdentityPacket("anon-me:quest", IdentityProvider::DisplayName()).size();
    constexpr double StepSeconds = 0.3;
    // 14 steps of 0.3 are 4.2 seconds. One identity is expected from step 0 to 13, two from step
    // 14, three from step 28, and so on until IdentitySends is reached.
    constexpr int StepsPerInterval = 14;
    for (int steps = 0; steps <= 6 * StepsPerInterval + 10; ++steps) {
        if (steps > 0)
            Step(StepSeconds);
        // Each step's marker has its own size, from 1000 to 1094, so a count of one means that
        // this step's marker, and not an earlier one, has arrived.
        const std::size_t marker = 1000 + static_cast<std::size_t>(steps);
        session.PublishData(engine::Bytes(marker, 0xEE), /*reliable=*/true);
        ASSERT_TRUE(PumpUntil([&] { return Bridge.MessagesOfSize(marker) == 1; })) << steps;
        ASSERT_EQ(Bridge.MessagesOfSize(identity), std::min(1 + steps / StepsPerInterval, RoomSession::IdentitySends))
            << "after " << steps * StepSeconds << " s";
    }

    ASSERT_TRUE(PumpUntil([&] { return !Bridge.Host.Events("audio").empty(); }));
    const json heard = Bridge.Host.Events("audio").back();
    EXPECT_NEAR(heard["hz"].get<double>(), 440, 20) << "the host hears the test tone";
    // A sine of amplitude 0.4 has an RMS of about 0.28, so 0.1 leaves room for what coding and
    // resampling take away.
    EXPECT_GT(heard["rms"].get<double>(), 0.1);

    const auto renderer = screen.TargetRenderer;
    // The texture appears only once a video frame has been received and decoded, so the bridge is
    // pumped until then.
    ASSERT_TRUE(PumpUntil([&] { return renderer->SharedMaterial()->GetTexture("_BaseMap") != nullptr; }));
    EXPECT_TRUE(Logged("[RoomCast] OnRemoteVideoTrack stream_id=desktop screenSurfaceNull=False"));
    EXPECT_TRUE(Logged("[DesktopScreenSurface] texture received #1 320x240"));
    ASSERT_TRUE(cast.LatestVideoTrack());
    EXPECT_EQ(renderer->Object().Layer(), DesktopScreenSurface::AfterPostFXLayer);
    Step(0.5);
    EXPECT_EQ(screen.Object().Transform.Find(DesktopScreenSurface::LoaderName), nullptr) << "the loader went";

    const auto png = engine::Image::CaptureCameraPngNow(*engine::Camera::Main(), 320, 180);
    if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
        (void)engine::Files::WriteAtomic(std::filesystem::path(folder) / "room-desktop-on-screen.png",
                                         std::string(png.begin(), png.end()));
    const engine::ImagePixels picture = engine::Image::Decode(png);
    // Four bytes per pixel: for 320 by 180 this is (90 * 320 + 160) * 4 = 115840, the red byte of
    // the middle pixel. Green and blue follow it.
    const auto centre = static_cast<std::size_t>((picture.Height / 2 * picture.Width + picture.Width / 2) * 4);
    // The tolerance allows for the video coding, which does not keep colours exact.
    EXPECT_NEAR(picture.Rgba[centre], 200, 12) << "the host's picture, unlit and ungraded";
    EXPECT_NEAR(picture.Rgba[centre + 1], 40, 12);
    EXPECT_NEAR(picture.Rgba[centre + 2], 60, 12);

    Bridge.Host.Send({{"op", "close"}});
    ASSERT_TRUE(PumpUntil([&] { return Logged("[RoomSession] connect failed (connection lost)"); }));
    Step();
    EXPECT_TRUE(AtHome()) << "a scene without an overlay leaves at once";
    // The fixture's handle is empty once the session is gone, so the session reference taken at
    // the start must not be used from here on.
    EXPECT_FALSE(Session);
}

} // namespace
