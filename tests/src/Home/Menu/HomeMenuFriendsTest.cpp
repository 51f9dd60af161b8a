/*
 * Drives the friends panel of the home menu against a scripted HTTP server and checks the rows,
 * the status line and the requests that come of it. A test sets the server's replies, boots Home,
 * opens the panel and then runs the world until the expected rows or text appear, because a fetch
 * ends some time after the tap that started it. Replies can be swapped in the middle of a test,
 * and the next fetch then shows the new lists. Rows are looked up again through FriendRows() after
 * a tap or a fetch rather than kept.
 */
#include "Networking/JoinHandoff.h"
#include "src/Home/Menu/HomeMenuFixture.h"

#include <fmt/format.h>

namespace home_menu_test {
namespace {

using quamel::SocialClient;

constexpr glm::vec4 Online{0.45F, 0.95F, 0.6F, 1};
constexpr glm::vec4 Offline{0.55F, 0.58F, 0.66F, 1};

// Requests(2) gives the ids r0 and r1 with the names Asker 0 and Asker 1. The closing false marks
// a request that came in; the first test adds one with true for a request the user sent. Another
// prefix changes the ids but not the names.
std::vector<SocialClient::PendingReq> Requests(int count, const std::string& prefix = "r")
{
    std::vector<SocialClient::PendingReq> requests;
    for (int i = 0; i < count; ++i)
        requests.push_back({prefix + std::to_string(i), "Asker " + std::to_string(i), "", false});
    return requests;
}

// The friends made here are offline and in no room, so tests about presence write their own lists.
std::vector<SocialClient::Friend> Friends(int count)
{
    std::vector<SocialClient::Friend> friends;
    for (int i = 0; i < count; ++i)
        friends.push_back({"f" + std::to_string(i), "Friend " + std::to_string(i), false, "", ""});
    return friends;
}

class HomeMenuFriendsTest : public HomeMenuFixture {
protected:
    void OpenFriendsPanel()
    {
        OpenMenu();
        Click("FriendsBtn");
    }

    std::string Status() { return LabelOf("FriendsStatus").Text; }

    // The label is part of the object's name, so a button that changes from "✕" to "Sure?" is
    // found only under its new label. A null result means that the row does not offer that button
    // at present.
    engine::Object* Button(engine::Object& row, const std::string& label)
    {
        return quamel::UIBuild::Find(row, "Btn_" + label);
    }
};

TEST_F(HomeMenuFriendsTest, RequestsTakeTheFirstOfFiveRowsAndTheRestAreCounted)
{
    // Five rows are shared out, requests first. With 7 requests and 3 friends, 5 requests show and
    // 2 + 3 = 5 are left to count; with 2 and 6, the requests leave 3 rows for friends and 3
    // friends are counted.
    const struct {
        int requests;
        int friends;
        std::size_t requestRows;
        std::size_t friendRows;
        std::string status;
    } cases[] = {
        {7, 3, 5, 0, "+5 more — see the People tab in your room."},
        {2, 6, 2, 3, "+3 more — see the People tab in your room."},
        {2, 3, 2, 3, ""},
        {0, 0, 0, 0, "No friends yet — point at someone in a room and tap Add Friend."},
    };
    // Starting with empty lists gets the first fetch and its loading text over with, so that each
    // case below sees a later fetch.
    ServeFriends({}, {});
    BootHome();
    OpenFriendsPanel();
    ASSERT_TRUE(RunUntil([&] { return Status() != "Loading…"; }));
    for (const auto& test : cases) {
        const std::string name = fmt::format("{}+{}", test.requests, test.friends);
        // What the user sent never shows.
        auto requests = Requests(test.requests);
        requests.push_back({"mine", "Sent By Me", "", true});
        ServeFriends(requests, Friends(test.friends));
        Menu().FetchFriends();
        // Only the first fetch says that it is loading.
        EXPECT_NE(Status(), "Loading…");
        // The row count alone would not do: the first two cases both show five rows, so the old
        // rows would pass for the new ones. The status text differs between neighbouring cases.
        ASSERT_TRUE(RunUntil([&] {
            return FriendRows().size() == test.requestRows + test.friendRows && Status() == test.status;
        })) << name;
        const auto rows = FriendRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const bool request = i < test.requestRows;
            EXPECT_EQ(Button(*rows[i], "Accept") != nullptr, request) << name << " row " << i;
            // Friends are numbered from their own first row: with two requests, row 2 holds Friend
            // 0.
            EXPECT_EQ(Texts(*rows[i])[0], request ? fmt::format("Asker {}  wants to be friends", i)
                                                  : fmt::format("Friend {}", i - test.requestRows))
                << name << " row " << i;
        }
    }
}

TEST_F(HomeMenuFriendsTest, PresenceShowsWhereAFriendIsAndOffersToJoinThem)
{
    // Ann's online flag is false but she has a room code, and the code alone is enough to show her
    // as present and joinable. Bo is online without a code, so there is nothing to join.
    ServeFriends({}, {{"a", "<b>Ann</b>", false, "777777", ""}, {"b", "Bo", true, "", ""}, {"c", "Cy", false, "", ""}});
    BootHome();
    OpenFriendsPanel();
    ASSERT_TRUE(RunUntil([&] { return FriendRows().size() == 3; }));
    const struct {
        std::string name;
        std::string presence;
        glm::vec4 color;
        bool join;
    } expected[] = {
        {"<b>Ann</b>", "● in 777777", Online, true},
        {"Bo", "● online", Online, false},
        {"Cy", "○ offline", Offline, false},
    };
    const auto rows = FriendRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<engine::ui::Label*> labels;
        // The labels come in the order of the row's children: the name first, then the presence.
        rows[i]->GetComponentsInChildren(labels);
        // A name is shown as its owner wrote it, tags and all.
        EXPECT_EQ(labels[0]->Text, expected[i].name);
        EXPECT_FALSE(labels[0]->RichText);
        EXPECT_EQ(labels[1]->Text, expected[i].presence);
        EXPECT_EQ(labels[1]->Color, expected[i].color);
        EXPECT_EQ(Button(*rows[i], "Join") != nullptr, expected[i].join) << expected[i].name;
    }

