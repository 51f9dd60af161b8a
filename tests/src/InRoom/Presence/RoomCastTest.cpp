/*
 * Tests who stands in the room, where, in which avatar and under which name. Room states published
 * through the fixture say who is present and what they wear; poses can bring a peer in as well,
 * while identity packets only name one. Each remote peer gets a robot at once, and a VRM takes its
 * place when it has loaded from the library or arrived from the host's pool. The tests check that
 * a late load never beats a newer choice, and that seat, name badge and voice carry over to the
 * new avatar.
 */
#include "InRoom/Presence/RoomCast.h"

#include "../Session/SessionFixture.h"
#include "../Voice/VoiceFixture.h"
#include "Audio/AudioSource.h"
#include "Auth/IdentityProvider.h"
#include "Avatar/AvatarLibrary.h"
#include "Avatar/LipSync/Vrm10LipSyncBridge.h"
#include "Avatar/RobotAvatar.h"
#include "Core/Files.h"
#include "InRoom/AvatarPool/AvatarPoolSync.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "InRoom/Voice/SpeakingIndicator.h"
#include "Scene/Object.h"
#include "Vrm/VrmInstance.h"

#include <fmt/format.h>
#include <glm/gtc/constants.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace quamel;
using session_testing::Packet;

namespace {

// One entry of a published room state. Url is a pool key, a bare hash, a file reference or any
// other word; an empty Name makes the cast derive one from Id.
struct Participant {
    std::string Id;
    std::string Url;
    std::string Name;
};

class RoomCastTest : public session_testing::SessionFixture {
protected:
    RoomStateSync& State = Session.AddComponent<RoomStateSync>();
    RoomCast& Cast = World().Create("RoomCast").AddComponent<RoomCast>();

    // From here on a packet given to State is enough to update the cast.
    void SetUp() override { Cast.SetRoomState(&State); }

    // Sends the complete list, so whoever is left out of it has left the room. An empty vector
    // still sends an empty list and removes everyone, unlike a state without the field. The values
    // go into the JSON unescaped, so they must hold no quotes or backslashes.
    void Publish(const std::vector<Participant>& participants)
    {
        std::string list;
        for (const Participant& p : participants)
            list += fmt::format(R"({}{{"peer_id":"{}","url":"{}","display_name":"{}"}})", list.empty() ? "" : ",", p.Id,
                                p.Url, p.Name);
        State.OnIncoming(Packet(RoomStateSync::KindRoomState, R"({"peer_avatars":[)" + list + "]}"));
    }

    // Tells the two kinds of avatar apart by object name: "Remote-" and the id for the robot,
    // "Remote-VRM-" and the id for a loaded VRM. It is false when the peer has no avatar.
    bool Wears(const std::string& peerId, std::string_view name)
    {
        const engine::Object* avatar = Cast.GetRemoteAvatar(peerId);
        return avatar && avatar->Name == name;
    }

    // Puts a real VRM into the library and returns its hash, which works as the peer's url with or
    // without ".vrm".
    std::string LibraryAvatar()
    {
        const std::string bytes = engine::Files::ReadBytes(QUAMEL_AVATARS_DIR "/ReziZizor.vrm").value();
        return AvatarLibrary::Add(engine::AsBytes(bytes), "Mine.vrm", "bundled", "", "", std::nullopt, "").hash;
    }

