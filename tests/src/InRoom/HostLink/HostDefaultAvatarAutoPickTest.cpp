#include "InRoom/HostLink/HostDefaultAvatarAutoPick.h"

#include "../Session/SessionFixture.h"
#include "Avatar/AvatarLibrary.h"
#include "Core/Json.h"
#include "Home/LocalAvatarMirror.h"
#include "InRoom/AvatarPool/AvatarPoolSync.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Render/Camera.h"
#include "support/GlbBytes.h"

#include <memory>
#include <string>
#include <vector>

using namespace quamel;

namespace {

constexpr const char* LocalUser = "u123";

class HostDefaultAvatarAutoPickTest : public testing_support::EngineFixture {
protected:
    engine::Object* Session = nullptr;
    session_testing::FakeRoom* Room = nullptr;
    std::unique_ptr<QuamelChannel> Channel;
    RoomStateSync* States = nullptr;
    AvatarPoolSync* Pool = nullptr;
    HostDefaultAvatarAutoPick* AutoPick = nullptr;

    void SetUp() override
    {
        Environment = {{"QUAMEL_USER_ID", LocalUser}};
        Restart();
        Session = &World().Create("Session");
        Room = &Session->AddComponent<session_testing::FakeRoom>();
        Channel = std::make_unique<QuamelChannel>(Room);
        // As the room session does it: the component is enabled before it is given what it listens to.
        AutoPick = &Session->AddComponent<HostDefaultAvatarAutoPick>();
        States = &Session->AddComponent<RoomStateSync>();
        Pool = &Session->AddComponent<AvatarPoolSync>();
        Pool->Channel = Channel.get();
        AutoPick->SetRoomState(States);
        AutoPick->SetPool(Pool);
    }

    void State(const std::string& defaultAvatar, std::vector<PeerAvatar> avatars = {})
    {
        RoomState state;
        state.host_default_avatar = defaultAvatar;
        state.peer_avatars = std::move(avatars);
        States->OnStateChanged.Raise(state);
    }

    /// The host's answer to a fetch: the whole file in one chunk.
    void Deliver(const std::string& name, const engine::Bytes& file)
    {
        const AvatarPoolSync::ChunkHeader header{
            .file_name = name, .seq = 0, .total = 1, .size = static_cast<std::int64_t>(file.size()), .eof = true};
        Pool->OnIncoming(ChunkFrame::Write(AvatarPoolSync::KindAvatarChunk, engine::json::Write(header), file));
    }

    std::vector<std::string> Requested() const
    {
        std::vector<std::string> names;
        for (const engine::Bytes& packet : Room->Sent) {
            const auto payload = PacketFrame::ReadPayload(packet, AvatarPoolSync::KindAvatarFetch);
            if (payload)
                names.push_back(
                    engine::json::Read<AvatarPoolSync::FetchReq>(engine::AsText(*payload)).value().file_name);
        }
        return names;
    }

