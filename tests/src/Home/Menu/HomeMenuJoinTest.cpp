/*
 * Checks how the home menu turns a room code into a move to the room scene, whether the code is
 * typed, stored, taken from the chip or joined through an environment variable. A successful join
 * writes the code to the preferences and closes the menu at once, and the scene changes with the
 * next step. The request for a join ticket runs on by itself and fills PreWarmedJoin later, so
 * tests wait for it separately. Stored codes outlive ReloadHome, which is how a test puts one in
 * place before Home opens.
 */
#include "Auth/IdentityProvider.h"
#include "Bootstrap/UpdateChecker.h"
#include "Core/Context.h"
#include "Core/Prefs.h"
#include "Device/ScriptedDevice.h"
#include "Networking/JoinHandoff.h"
#include "Networking/PreWarmedJoin.h"
#include "src/Home/Menu/HomeMenuFixture.h"

#include <chrono>
#include <optional>

namespace home_menu_test {
namespace {

using quamel::JoinHandoff;
using quamel::PreWarmedJoin;
using quamel::QuamelApiClient;

constexpr const char* JoinPath = "/api/rooms/join";

class HomeMenuJoinTest : public HomeMenuFixture {
protected:
    // Joins get a ticket unless a test replaces this reply. It is set before the test body boots
    // Home, so it is there even for a join made as Home opens.
    void SetUp() override
    {
        QuamelApiClient::JoinRoomResponse reply;
        reply.signaling_url = "ws://127.0.0.1:1/signal";
        reply.signal_token = "ticket";
        reply.host_online = true;
        Server.Reply(JoinPath, TestHttpReply::Text(200, engine::json::Write(reply)));
    }

    void OpenRoomsPanel()
    {
        OpenMenu();
        Click("RoomsBtn");
    }

    void TypeCode(const std::string& code)
    {
        Control("FriendCodeField").GetComponent<engine::ui::InputField>()->SetText(code);
    }

    // An absent key gives nullopt, which is not the same as a stored empty code. That lets a test
    // tell a join that wrote nothing from one that wrote an empty string.
    std::optional<std::string> StoredCode() const
    {
        if (!engine::Prefs::HasKey(JoinHandoff::CodeKey))
            return std::nullopt;
        return JoinHandoff::Code();
    }

    // The counterpart of StoredCode: nullopt deletes the key, so a case does not inherit the code
    // of the case before it.
    void StoreCode(const std::optional<std::string>& code)
    {
        if (code)
            engine::Prefs::SetString(JoinHandoff::CodeKey, *code);
        else
            engine::Prefs::DeleteKey(JoinHandoff::CodeKey);
    }

