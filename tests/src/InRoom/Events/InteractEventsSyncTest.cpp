#include "InRoom/Events/InteractEventsSync.h"

#include "Core/Json.h"
#include "InRoom/Events/EmoteSync.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "src/InRoom/Session/SessionFixture.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quamel;
using session_testing::Packet;
using Event = InteractEventsSync::Event;

namespace {

class InteractEventsSyncTest : public session_testing::SessionFixture {
protected:
    InteractEventsSyncTest()
    {
        Interact.Channel = &Channel;
        Interact.OnEvent.Subscribe([this](const Event& event) { Events.push_back(event); });
    }

    static std::int64_t NowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    InteractEventsSync& Interact = Session.AddComponent<InteractEventsSync>();
    std::vector<Event> Events;
};

TEST_F(InteractEventsSyncTest, APublishedRequestGoesToTheHostStampedAndIsRaisedHereToo)
{
    const std::int64_t before = NowMs();
    Interact.Publish({InteractEventsSync::SitRequest, "seat-3", "user-1", 0, ""});
    const std::int64_t after = NowMs();

    ASSERT_EQ(Room.Sent.size(), 1U);
    EXPECT_EQ(SentKind(0), InteractEventsSync::KindInteract);
    const auto sent = engine::json::Read<Event>(SentPayload(0));
    ASSERT_TRUE(sent);
    EXPECT_GE(sent->ts_unix_ms, before);
    EXPECT_LE(sent->ts_unix_ms, after);
    EXPECT_EQ(SentPayload(0), fmt::format(R"({{"type":"sit.request","id":"seat-3","actor":"user-1","ts_unix_ms":{},)"
                                          R"("extra":""}})",
                                          sent->ts_unix_ms));
    ASSERT_EQ(Events.size(), 1U);
    EXPECT_EQ(Events[0].type, "sit.request");
    EXPECT_EQ(Events[0].ts_unix_ms, sent->ts_unix_ms);
}

TEST_F(InteractEventsSyncTest, WhileTheChannelIsClosedNothingIsSentOrRaised)
{
    Room.PeerConnected = false;
    Interact.Publish({InteractEventsSync::SitRelease, "seat-3", "self", 0, ""});
    Interact.Channel = nullptr;
    Interact.Publish({InteractEventsSync::SitRelease, "seat-3", "self", 0, ""});
    EXPECT_TRUE(Room.Sent.empty());
    EXPECT_TRUE(Events.empty());
}

TEST_F(InteractEventsSyncTest, AnEventTooLargeForItsFrameIsNotSentButStillRaisedHere)
{
    Interact.Publish({InteractEventsSync::SitRequest, "seat-3", "self", 0, std::string(70000, 'x')});
    EXPECT_TRUE(Room.Sent.empty());
    EXPECT_TRUE(Logged("[interact] DC send failed: payload of 700"));
    EXPECT_EQ(Events.size(), 1U);
}

TEST_F(InteractEventsSyncTest, EveryReceivedEventIsRaisedWhateverItsType)
{
    Interact.OnIncoming(Packet(3, R"({"type":"sit.denied","id":"seat-9","actor":"host","extra":"taken"})"));
    Interact.OnIncoming(Packet(3, R"({"type":"door.knock","ts_unix_ms":1e300,"unknown":[1,{"x":2}]})"));
    ASSERT_EQ(Events.size(), 2U);
    EXPECT_EQ(Events[0].type, "sit.denied");
    EXPECT_EQ(Events[0].id, "seat-9");
    EXPECT_EQ(Events[0].extra, "taken");
    EXPECT_EQ(Events[1].type, "door.knock");
    EXPECT_EQ(Events[1].ts_unix_ms, std::numeric_limits<std::int64_t>::max()) << "a huge stamp is held in range";
}

TEST_F(InteractEventsSyncTest, EveryTruncationAndHostilePayloadIsDroppedWithAWarning)
{
    const engine::Bytes whole = Packet(3, R"({"type":"sit.denied","id":"seat-9"})");
    std::vector<engine::Bytes> hostile;
    for (std::size_t length = 1; length < whole.size(); ++length)
        hostile.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    for (const char* payload : {R"({"type":7})", R"(["sit.denied"])", R"({"type":"a"}{)", "null", R"({"id":NaN})"})
        hostile.push_back(Packet(3, payload));
    hostile.push_back(Packet(3, std::string(100, '[') + std::string(100, ']')));

    for (const engine::Bytes& packet : hostile) {
        SCOPED_TRACE(std::string(engine::AsText(packet)));
        const int warnings = CountLogged("[interact]");
        Interact.OnIncoming(packet);
        EXPECT_EQ(CountLogged("[interact]") - warnings, 1);
    }
    EXPECT_TRUE(Events.empty());
    EXPECT_TRUE(Logged("[interact] dropped a packet cut short or empty (3 bytes)"));
    EXPECT_TRUE(Logged("[interact] parse failed: "));

    Interact.OnIncoming(whole);
    EXPECT_EQ(Events.size(), 1U);
}

TEST_F(InteractEventsSyncTest, AListenersExceptionIsLoggedAndLaterEventsStillArrive)
{
    Interact.OnEvent.Subscribe([](const Event& event) {
        if (event.id == "boom")
            throw std::runtime_error("seat code broke");
    });
    Interact.OnIncoming(Packet(3, R"({"type":"sit.denied","id":"boom"})"));
    Interact.OnIncoming(Packet(3, R"({"type":"sit.denied","id":"calm"})"));
    EXPECT_TRUE(Logged("[interact] parse failed: seat code broke"));
    ASSERT_EQ(Events.size(), 2U);
    EXPECT_EQ(Events[1].id, "calm");
}

TEST_F(InteractEventsSyncTest, TheRouterHandsKindsThreeAndTwentyOnAndGivesBothTheirHandle)
{
    auto& router = Session.AddComponent<DataChannelDispatcher>();
    auto& emotes = Session.AddComponent<EmoteSync>();
    Interact.Channel = nullptr;
    router.InteractEvents = &Interact;
    router.Emotes = &emotes;
    router.Bind(&Channel, &Room);
    EXPECT_EQ(Interact.Channel.Get(), &Channel);
    EXPECT_EQ(emotes.Channel.Get(), &Channel);

    std::vector<std::string> heard;
    emotes.FindRemoteAvatar = [&heard](std::string_view peer) -> engine::Object* {
        heard.emplace_back(peer);
        return nullptr;
    };
    Room.Receive(Packet(3, R"({"type":"sit.denied","id":"seat-1"})"));
    Room.Receive(PeerPrefixedFrame::Write(EmoteSync::KindEmote, "anon-bob:quest", engine::AsBytes(R"({"key":"x"})")));
    EXPECT_EQ(Events.size(), 1U);
    EXPECT_EQ(heard, (std::vector<std::string>{"anon-bob:quest"}));
    EXPECT_EQ(CountLogged("[DC]"), 0);
}

} // namespace