    LocalAvatarMirror& AddMirror()
    {
        engine::Object& head = World().Create("CenterEyeAnchor");
        head.Tag = engine::Camera::MainTag;
        head.AddComponent<engine::Camera>();
        return World().Create(LocalAvatarMirror::HolderName).AddComponent<LocalAvatarMirror>();
    }
};

TEST(HostDefaultAvatarPeerIdTest, APeerIdNamesTheLocalUserWhateverItsPrefixAndDeviceParts)
{
    struct MatchCase {
        const char* PeerId;
        const char* LocalUid;
        bool Matches;
    };
    const MatchCase cases[] = {
        {"anon-u123:quest:1", "u123", true}, {"anon-u123:quest:1", "anon-u123", true},
        {"u123:pc", "anon-u123", true},      {"u123", "u123", true},
        {"u1234:quest", "u123", false},      {"anon-u12:quest", "u123", false},
        {"U123:quest", "u123", false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.PeerId);
        EXPECT_EQ(HostDefaultAvatarAutoPick::PeerIdMatchesLocal(c.PeerId, c.LocalUid), c.Matches);
    }
}

TEST_F(HostDefaultAvatarAutoPickTest, TheFirstStateNamingADefaultRequestsItOnce)
{
    State("");
    EXPECT_TRUE(Room->Sent.empty()) << "a state without a default decides nothing";
    State("default.vrm", {{"anon-other:quest", "x.vrm", ""}, {"anon-u123:quest", "", ""}});
    Step(3.0);
    State("default.vrm");
    State("other.vrm");
    EXPECT_EQ(Requested(), (std::vector<std::string>{"default.vrm"}));
    EXPECT_TRUE(Logged("[HostDefaultAvatarAutoPick] requesting host's default avatar: default.vrm"));
}

TEST_F(HostDefaultAvatarAutoPickTest, AUserWhoseAvatarTheStateListsIsNeverDressed)
{
    State("default.vrm", {{"anon-u123:quest:7", "mine.vrm", ""}});
    State("default.vrm");
    EXPECT_TRUE(Room->Sent.empty());
}

TEST_F(HostDefaultAvatarAutoPickTest, TheDefaultIsWornWhenItArrivesAndOtherArrivalsAreIgnored)
{
    AddMirror();
    Step(); // it has put on its own avatar
    State("default.vrm");
    const engine::Bytes other = testing_support::MakeGlb(R"({"asset":{"version":"2.0"},"extras":"other"})");
    Deliver("other.vrm", other);
    EXPECT_FALSE(Logged("[HostDefaultAvatarAutoPick] applied"));

    const engine::Bytes file = testing_support::MakeGlb(R"({"asset":{"version":"2.0"},"extras":"default"})");
    Deliver("default.vrm", file);
    const auto entry = AvatarLibrary::FindByFileName("default.vrm");
    ASSERT_TRUE(entry);
    EXPECT_EQ(AvatarLibrary::ActiveHash(), entry->hash);
    EXPECT_TRUE(Logged("[HostDefaultAvatarAutoPick] applied host default avatar: default.vrm"));
    EXPECT_TRUE(RunUntil([] {
        const auto& root = LocalAvatarMirror::Instance()->AvatarRoot;
        return root && root->Name == LocalAvatarMirror::LibraryAvatarName;
    }));

    Pool->RequestAvatar("default.vrm");
    Deliver("default.vrm", file);
    EXPECT_EQ(CountLogged("[HostDefaultAvatarAutoPick] applied"), 1) << "the decision is taken once a visit";
}

TEST_F(HostDefaultAvatarAutoPickTest, ADefaultTheLibraryHeldUnderAnotherNameIsWornAllTheSame)
{
    // The bundled avatar is seeded under its own name; the host lists the same bytes under their hash.
    const engine::Bytes file = testing_support::MakeGlb(R"({"asset":{"version":"2.0"},"extras":"bundled"})");
    const std::string hash = AvatarLibrary::Add(file, "ReziZizor.vrm", "bundled", "", "", std::nullopt, "").hash;
    AddMirror();
    Step();
    State(hash + ".vrm");
    Deliver(hash + ".vrm", file);
    EXPECT_EQ(AvatarLibrary::ActiveHash(), hash);
    EXPECT_TRUE(Logged("[HostDefaultAvatarAutoPick] applied host default avatar: " + hash + ".vrm"));
    EXPECT_FALSE(Logged("no library entry"));
}

TEST_F(HostDefaultAvatarAutoPickTest, WithoutALocalAvatarNothingIsSwapped)
{
    State("default.vrm");
    Deliver("default.vrm", testing_support::MakeGlb(R"({"asset":{"version":"2.0"}})"));
    EXPECT_TRUE(Logged("[HostDefaultAvatarAutoPick] no LocalAvatarMirror in scene; can't swap."));
}

TEST_F(HostDefaultAvatarAutoPickTest, ADisabledComponentListensToNothing)
{
    AutoPick->SetEnabled(false);
    State("default.vrm");
    EXPECT_TRUE(Room->Sent.empty());
    AutoPick->SetEnabled(true);
    AutoPick->SetRoomState(States);
    State("default.vrm");
    EXPECT_EQ(Requested(), (std::vector<std::string>{"default.vrm"})) << "subscribed once, however often given";
}

} // namespace
