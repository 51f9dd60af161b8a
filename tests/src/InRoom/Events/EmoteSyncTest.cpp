/*
 * These tests check how EmoteSync plays and shares emotes. Trigger and Clear act on the local
 * avatar, found through LocalAvatarMirror, and send a frame that carries the local peer id and a
 * small JSON body. OnIncoming takes such frames from others, looks up the sender's avatar through
 * the FindRemoteAvatar callback, plays the emote there with a floating label and raises
 * OnRemoteEmote. Facial emotes run in an EmoteApplier and the wave in the avatar's adapter, so the
 * helpers read each from its own component.
 */
#include "InRoom/Events/EmoteSync.h"

#include "Avatar/EmoteApplier.h"
#include "Avatar/EmoteReaction.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "Core/Context.h"
#include "Core/Time.h"
#include "Home/LocalAvatarMirror.h"
#include "InRoom/Session/Frames.h"
#include "Text/TextMesh.h"
#include "src/Avatar/TinyVrmAvatar.h"
#include "src/InRoom/Session/SessionFixture.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace quamel;
using avatar_test::TinyVrmAvatar;
using engine::vrm::ExpressionPreset;

namespace {

using Heard = std::tuple<std::string, std::string, float>;

/// The local avatar, worn through the local avatar mirror, and two remote participants, each a small VRM avatar with
/// a happy and a sad face and an arm driver for the wave; the emote synchroniser sends on the fixture's room.
class EmoteSyncTest : public session_testing::SessionFixture {
protected:
    EmoteSyncTest()
    {
        // Set before the mirror is created, so the value is there whenever the mirror reads it.
        engine::Env::Set(LocalAvatarMirror::AvatarDefaultVariable, "robot");
        Local = MakeAvatar("local");
        World().Create(LocalAvatarMirror::HolderName).AddComponent<LocalAvatarMirror>().AvatarRoot = Local.Root;
        Remotes["anon-alice:quest"] = MakeAvatar("alice");
        Remotes["anon-bob:quest"] = MakeAvatar("bob");

        Emotes.Channel = &Channel;
        Emotes.LocalPeerId = "anon-me:quest";
        // The map is searched at the time of each call, so a test can add or replace a participant
        // later and the next emote will find it.
        Emotes.FindRemoteAvatar = [this](std::string_view peerId) -> engine::Object* {
            const auto found = Remotes.find(std::string(peerId));
            return found == Remotes.end() ? nullptr : found->second.Root;
        };
        // Records what listeners are told, in order. An empty list therefore means that no remote
        // emote was accepted.
        Emotes.OnRemoteEmote.Subscribe(
            [this](const std::string& peer, const std::string& key, float ms) { Remote.emplace_back(peer, key, ms); });
        Step();
    }

    TinyVrmAvatar MakeAvatar(const std::string& name)
    {
        TinyVrmAvatar avatar = TinyVrmAvatar::Make(World(), {{ExpressionPreset::Happy}, {ExpressionPreset::Sad}});
        avatar.Root->Name = name;
        avatar.Root->AddComponent<Vrm10AvatarAdapter>();
        return avatar;
    }

    // The body is passed on as raw bytes, so a test can send text that is not valid JSON under a
    // correct frame header.
    void Receive(const std::string& sender, std::string_view body)
    {
        Emotes.OnIncoming(PeerPrefixedFrame::Write(EmoteSync::KindEmote, sender, engine::AsBytes(body)));
    }

    /// The emote that the avatar's face plays, or "" when none does.
    static std::string Playing(const TinyVrmAvatar& avatar)
    {
        // The applier is added to an avatar with its first facial emote, so its absence simply
        // means that nothing has played yet.
        const auto* applier = avatar.Root->GetComponent<EmoteApplier>();
        return applier ? applier->CurrentEmoteName().value_or("") : "";
    }
    /// The label floating over the avatar, or "" when none shows.
    static std::string Label(const TinyVrmAvatar& avatar)
    {
        const auto* reaction = avatar.Root->GetComponent<EmoteReaction>();
        const engine::TextMesh* label = reaction ? reaction->Label() : nullptr;
        return label && label->Object().ActiveSelf() ? label->Text : "";
    }
    static bool Waving(const TinyVrmAvatar& avatar)
    {
        return avatar.Root->GetComponent<Vrm10AvatarAdapter>()->GestureActive();
    }

    /// The sent emote's sender and body.
    std::pair<std::string, std::string> SentEmote(std::size_t index) const
    {
        const auto frame = PeerPrefixedFrame::Read(Room.Sent.at(index));
        if (!frame || frame->Kind != EmoteSync::KindEmote)
            return {"<not an emote>", ""};
        // The frame's parts are copied into strings of their own, so the result does not depend on
        // the frame's lifetime.
        return {std::string(frame->PeerId), std::string(engine::AsText(frame->Body))};
    }