    // The id under which the local user appears in room states; the cast must not give it an
    // avatar.
    static std::string LocalPeer() { return "anon-" + IdentityProvider::UserID() + ":quest"; }
};

TEST_F(RoomCastTest, EveryoneListedStandsOnTheCircleFacingTheMiddleUntilTheyLeave)
{
    // Of the seven entries only the first three get an avatar. The local user, the host's PC, the
    // placeholder and the empty id are passed over and take no seat.
    Publish({{"anon-a:quest", "robot-a", "Ann"},
             {"anon-b:quest", "robot-b", ""},
             {"anon-c:quest", "robot-c", ""},
             {LocalPeer(), "x", "Me"},
             {"anon-h:pc", "", ""},
             {"placeholder", "", ""},
             {"", "", ""}});

    EXPECT_EQ(Cast.RemotePeerIds(), (std::vector<std::string>{"anon-a:quest", "anon-b:quest", "anon-c:quest"}));
    // Seats are 65 degrees apart on a circle of radius 2, beginning at -90, so the first peer
    // stands at (0, 0, -2).
    const float degrees[] = {-90, -25, 40};
    const char* ids[] = {"anon-a:quest", "anon-b:quest", "anon-c:quest"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(ids[i]);
        const engine::Object* avatar = Cast.GetRemoteAvatar(ids[i]);
        ASSERT_TRUE(avatar);
        const float theta = glm::radians(degrees[i]);
        EXPECT_NEAR(glm::distance(avatar->Transform.Position(), glm::vec3(2 * std::cos(theta), 0, 2 * std::sin(theta))),
                    0, 1e-4F);
        const glm::vec3 facing = avatar->Transform.Forward();
        // The avatars stand at height 0, so the negated position points straight at the middle,
        // and a dot product of 1 means facing it.
        EXPECT_NEAR(glm::dot(facing, -glm::normalize(avatar->Transform.Position())), 1, 1e-4F);
        EXPECT_EQ(avatar->Layer(), RoomCast::AfterPostFXLayer);
    }
    EXPECT_EQ(Cast.NameFor("anon-a:quest"), "Ann");
    // Without a display name the cast falls back to "Player-" and the start of the id's user part.
    EXPECT_EQ(Cast.NameFor("anon-b:quest"), "Player-b");

    // A state that carries no list at all says nothing about who is here.
    State.OnIncoming(Packet(RoomStateSync::KindRoomState, R"({"world_id":"w"})"));
    EXPECT_EQ(Cast.RemotePeerIds().size(), 3U);

    Publish({{"anon-b:quest", "robot-b", ""}});
    // Destroyed objects are gone only after a step. The loader has to go along with the avatar, or
    // a load still running could bring back a peer who has left.
    Step();
    EXPECT_EQ(Cast.RemotePeerIds(), (std::vector<std::string>{"anon-b:quest"}));
    EXPECT_FALSE(World().FindObject("AvatarLoader-anon-a:quest"));
    EXPECT_FALSE(World().FindObject("Remote-anon-a:quest"));
    EXPECT_TRUE(Logged("[RoomCast] peer 'anon-a:quest' gone from room.state"));
    EXPECT_EQ(Cast.NameFor("anon-a:quest"), "Ann") << "the name stays for whoever still needs it";
}

TEST_F(RoomCastTest, PosesPoseTheirPeerAndNobodyElse)
{
    const engine::Pose head{{1, 1.6F, 1}, glm::quat(1, 0, 0, 0)};
    const engine::Pose hand{{1.2F, 1.1F, 1.2F}, glm::quat(1, 0, 0, 0)};
    // The host's PC, the local user and an empty id must not get an avatar through poses either.
    Cast.ApplyRemoteTransforms("anon-h:pc", head, hand, hand);
    Cast.ApplyRemoteTransforms(LocalPeer(), head, hand, hand);
    Cast.ApplyRemoteTransforms("", head, hand, hand);
    EXPECT_TRUE(Cast.RemotePeerIds().empty());

    // No room state has listed this peer: its first pose alone brings it in, with a robot. The
    // hand and body calls that follow must find the same peer and not add another.
    Cast.ApplyRemoteTransforms("anon-p:quest", head, hand, hand);
    Cast.ApplyRemoteHandStates("anon-p:quest", {1, 1, true}, {});
    Cast.ApplyRemoteBody("anon-p:quest", 0, 0);
    ASSERT_EQ(Cast.RemotePeerIds(), (std::vector<std::string>{"anon-p:quest"}));
    engine::Object* avatar = Cast.GetRemoteAvatar("anon-p:quest");
    ASSERT_TRUE(avatar);
    ASSERT_TRUE(avatar->GetComponent<RobotAvatar>());

    // The robot eases towards the pose rather than jumping; a second later its head is there.
    Step(1.0 / 72, 72);
    // Multiplying by (1, 0, 1) leaves the height out, because the pose is that of a head while the
    // avatar is placed by its root.
    EXPECT_LT(glm::distance(avatar->Transform.Position() * glm::vec3(1, 0, 1), glm::vec3(1, 0, 1)), 0.3F);
}

TEST_F(RoomCastTest, OfOverlappingLoadsTheOneAskedForLastIsWorn)
{
    const std::string hash = LibraryAvatar();
    // The VRM takes frames to load; the robot that a refused file:// gives arrives at once, after being asked for.
    Publish({{"anon-p:quest", hash + ".vrm", ""}});
    Publish({{"anon-p:quest", "file:///etc/hostname", ""}});
    // The overtaken load is not cancelled: it runs to its end and its result is then dropped, so
    // the test has to wait for it before it can tell who won.
    ASSERT_TRUE(RunUntil([&] { return Logged("[AvatarLoader] VRM loaded"); }, 120));
    Step();
    EXPECT_TRUE(Logged("dropped an avatar that a later one overtook"));
    EXPECT_TRUE(Wears("anon-p:quest", "Remote-anon-p:quest"));
    EXPECT_FALSE(Cast.GetRemoteAvatar("anon-p:quest")->GetComponentInChildren<engine::vrm::VrmInstance>(true));
    EXPECT_EQ(Cast.RemotePeerIds().size(), 1U);

    // The other way round the VRM comes last, and stays where the robot stood.
    Publish({{"anon-q:quest", "file:///etc/hostname", ""}});
    // Taken from the robot, to compare with the place of the VRM that replaces it.
    const glm::vec3 seat = Cast.GetRemoteAvatar("anon-q:quest")->Transform.Position();
    Publish({{"anon-q:quest", hash, ""}});
    ASSERT_TRUE(RunUntil([&] { return Wears("anon-q:quest", "Remote-VRM-anon-q:quest"); }, 120));
    EXPECT_NEAR(glm::distance(Cast.GetRemoteAvatar("anon-q:quest")->Transform.Position(), seat), 0, 1e-4F);
    EXPECT_FALSE(Cast.GetRemoteAvatar("anon-p:quest")) << "anon-p left the list";
}

TEST_F(RoomCastTest, FileReferencesAreFollowedOnlyInsideTheAssetsAndTheLibrary)
{
    const std::string hash = LibraryAvatar();
    const std::string library = AvatarLibrary::PathFor(hash)->string();
    const std::string outside = (DataDir / "elsewhere.vrm").string();
    // A real copy of a valid avatar, so a refusal can only come from where the file lies and not
    // from a missing or broken one.
    std::filesystem::copy_file(library, outside);

    struct Case {
        std::string Url;
        bool Followed;
    };
    // Each refused row breaks one rule. A path may not climb out of the library, whether its dots
    // are plain or written as %2e; %00 would put a zero byte into the path, where C functions stop
    // reading; %zz is no valid escape; the host may only be empty or localhost; and the path must
    // be absolute.
    const Case cases[] = {
        {"file://" + library, true},
        {"file://localhost" + library, true},
        {"file://" + outside, false},
        {"file://" + AvatarLibrary::RootFolder().string() + "/files/../../elsewhere.vrm", false},
        {"file://" + AvatarLibrary::RootFolder().string() + "/files/%2e%2e/%2e%2e/elsewhere.vrm", false},
        {"file://" + library + "%00.png", false},
        {"file://other-host" + library, false},
        {"file://" + library + "%zz", false},
        {"file:relative.vrm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(RoomCast::AllowedLocalFile(c.Url).has_value(), c.Followed);
    }
    // A refused reference does not cost the peer its place: it is logged and the robot stays on.
    Publish({{"anon-p:quest", "file://" + outside, ""}});
    EXPECT_TRUE(Logged("[RoomCast] peer anon-p:quest names a local file outside"));
    EXPECT_TRUE(Wears("anon-p:quest", "Remote-anon-p:quest"));
}

TEST_F(RoomCastTest, ReferencesAndIdsReadAsTheRoomMeansThem)
{
    const std::string hash(64, 'a');
    const std::string upper(64, 'F');
    // A hash is 64 hex digits in either case, returned as written, and the ".vrm" may be missing
    // or in capitals.
    EXPECT_EQ(RoomCast::HashFromKey(hash + ".vrm"), hash);
    EXPECT_EQ(RoomCast::HashFromKey(upper + ".VRM"), upper);
    EXPECT_EQ(RoomCast::HashFromKey(hash), hash);
    // 63 times a and one g have the right length, but g is not a hex digit.
    EXPECT_FALSE(RoomCast::HashFromKey(hash.substr(1) + "g.vrm"));
    EXPECT_FALSE(RoomCast::HashFromKey("ReziZizor.vrm"));
    // Only a bare hash gets ".vrm" appended; a key that already is a file name stays as it is.
    EXPECT_EQ(RoomCast::FetchKeyFor(hash), hash + ".vrm");
    EXPECT_EQ(RoomCast::FetchKeyFor("ReziZizor.vrm"), "ReziZizor.vrm");
    EXPECT_TRUE(RoomCast::LooksLikeUrl("https://x/a.vrm"));
    EXPECT_FALSE(RoomCast::LooksLikeUrl("ftp://x/a.vrm"));

    struct Case {
        const char* Id;
        const char* Short;
        const char* User;
    };
    // The user part lies between "anon-" and the first colon, and the short name keeps four
    // characters of it. Those are characters and not bytes: each of the four umlauts and sharp s
    // takes two bytes in UTF-8, so a cut after four bytes would leave only two of them. An id that
    // starts with a colon has no user part, and its short name is cut from the id itself.
    const Case cases[] = {
        {"", "Player", ""},
        {"anon-abc:quest", "Player-abc", "abc"},
        {"anon-abcdef12:quest:2", "Player-abcd", "abcdef12"},
        {":quest", "Player-:que", ""},
        {"anon-äöüßx:quest", "Player-äöüß", "äöüßx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(RoomCast::ShortName(c.Id), c.Short);
        EXPECT_EQ(RoomCast::NormalizePeerToUserId(c.Id), c.User);
    }
}

TEST_F(RoomCastTest, IdentityPacketsNameAPeerAndBrokenOnesChangeNothing)
{
    const engine::Bytes good =
        Packet(DataChannelDispatcher::KindPeerIdentity, R"({"peer_id":"anon-p:quest","display_name":"Pia"})");
    // Stops one byte short of the full packet, since that one would set the name. The full packet
    // follows after the checks.
    for (std::size_t size = 0; size < good.size(); ++size)
        Cast.OnPeerIdentityFrame(engine::ByteView(good.data(), size));
    Cast.OnPeerIdentityFrame(Packet(DataChannelDispatcher::KindPeerIdentity, R"({"peer_id":"anon-p:quest"})"));
    Cast.OnPeerIdentityFrame(Packet(DataChannelDispatcher::KindPeerIdentity, "{"));
    EXPECT_EQ(Cast.NameFor("anon-p:quest"), "Player-p");
    // Only the lone brace counts as a parse failure; cut-off packets and the one without a display
    // name are passed over without this message.
    EXPECT_EQ(CountLogged("[RoomCast] peer-identity parse: "), 1);

    Cast.OnPeerIdentityFrame(good);
    EXPECT_EQ(Cast.NameFor("anon-p:quest"), "Pia");
    EXPECT_TRUE(Cast.RemotePeerIds().empty()) << "a name alone brings nobody in";
}

TEST_F(RoomCastTest, TheHostsDesktopVolumeIsClampedAndKept)
{
    struct Case {
        float Set, Kept;
    };
    // The volume is kept within 0 to 3, so values above 1 amplify: 2.5 stays, -1 becomes 0 and 7
    // becomes 3.
    for (const Case c : {Case{2.5F, 2.5F}, Case{0.4F, 0.4F}, Case{-1, 0}, Case{7, 3}}) {
        Cast.SetHostStreamVolume(c.Set);
        EXPECT_FLOAT_EQ(Cast.GetHostStreamVolume(), c.Kept);
    }
    EXPECT_EQ(Cast.DebugSpawnFakePeer(), RoomCast::FakePeerId);
    // A second call returns the same id and adds no second peer, as the list below shows.
    EXPECT_EQ(Cast.DebugSpawnFakePeer(), RoomCast::FakePeerId);
    EXPECT_EQ(Cast.RemotePeerIds(), (std::vector<std::string>{RoomCast::FakePeerId}));
}

} // namespace

TEST_F(RoomCastTest, AnAvatarOnlyTheHostsPoolHasIsWornWhenItArrivesWhereTheRobotStood)
{
    auto& pool = Session.AddComponent<AvatarPoolSync>();
    const std::string bytes = engine::Files::ReadBytes(QUAMEL_AVATARS_DIR "/ReziZizor.vrm").value();
    // Shaped like a hash but absent from the library, so the avatar can only come from the pool.
    const std::string key = std::string(64, 'a') + ".vrm";
    Publish({{"anon-p:quest", key, ""}, {"anon-q:quest", key, ""}});
    ASSERT_TRUE(Wears("anon-p:quest", "Remote-anon-p:quest")) << "the robot meanwhile";
    // Each peer makes its own request, even though both wear the same key.
    EXPECT_EQ(CountLogged("requested from host pool"), 2);
    const glm::vec3 seat = Cast.GetRemoteAvatar("anon-p:quest")->Transform.Position();

    // Whoever left meanwhile waits no longer, and a file nobody waits for changes nothing.
    Publish({{"anon-p:quest", key, ""}});
    pool.OnAvatarReceived.Raise("other.vrm", QUAMEL_AVATARS_DIR "/ReziZizor.vrm", engine::AsBytes(bytes));
    // The received name is what matches a file to those who wait for it, so it must equal the key
    // from the room state exactly.
    pool.OnAvatarReceived.Raise(key, QUAMEL_AVATARS_DIR "/ReziZizor.vrm", engine::AsBytes(bytes));
    ASSERT_TRUE(RunUntil([&] { return Wears("anon-p:quest", "Remote-VRM-anon-p:quest"); }, 120));
    EXPECT_NEAR(glm::distance(Cast.GetRemoteAvatar("anon-p:quest")->Transform.Position(), seat), 0, 1e-4F);
    // Two peers asked and two files came, yet only one avatar is applied: the other peer has left,
    // and nobody waits for the other file.
    EXPECT_EQ(CountLogged("[RoomCast:avatar] APPLY pool  peer="), 1);
    EXPECT_FALSE(Cast.GetRemoteAvatar("anon-q:quest"));
}

TEST_F(RoomCastTest, AVoiceFollowsItsPeerOntoTheLoadedAvatarMovesItsLipsAndLeavesWithIt)
{
    auto& voice = World().Create("Voice").AddComponent<SpatialVoice>();
    Cast.SpatialVoice = &voice;
    const std::string hash = LibraryAvatar();
    Publish({{"anon-p:quest", "file:///etc/hostname", "Ann"}});
    engine::Object* robot = Cast.GetRemoteAvatar("anon-p:quest");
    ASSERT_TRUE(robot);
    const auto* badge = robot->GetComponent<SpeakingIndicator>();
    ASSERT_TRUE(badge) << "the robot wears the name badge";
    EXPECT_EQ(badge->Name(), "Ann");

    voice_testing::FedTrack track("slot-0");
    // The voice is registered at the robot. When the VRM replaces the robot the cast has to move
    // the voice over, or it would stay tied to an object that goes away.
    voice.RegisterRemote("anon-p:quest", track.Track, &robot->Transform);
    // The name changes together with the avatar, so the new badge must take it from this state and
    // not from the robot's badge.
    Publish({{"anon-p:quest", hash + ".vrm", "Ann B."}});
    ASSERT_TRUE(RunUntil([&] { return Wears("anon-p:quest", "Remote-VRM-anon-p:quest"); }, 120));
    engine::Object* avatar = Cast.GetRemoteAvatar("anon-p:quest");
    engine::AudioSource* source = voice.GetSource("anon-p:quest");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Transform().Parent(), &avatar->Transform) << "the voice moved onto the loaded avatar";
    ASSERT_TRUE(avatar->GetComponent<SpeakingIndicator>());
    EXPECT_EQ(avatar->GetComponent<SpeakingIndicator>()->Name(), "Ann B.");
    // The lip sync sits beside the audio source, not on the avatar, so it has to be pointed at the
    // VRM whose mouth it moves.
    const auto* lips = source->Object().GetComponent<Vrm10LipSyncBridge>();
    ASSERT_TRUE(lips);
    EXPECT_EQ(lips->Vrm.Get(), avatar->GetComponent<engine::vrm::VrmInstance>());

    // An empty list removes everyone, and the cast must then release the voice as well as the
    // avatar.
    Publish({});
    Step();
    EXPECT_FALSE(voice.GetSource("anon-p:quest")) << "whoever leaves takes the voice along";
}