    // A requested scene change shows only after a step, so this moves the world on before it reads
    // the name. Check labels of the Home scene first, because after a join they may be gone.
    std::string Scene()
    {
        Step();
        return World().ActiveSceneName();
    }
};

TEST_F(HomeMenuJoinTest, ATypedCodeIsHandedToTheRoomWithItsJoinTicketAskedForAhead)
{
    BootHome();
    OpenRoomsPanel();
    // The blanks around the typed code must not reach the handoff, the log or the request.
    TypeCode("  654321 ");
    Click("JoinFriendBtn");

    EXPECT_EQ(JoinHandoff::Code(), "654321");
    EXPECT_EQ(JoinHandoff::SignalingBase(), Server.Url(""));
    // The key has to exist as well as read as empty: the join writes an empty world id rather than
    // leaving the key out.
    EXPECT_TRUE(engine::Prefs::HasKey(JoinHandoff::WorldIdKey));
    EXPECT_EQ(JoinHandoff::WorldId(), "");
    EXPECT_FALSE(HomeMenu::IsOpen());
    EXPECT_EQ(Scene(), "InRoom");

    // The ticket arrives after Home has gone.
    ASSERT_TRUE(RunUntil([] { return PreWarmedJoin::Current().has_value(); }));
    const PreWarmedJoin::Entry& kept = *PreWarmedJoin::Current();
    EXPECT_EQ(kept.Code, "654321");
    EXPECT_EQ(kept.Response.signal_token, "ticket");
    EXPECT_LT(std::chrono::system_clock::now() - kept.At, std::chrono::seconds(30));
    EXPECT_TRUE(Logged("[HomeMenu] pre-warm: /api/rooms/join cached for code=654321 (host_online=True)"));

    const auto sent = RequestsTo("POST", JoinPath);
    // A single request shows that the join asks for its ticket once.
    ASSERT_EQ(sent.size(), 1U);
    const auto request = *engine::json::Read<QuamelApiClient::JoinRoomRequest>(sent[0].Body);
    EXPECT_EQ(request.room_code, "654321");
    EXPECT_EQ(request.device_kind, "quest");
    EXPECT_EQ(request.device_serial, "anon");
    EXPECT_EQ(request.anon_user_id, "abcd1234");
    EXPECT_EQ(request.display_name, quamel::IdentityProvider::DisplayName());
}

TEST_F(HomeMenuJoinTest, CodesAreJoinedAsTypedOrAsStoredAndEmptyOnesAreRefused)
{
    const char* hint = "Enter a code below.\n(Look at your PC's QUAMEL panel for the code.)";
    // Four typed blanks trim to nothing and are refused, and an empty field does not fall back on
    // the stored 111111. Anything else goes through, even "abc". A stored code is passed on
    // untouched, so " 123456 " keeps its blanks.
    const struct {
        std::optional<std::string> stored;
        /// None: "Open my room".
        std::optional<std::string> typed;
        std::optional<std::string> joined;
        std::string status;
    } cases[] = {
        {std::nullopt, "    ", std::nullopt, "Enter a 6-digit code."},
        {"111111", "", std::nullopt, "Enter a 6-digit code."},
        {std::nullopt, "abc", "abc", "Joining abc…"},
        {std::nullopt, std::nullopt, std::nullopt, hint},
        {" 123456 ", std::nullopt, " 123456 ", "Joining  123456 …"},
    };
    BootHome();
    for (const auto& test : cases) {
        const std::string name = test.typed ? "typed '" + *test.typed + "'" : "my room";
        // The code is stored before the reload so that Home opens with it. The reload also brings
        // Home back after a case that ended in the room.
        StoreCode(test.stored);
        ReloadHome();
        OpenRoomsPanel();
        if (test.typed) {
            TypeCode(*test.typed);
            Click("JoinFriendBtn");
        } else {
            Click("OpenMyRoomBtn");
        }
        if (!test.joined)
            EXPECT_EQ(LabelOf("RoomsStatus").Text, test.status) << name;
        // A refused join leaves the stored code as it was, present or absent.
        EXPECT_EQ(StoredCode(), test.joined ? test.joined : test.stored) << name;
        EXPECT_EQ(Scene(), test.joined ? "InRoom" : "Home") << name;
    }
}

TEST_F(HomeMenuJoinTest, TheChipOffersTheLastCodeTrimmedAndOnlyFillsTheField)
{
    BootHome();
    OpenRoomsPanel();
    // Without a stored code the chip is hidden.
    EXPECT_FALSE(Control("LastCodeChip").ActiveSelf());

    StoreCode(" 123456 ");
    ReloadHome();
    OpenRoomsPanel();
    ASSERT_TRUE(Control("LastCodeChip").ActiveSelf());
    EXPECT_EQ(quamel::UIBuild::FirstLabel(Control("LastCodeChip"))->Text, "Last used: 123456  ›");
    // Tapping the chip copies the trimmed code into the field and stays in Home; it takes the join
    // button to go to the room. The code joined is then "123456", without the blanks that "Open my
    // room" would have kept.
    Click("LastCodeChip");
    EXPECT_EQ(Control("FriendCodeField").GetComponent<engine::ui::InputField>()->Text(), "123456");
    EXPECT_EQ(Scene(), "Home");

    Click("JoinFriendBtn");
    EXPECT_EQ(JoinHandoff::Code(), "123456");
}

TEST_F(HomeMenuJoinTest, ABackendCodeIsShownAsWrittenNotAsMarkup)
{
    BootHome();
    StoreCode("<color=red>9</color>");
    ReloadHome();
    OpenRoomsPanel();
    const engine::ui::Label& chip = *quamel::UIBuild::FirstLabel(Control("LastCodeChip"));
    // With rich text off the tags are drawn as plain characters. The status and name labels are
    // held to the same rule because they also show text that was not written by the menu.
    EXPECT_FALSE(chip.RichText);
    EXPECT_EQ(chip.Text, "Last used: <color=red>9</color>  ›");
    EXPECT_FALSE(LabelOf("RoomsStatus").RichText);
    EXPECT_FALSE(LabelOf("NameLabel").RichText);
}

TEST_F(HomeMenuJoinTest, AForcedUpdateRefusesTheJoinAndWritesNothing)
{
    Server.Reply("/download/quamel-version.json",
                 TestHttpReply::Text(200, R"({"version_code":42,"version_name":"1.2.42","apk_url":")"
                                              + Server.Url("/download/quamel-42.apk") + R"(","sha256":")"
                                              + std::string(64, '0') + R"(","min_required_code":42})"));
    // The device reports version 41, one below the min_required_code of 42 in the reply, which
    // makes the update a forced one.
    BootHome({}, [] { engine::ScriptedDevice::Play().Scripted.VersionCode = 41; });
    // The flag depends on a fetched reply, so the test waits for it before trying to join.
    ASSERT_TRUE(RunUntil([] { return quamel::UpdateChecker::Instance()->ForceUpdateRequired(); }));

