/*
 * Draws the menu's panels and checks their layout: texts that fit their boxes and controls that do
 * not overlap. A test boots Home with graphics, brings a panel into a state with much or long
 * text, and calls Look before the checks, since Look runs a few frames that let the new text
 * settle. Setting QUAMEL_TEST_PICTURES to a folder also keeps the pictures there.
 */
#include "Canvas/RectTransform.h"
#include "Core/Files.h"
#include "Core/Prefs.h"
#include "Networking/JoinHandoff.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "src/Home/Menu/HomeMenuFixture.h"

#include <cstdlib>

namespace home_menu_test {
namespace {

using quamel::SocialClient;

/// Thirty-two characters, the longest name there is.
const std::string LongName = "Maximiliana Wolkenstein-Oberhaus";

class HomeMenuPictureTest : public HomeMenuFixture {
protected:
    // WithRoom is set before BootHome, and the graphics are started from the callback that
    // BootHome runs, so drawing is on by the time the menu opens.
    void BootDrawn()
    {
        WithRoom = true;
        BootHome({}, [] {
            std::string error;
            ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
        });
        OpenMenu();
    }

    /// What the user sees, as the window shows it, kept under `name` when pictures are asked for.
    engine::ImagePixels Look(const std::string& name)
    {
        // Four frames of 0.05 seconds let a change made just before show in the picture.
        Step(0.05, 4);
        const auto png = engine::Image::CaptureCameraPngNow(*engine::Camera::Main(), 1280, 720, false);
        // Look("main") writes home-menu-main.png. The result of writing is dropped on purpose, so
        // a folder that cannot be written to does not fail the test.
        if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
            (void)engine::Files::WriteAtomic(std::filesystem::path(folder) / ("home-menu-" + name + ".png"),
                                             std::string(png.begin(), png.end()));
        return engine::Image::Decode(png);
    }

    /// Every text of the panel fits its box, save those that may be cut with an ellipsis.
    void ExpectTextsFit(const std::string& panel, const std::vector<std::string>& mayBeCut = {})
    {
        std::vector<engine::ui::Label*> labels;
        Control(panel).GetComponentsInChildren(labels);
        ASSERT_FALSE(labels.empty());
        for (const engine::ui::Label* label : labels) {
            // The whole text has to match. The comparison works both ways: a text that is cut
            // without being listed fails, and so does a listed one that fits, so the list cannot
            // go stale.
            const bool allowed = std::find(mayBeCut.begin(), mayBeCut.end(), label->Text) != mayBeCut.end();
            EXPECT_EQ(label->Geometry().Truncated, allowed) << panel << ": '" << label->Text << "'";
        }
    }

    /// No two controls of the panel overlap.
    void ExpectNoOverlap(const std::string& panel) { ExpectNoOverlap(Control(panel), panel); }
    // Only the active direct children are compared, so a button is not held against its own label.
    // What lies deeper, such as the buttons in a friend row, needs a call of its own.
    void ExpectNoOverlap(engine::Object& parent, const std::string& panel)
    {
        std::vector<std::pair<std::string, engine::ui::UiRect>> placed;
        for (const engine::Transform* child : parent.Transform.Children())
            if (child->Owner().ActiveSelf())
                if (const auto* rect = child->Owner().GetComponent<engine::ui::RectTransform>())
                    placed.emplace_back(child->Owner().Name, rect->CanvasRect());
        // Starting j behind i compares each pair once and no control with itself: three controls
        // give three pairs.
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (std::size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_TRUE(placed[i].second.Intersect(placed[j].second).Empty())
                    << panel << ": " << placed[i].first << " overlaps " << placed[j].first;
    }
};

TEST_F(HomeMenuPictureTest, TheMainPanel)
{
    BootDrawn();
    const engine::ImagePixels picture = Look("main");
    EXPECT_EQ(picture.Width, 1280);
    ExpectTextsFit("MainPanel");
    ExpectNoOverlap("MainPanel");
}

TEST_F(HomeMenuPictureTest, TheRoomsPanel)
{
    BootDrawn();
    engine::Prefs::SetString(quamel::JoinHandoff::CodeKey, "482913");
    Click("RoomsBtn");
    // The code field is empty, so the join is refused and the panel stays up with the message in
    // its status line.
    Click("JoinFriendBtn");
    Look("rooms");
    ExpectTextsFit("RoomsPanel");
    ExpectNoOverlap("RoomsPanel");

    // With no stored code, "Open my room" shows the hint of two lines, the tallest text the status
    // has to hold in this test.
    engine::Prefs::DeleteKey(quamel::JoinHandoff::CodeKey);
    Click("RoomsBackBtn");
    Click("RoomsBtn");
    Click("OpenMyRoomBtn");
    Look("rooms-hint");
    ExpectTextsFit("RoomsPanel");
}

TEST_F(HomeMenuPictureTest, TheFriendsPanelWithFiveRows)
{
    // Two requests and four friends make six entries for five rows, so the friend named Hidden
    // gets no row and the line that counts the rest has to fit as well. The longest name appears
    // both in a request and in a friend row.
    ServeFriends({{"r1", LongName, "", false}, {"r2", "Jo", "", false}}, {{"f1", LongName, false, "123456", ""},
                                                                          {"f2", "Sam", true, "", ""},
                                                                          {"f3", "Robin", false, "", ""},
                                                                          {"f4", "Hidden", true, "", ""}});
    BootDrawn();
    Click("FriendsBtn");
    ASSERT_TRUE(RunUntil([&] { return FriendRows().size() == 5; }));
    // Rows 0 and 1 are the requests and row 2 is the first friend, so row 3 is Sam. Arming his
    // button puts the longer "Sure?" into the picture.
    Click(*quamel::UIBuild::Find(*FriendRows()[3], "Btn_✕"));
    Look("friends");
    // Only the two texts with the longest name may end in an ellipsis. The first must repeat the
    // row's wording exactly, with its two blanks.
    ExpectTextsFit("FriendsPanel", {LongName + "  wants to be friends", LongName});
    ExpectNoOverlap("FriendsPanel");
    for (engine::Object* row : FriendRows())
        ExpectNoOverlap(*row, "a friend row");
}

} // namespace
} // namespace home_menu_test