    // The members are declared after the functions but still exist before the constructor's body
    // runs, which fills them in.
    EmoteSync& Emotes = Session.AddComponent<EmoteSync>();
    TinyVrmAvatar Local;
    std::map<std::string, TinyVrmAvatar> Remotes;
    std::vector<Heard> Remote;
};

TEST_F(EmoteSyncTest, ARemoteEmotePlaysOnTheSendersAvatarWithItsLabelWhileTheLocalOneShowsNone)
{
    Emotes.Trigger("happy", 2000);
    EXPECT_EQ(Playing(Local), "happy");
    ASSERT_EQ(Room.Sent.size(), 1U);
    EXPECT_EQ(SentEmote(0), (std::pair<std::string, std::string>{"anon-me:quest", R"({"key":"happy","ms":2000})"}));
    EXPECT_TRUE(Logged("[EmoteSync] Trigger key='happy' ms=2000 peer='anon-me:quest' channelOpen=True"));
    EXPECT_TRUE(Logged("[EmoteSync] ApplyLocally: added EmoteApplier (Vrm=ok)."));

    Receive("anon-alice:quest", R"({"key":"sad","ms":1500})");
    const TinyVrmAvatar& alice = Remotes["anon-alice:quest"];
    const TinyVrmAvatar& bob = Remotes["anon-bob:quest"];
    EXPECT_EQ(Playing(alice), "sad");
    // The label is the key made readable, with a capital first letter.
    EXPECT_EQ(Label(alice), "Sad");
    EXPECT_EQ(Playing(bob), "");
    EXPECT_EQ(Label(bob), "");
    EXPECT_EQ(Playing(Local), "happy") << "someone else's emote leaves the local face alone";
    EXPECT_EQ(Local.Root->GetComponent<EmoteReaction>(), nullptr) << "no label ever floats over the local avatar";
    EXPECT_EQ(Remote, (std::vector<Heard>{{"anon-alice:quest", "sad", 1500}}));

    // Half a second is enough for the face to blend in fully and well short of the 1500 ms after
    // which the emote ends.
    Step(0.5);
    EXPECT_GT(alice.Weight(ExpressionPreset::Sad), 0.99F);
    EXPECT_EQ(bob.Weight(ExpressionPreset::Sad), 0);
}

TEST_F(EmoteSyncTest, TheHostsEchoOfOurOwnEmoteAndEmotesFromPeersWithoutAnAvatarAreIgnored)
{
    Emotes.Trigger("happy", 0);
    // The room sends our own frame back with our own peer id on it, which is how it is recognised.
    // If it were played, the local avatar would get a label and listeners would hear of a remote
    // emote.
    Emotes.OnIncoming(Room.Sent.at(0));
    Receive("anon-carol:quest", R"({"key":"sad","ms":1000})");
    // The avatar appears only after the emote was received, so this would catch one that had been
    // queued for it.
    Remotes["anon-carol:quest"] = MakeAvatar("carol");
    Step();

    EXPECT_EQ(Local.Root->GetComponent<EmoteReaction>(), nullptr);
    EXPECT_EQ(Playing(Remotes["anon-carol:quest"]), "") << "an emote that found no avatar is not kept for later";
    EXPECT_TRUE(Remote.empty());

    Emotes.FindRemoteAvatar = nullptr;
    Receive("anon-alice:quest", R"({"key":"sad","ms":1000})");
    EXPECT_TRUE(Remote.empty()) << "without the participant manager there is nobody to play it on";
}

TEST_F(EmoteSyncTest, TheWaveIsAGestureOfThreeSecondsInAnyCaseWhateverItsDuration)
{
    EXPECT_TRUE(EmoteSync::IsGesture("Wave"));
    EXPECT_TRUE(EmoteSync::IsGesture("WAVE"));
    EXPECT_FALSE(EmoteSync::IsGesture("waves"));

    // The start is noted before the wave begins, and the time already spent is taken off the step
    // below, so the check falls at 2.9 s and not a little later.
    const double start = engine::Time::Realtime();
    Emotes.Trigger("Wave", 1500);
    // 1e39 is larger than a float can hold, yet the wave plays: its length is fixed and the
    // duration sent is not used.
    Receive("anon-bob:quest", R"({"key":"wave","ms":1e39})");
    EXPECT_TRUE(Waving(Local));
    EXPECT_TRUE(Waving(Remotes["anon-bob:quest"]));
    EXPECT_FALSE(Waving(Remotes["anon-alice:quest"]));
    // The key goes out as it was typed, and matching it in any case is left to the receiver.
    EXPECT_EQ(SentEmote(0).second, R"({"key":"Wave","ms":1500})");
    EXPECT_EQ(Label(Remotes["anon-bob:quest"]), "Wave");
    EXPECT_EQ(Local.Root->GetComponent<EmoteReaction>(), nullptr);
    EXPECT_EQ(Local.Root->GetComponent<EmoteApplier>(), nullptr) << "a gesture moves the arm, not the face";
    ASSERT_EQ(Remote.size(), 1U);
    EXPECT_EQ(std::get<1>(Remote[0]), "wave");

    Step(2.9 - (engine::Time::Realtime() - start));
    EXPECT_TRUE(Waving(Local));
    EXPECT_TRUE(Waving(Remotes["anon-bob:quest"]));
    // 2.9 + 0.2 = 3.1 s, just past the three seconds.
    Step(0.2);
    EXPECT_FALSE(Waving(Local));
    EXPECT_FALSE(Waving(Remotes["anon-bob:quest"]));
}

TEST_F(EmoteSyncTest, OnlyTheExactEndMarkerClearsAnEmoteAndItsLabel)
{
    const TinyVrmAvatar& alice = Remotes["anon-alice:quest"];
    // A duration of 0 holds the emote until it is cleared, so it is still playing a second later.
    Receive("anon-alice:quest", R"({"key":"happy","ms":0})");
    Step(1);
    Receive("anon-alice:quest", R"({"key":"__CLEAR","ms":0})");
    // Underscores become spaces, which is where the two leading blanks come from. The label
    // follows the key even though the avatar has no such expression.
    EXPECT_EQ(Label(alice), "  CLEAR") << "in capitals it is the name of an emote";
    EXPECT_EQ(Playing(alice), "happy") << "an avatar without that expression keeps what it plays";
    EXPECT_TRUE(Logged("[EmoteApplier] no expression '__CLEAR'"));

    Receive("anon-alice:quest", R"({"key":"__clear","ms":0})");
    // The label goes at once, while the face needs time to fade, so it is checked only after the
    // step.
    EXPECT_EQ(Label(alice), "");
    Step(0.5);
    EXPECT_EQ(Playing(alice), "") << "the held emote fades out";
    EXPECT_EQ(alice.Weight(ExpressionPreset::Happy), 0);
    // Listeners get an empty key for the end of an emote, not the marker that travels in the
    // frame.
    EXPECT_EQ(Remote.back(), (Heard{"anon-alice:quest", "", 0}));
}

TEST_F(EmoteSyncTest, ClearingEndsTheLocalEmoteAndTellsTheRoom)
{
    Emotes.Trigger("happy", 0);
    Step(1);
    Emotes.Clear();
    Step(0.5);
    EXPECT_EQ(Playing(Local), "");
    ASSERT_EQ(Room.Sent.size(), 2U);
    // The end is sent as an ordinary emote with a reserved key, so receivers handle it on the same
    // path as the others.
    EXPECT_EQ(SentEmote(1).second, R"({"key":"__clear","ms":0})");
    EXPECT_TRUE(Logged("[EmoteSync] Clear peer='anon-me:quest'"));
}

TEST_F(EmoteSyncTest, AClosedChannelPlaysLocallyAndSendsNothing)
{
    Room.PeerConnected = false;
    Emotes.Trigger("happy", 1000);
    Emotes.Clear();
    // Still happy right after Clear, because no frame has run and the fade has not begun.
    EXPECT_EQ(Playing(Local), "happy");
    EXPECT_TRUE(Room.Sent.empty());
    EXPECT_TRUE(Logged("channelOpen=False"));

    Emotes.Channel = nullptr;
    Emotes.Trigger("sad", 1000);
    EXPECT_EQ(Playing(Local), "sad");
    // A closed or absent channel is an expected state, so sending is skipped quietly and no
    // failure is logged.
    EXPECT_EQ(CountLogged("[EmoteSync] DC send failed"), 0);
}

TEST_F(EmoteSyncTest, WithoutALocalAvatarTheEmoteIsStillSent)
{
    engine::Destroy(LocalAvatarMirror::Instance());
    // The destroyed mirror is gone for the synchroniser's lookup only after a frame has run.
    Step();
    Emotes.Trigger("happy", 1000);
    EXPECT_TRUE(Logged("[EmoteSync] ApplyLocally: no LocalAvatarMirror in scene."));
    EXPECT_EQ(Room.Sent.size(), 1U);
    Emotes.Trigger("", 1000);
    EXPECT_EQ(Room.Sent.size(), 1U) << "an empty key is no emote";
}

TEST_F(EmoteSyncTest, EveryTruncationIsDroppedWithAWarningAndTheNextEmoteStillPlays)
{
    const engine::Bytes whole = PeerPrefixedFrame::Write(EmoteSync::KindEmote, "anon-alice:quest",
                                                         engine::AsBytes(R"({"key":"sad","ms":900})"));
    // Cuts the frame at every length from one byte to one short of the whole. Cuts within the
    // header are reported as a packet cut short, and later ones leave incomplete JSON and are
    // reported as a parse failure. Both must give exactly one warning.
    for (std::size_t length = 1; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const int warnings = CountLogged("[EmoteSync]");
        Emotes.OnIncoming(engine::ByteView(whole).first(length));
        EXPECT_EQ(CountLogged("[EmoteSync]") - warnings, 1);
        EXPECT_TRUE(Remote.empty());
    }
    EXPECT_TRUE(Logged("[EmoteSync] dropped a packet cut short (2 bytes)"));
    EXPECT_TRUE(Logged("[EmoteSync] DC parse failed: "));

    Emotes.OnIncoming(whole);
    EXPECT_EQ(Playing(Remotes["anon-alice:quest"]), "sad");
}

TEST_F(EmoteSyncTest, HostileBodiesAreRefusedOrPlayedWithoutHarm)
{
    struct Case {
        const char* Body;
        /// What the sender's face plays afterwards; "" for nothing.
        const char* Plays;
        bool Warns;
    };
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // The array is valid JSON and sits under an unknown key, but it is nested 200 deep, which the
    // parser refuses. The string must outlive the table, which keeps only a pointer into it.
    const std::string deepBody = R"({"key":"happy","x":)" + deep + "}";
    // A number of any size is accepted as a duration, and null counts as none given, but text or
    // NaN spoils the whole body. Unknown members are skipped and names are matched exactly, so
    // "KEY" does not replace "key". A missing, null or empty key is no emote and is passed over
    // without a warning.
    const Case cases[] = {
        {R"({"key":"happy","ms":1e39})", "happy", false},
        {R"({"key":"happy","ms":-1e300})", "happy", false},
        {R"({"key":"happy","ms":3.4e38,"unknown":{"a":[1,2,{"b":null}]},"KEY":"sad"})", "happy", false},
        {R"({"key":"happy","ms":null})", "happy", false},
        {R"({"key":"happy","ms":NaN})", "", true},
        {R"({"key":"happy","ms":"1500"})", "", true},
        {R"({"key":5})", "", true},
        {R"({"key":"happy"} trailing)", "", true},
        {R"(["happy"])", "", true},
        {deepBody.c_str(), "", true},
        {R"({"key":"","ms":100})", "", false},
        {R"({"key":null})", "", false},
        {R"({"ms":100})", "", false},
        {"null", "", true},
        {"", "", true},
    };
    for (const Case& hostile : cases) {
        SCOPED_TRACE(hostile.Body);
        // A new avatar for each body, so that a face still held from the case before cannot pass
        // for a result of this one.
        TinyVrmAvatar& alice = Remotes["anon-alice:quest"] = MakeAvatar("alice");
        const int warnings = CountLogged("[EmoteSync]");
        Receive("anon-alice:quest", hostile.Body);
        // Long enough for any ordinary duration to run out, so an emote that still plays is being
        // held.
        Step(100);
        EXPECT_EQ(Playing(alice), hostile.Plays) << "a huge or endless duration holds the emote until it is cleared";
        EXPECT_EQ(CountLogged("[EmoteSync]") > warnings, hostile.Warns);
    }

    Receive("anon-alice:quest", R"({"key":"sad","ms":500})");
    EXPECT_EQ(Playing(Remotes["anon-alice:quest"]), "sad");
}

TEST_F(EmoteSyncTest, ALookupThatThrowsIsLoggedAndTheNextEmoteStillPlays)
{
    auto lookup = Emotes.FindRemoteAvatar;
    Emotes.FindRemoteAvatar = [](std::string_view) -> engine::Object* { throw std::runtime_error("roster broke"); };
    Receive("anon-alice:quest", R"({"key":"sad","ms":500})");
    // The exception is caught inside OnIncoming and reported with the same warning as a bad body,
    // so it never reaches the code that delivers packets.
    EXPECT_TRUE(Logged("[EmoteSync] DC parse failed: roster broke"));

    // The copy taken above restores the working lookup, to show that the failure left nothing
    // behind in the synchroniser.
    Emotes.FindRemoteAvatar = lookup;
    Receive("anon-alice:quest", R"({"key":"sad","ms":500})");
    EXPECT_EQ(Playing(Remotes["anon-alice:quest"]), "sad");
}

TEST_F(EmoteSyncTest, APeerIdTooLongForItsLengthFieldIsNotSent)
{
    // The frame stores the id's length in front of it. A length that had been cut to fit would
    // make receivers read part of the id as the body, so writing the frame fails and nothing is
    // sent.
    Emotes.LocalPeerId = std::string(70000, 'p');
    Emotes.Trigger("happy", 1000);
    EXPECT_TRUE(Room.Sent.empty());
    EXPECT_TRUE(Logged("[EmoteSync] DC send failed: peer id of 70000 bytes does not fit the frame"));
}

} // namespace