    OpenRoomsPanel();
    TypeCode("654321");
    Click("JoinFriendBtn");
    EXPECT_EQ(LabelOf("RoomsStatus").Text, "Update required — install the update from the banner.");
    // A refusal must come before any side effect: no code, no signaling address, no scene change
    // and no ticket request.
    EXPECT_EQ(StoredCode(), std::nullopt);
    EXPECT_FALSE(engine::Prefs::HasKey(JoinHandoff::SignalingKey));
    EXPECT_EQ(Scene(), "Home");
    EXPECT_TRUE(HomeMenu::IsOpen());
    EXPECT_TRUE(RequestsTo("POST", JoinPath).empty());
}

TEST_F(HomeMenuJoinTest, AutoInRoomJoinsTheStoredCodeAsHomeOpens)
{
    // An empty value and "0" leave the automatic join off, and any other value turns it on, as
    // "yes" shows. With "yes" and no stored code the join is tried but ends in Home.
    const struct {
        std::string value;
        std::optional<std::string> stored;
        std::string scene;
    } cases[] = {
        {"0", "777777", "Home"},
        {"", "777777", "Home"},
        {"1", "777777", "InRoom"},
        {"yes", std::nullopt, "Home"},
    };
    BootHome();
    for (const auto& test : cases) {
        // The variable is read as Home opens, so it has to be set before the reload.
        engine::Env::Set("QUAMEL_AUTO_INROOM", test.value);
        StoreCode(test.stored);
        // Log lines pile up over the cases, so the count taken beforehand is compared with the
        // count afterwards.
        const int announced = CountLogged("[HomeMenu] QUAMEL_AUTO_INROOM set; auto-triggering OpenMyRoomAsync.");
        ReloadHome();
        const bool triggered = test.value != "" && test.value != "0";
        EXPECT_EQ(CountLogged("[HomeMenu] QUAMEL_AUTO_INROOM set; auto-triggering OpenMyRoomAsync."),
                  announced + (triggered ? 1 : 0))
            << test.value;
        // An automatic join without a code ends like a tap on "Open my room": the hint appears and
        // the scene stays.
        if (test.scene == "Home" && triggered)
            EXPECT_EQ(LabelOf("RoomsStatus").Text,
                      "Enter a code below.\n(Look at your PC's QUAMEL panel for the code.)");
        EXPECT_EQ(Scene(), test.scene) << test.value;
    }
}

TEST_F(HomeMenuJoinTest, AJoinWhoseTicketFailsStillGoesToTheRoom)
{
    // Replaces the ticket that SetUp had promised.
    Server.Reply(JoinPath, TestHttpReply::Text(503, "busy"));
    BootHome();
    OpenRoomsPanel();
    TypeCode("654321");
    Click("JoinFriendBtn");
    EXPECT_EQ(Scene(), "InRoom");
    // Waiting for the log line shows that the request has ended, so the empty entry checked next
    // is not merely one that has yet to arrive.
    ASSERT_TRUE(RunUntil([&] { return Logged("[HomeMenu] pre-warm failed (ignored, RoomSession will retry): "); }));
    EXPECT_FALSE(PreWarmedJoin::Current().has_value());
}

} // namespace
} // namespace home_menu_test