    // The code must be in the handoff as soon as the tap is done, since the room scene, checked
    // one step later, depends on it.
    Click(*Button(*rows[0], "Join"));
    EXPECT_EQ(quamel::JoinHandoff::Code(), "777777");
    Step();
    EXPECT_EQ(World().ActiveSceneName(), "InRoom");
}

TEST_F(HomeMenuFriendsTest, UnfriendingTakesASecondTapWithinThreeSeconds)
{
    Server.Reply("/api/friends/f0", TestHttpReply::Text(204, ""));
    ServeFriends({}, Friends(2));
    BootHome();
    OpenFriendsPanel();
    ASSERT_TRUE(RunUntil([&] { return FriendRows().size() == 2; }));

    // The first tap arms only the row it hits; the other row keeps its plain button.
    Click(*Button(*FriendRows()[0], "✕"));
    EXPECT_NE(Button(*FriendRows()[0], "Sure?"), nullptr);
    EXPECT_NE(Button(*FriendRows()[1], "✕"), nullptr);
    // Too late: the tap arms it again instead of unfriending.
    Step(3.1);
    Click(*Button(*FriendRows()[0], "Sure?"));
    // One second gives a request sent by mistake time to show up, and it also keeps the newly
    // armed button within its three seconds, so that the next tap counts.
    Step(1);
    EXPECT_TRUE(RequestsTo("DELETE", "/api/friends/f0").empty());

    Click(*Button(*FriendRows()[0], "Sure?"));
    ASSERT_TRUE(RunUntil([&] { return RequestsTo("DELETE", "/api/friends/f0").size() == 1; }));
    // The scripted list still holds f0 after the DELETE, so its row is there to look at, and its
    // button must be back to the unarmed label.
    EXPECT_TRUE(RunUntil([&] { return Button(*FriendRows()[0], "✕") != nullptr; }));
}

TEST_F(HomeMenuFriendsTest, AcceptAndDeclineGoToTheBackendAndTheListsAreFetchedAgain)
{
    Server.Reply("/api/friends/r0/accept", TestHttpReply::Text(200, ""));
    Server.Reply("/api/friends/r1/request", TestHttpReply::Text(500, "no"));
    ServeFriends(Requests(2), {});
    BootHome();
    OpenFriendsPanel();
    ASSERT_TRUE(RunUntil([&] { return FriendRows().size() == 2; }));

    // The new lists are put in place before the tap, so they can only show through a fetch made
    // after it.
    const std::size_t fetches = RequestsTo("GET", "/api/friends").size();
    ServeFriends(Requests(1, "x"), Friends(1));
    Click(*Button(*FriendRows()[0], "Accept"));
    ASSERT_TRUE(RunUntil([&] { return RequestsTo("GET", "/api/friends").size() > fetches; }));
    // Before and after there are two rows, and the first reads Asker 0 both times, so the second
    // row turning from Asker 1 into Friend 0 is what proves the refresh.
    ASSERT_TRUE(RunUntil([&] { return FriendRows().size() == 2 && Texts(*FriendRows()[1])[0] == "Friend 0"; }));
    EXPECT_EQ(RequestsTo("POST", "/api/friends/r0/accept").size(), 1U);

    // r1 is no longer among the rows by now, so the decline is called directly instead of through
    // a button.
    Menu().FriendsDecline("r1");
    ASSERT_TRUE(RunUntil([&] { return Logged("[HomeMenu] decline failed: "); }));
    EXPECT_EQ(RequestsTo("DELETE", "/api/friends/r1/request").size(), 1U);
}

TEST_F(HomeMenuFriendsTest, ThePanelPollsWhileOpenAndKeepsItsRowsWhenTheBackendFails)
{
    ServeFriends({}, Friends(2));
    BootHome();
    OpenFriendsPanel();
    EXPECT_EQ(Status(), "Loading…");
    ASSERT_TRUE(RunUntil([&] { return FriendRows().size() == 2; }));
    EXPECT_EQ(Status(), "");

    Server.Reply("/api/friends", TestHttpReply::Text(500, "down"));
    // Only the friends list fails; the pending requests keep their reply and serve to count the
    // polls. One more request there means that a single failed poll is enough to change the
    // status.
    const std::size_t fetches = RequestsTo("GET", "/api/friends/requests/pending").size();
    ASSERT_TRUE(RunUntil([&] { return Status() == "Friends unavailable — check connection."; }));
    EXPECT_EQ(RequestsTo("GET", "/api/friends/requests/pending").size(), fetches + 1);
    EXPECT_EQ(FriendRows().size(), 2U);
    EXPECT_TRUE(Logged("[HomeMenu] friends fetch failed: "));

    // Once the user has left, at most the poll that was waiting still fetches.
    Click("FriendsBackBtn");
    // These are 864 frames of 1/72 second, twelve seconds in all. Of the two extra fetches
    // allowed, one is the failed poll above and the other a poll already waiting when the panel
    // closed.
    Step(1.0 / 72, 72 * 12);
    EXPECT_LE(RequestsTo("GET", "/api/friends/requests/pending").size(), fetches + 2);
}

} // namespace
} // namespace home_menu_test
