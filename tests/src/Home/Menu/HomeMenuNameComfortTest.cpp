/*
 * Checks the settings on the main panel of the home menu: the display name, and the buttons for
 * moving and turning. A name edit goes through the focused SystemKeyboard; typed text shows in the
 * label after a step, but only submitting changes the stored name, some time later. The comfort
 * buttons are checked from both sides, by the stored preference and by the colour of the button,
 * read after a step.
 */
#include "Auth/IdentityProvider.h"
#include "Core/Prefs.h"
#include "Core/Text.h"
#include "Home/Rig/UserComfortPrefs.h"
#include "Xr/SystemKeyboard.h"
#include "src/Home/Menu/HomeMenuFixture.h"

namespace home_menu_test {
namespace {

using quamel::IdentityProvider;
using quamel::UserComfortPrefs;

class HomeMenuNameComfortTest : public HomeMenuFixture {
protected:
    // A fatal gtest assertion returns without a value, which a function returning a reference
    // cannot do, so a keyboard that did not open is reported by an exception, which fails the
    // test.
    engine::SystemKeyboard& OpenNameKeyboard()
    {
        Click("ChangeNameBtn");
        engine::SystemKeyboard* keyboard = engine::SystemKeyboard::Focused();
        if (!keyboard)
            throw std::runtime_error("the name edit opened no keyboard");
        return *keyboard;
    }

    std::string NameLabel() { return LabelOf("NameLabel").Text; }

    glm::vec4 Painted(const std::string& button) { return Control(button).GetComponent<engine::ui::Image>()->Color; }
};

TEST_F(HomeMenuNameComfortTest, TheNameIsChangedThroughTheSystemKeyboard)
{
    Server.Reply("/api/me/profile", TestHttpReply::Text(200, R"({"id":"abcd1234","display_name":"x"})"));
    BootHome();
    OpenMenu();
    const std::string before = IdentityProvider::DisplayName();
    EXPECT_EQ(NameLabel(), "Name: " + before);

    engine::SystemKeyboard& keyboard = OpenNameKeyboard();
    EXPECT_EQ(keyboard.Text(), before);
    EXPECT_EQ(keyboard.Settings().Placeholder, "Display name");
    EXPECT_EQ(keyboard.Settings().CharacterLimit, 32);
    EXPECT_FALSE(keyboard.Settings().Multiline);
    EXPECT_FALSE(keyboard.Settings().Secure);
    // The keyboard opens with the old name in it, so that has to be deleted or the new text would
    // be added to its end.
    for (std::size_t i = 0; i < before.size(); ++i)
        keyboard.Backspace();
    keyboard.Type("  Ann Example  ");
    Step();
    // While typing, the label shows the raw text: one blank from "Name: " and two typed ones.
    // Submitting trims it to "Ann Example".
    EXPECT_EQ(NameLabel(), "Name:   Ann Example  ");
    keyboard.Submit();
    ASSERT_TRUE(RunUntil([&] { return NameLabel() == "Name: Ann Example"; }));
    EXPECT_EQ(IdentityProvider::DisplayName(), "Ann Example");
    // The new name is also sent to the backend, after it has already been taken over on the
    // device.
    ASSERT_TRUE(RunUntil([&] { return !RequestsTo("POST", "/api/me/profile").empty(); }));
}

TEST_F(HomeMenuNameComfortTest, ABlankOrCancelledEditKeepsTheNameAndALongOneIsCut)
{
    BootHome();
    OpenMenu();
    const std::string before = IdentityProvider::DisplayName();
    // The first two cases keep the name, so `before` stays right for both; the one that changes it
    // comes last. There, 40 characters are cut to the limit of 32.
    const struct {
        std::string typed;
        bool submit;
        std::string name;
    } cases[] = {
        {"     ", true, before},
        {"Someone Else", false, before},
        {std::string(40, 'x'), true, std::string(32, 'x')},
    };
    for (const auto& test : cases) {
        engine::SystemKeyboard& keyboard = OpenNameKeyboard();
        while (!keyboard.Text().empty())
            keyboard.Backspace();
        keyboard.Type(test.typed);
        Step();
        if (test.submit)
            keyboard.Submit();
        else
            keyboard.Cancel();
        ASSERT_TRUE(RunUntil([&] { return NameLabel() == "Name: " + test.name; })) << test.typed;
        // In the cases that keep the name the label may read correctly at once, so another half
        // second is run to catch a change that comes late.
        Step(0.5);
        EXPECT_EQ(IdentityProvider::DisplayName(), test.name) << test.typed;
        // The limit is counted in UTF-16 units, not in the bytes that size() would give.
        EXPECT_LE(engine::Utf16Length(IdentityProvider::DisplayName()), 32U);
    }
}

TEST_F(HomeMenuNameComfortTest, TheComfortButtonsShowAndSetTheStoredChoices)
{
    const glm::vec4 on = HomeMenu::ComfortActive;
    const glm::vec4 off = HomeMenu::ComfortInactive;
    BootHome();
    OpenMenu();
    Step();
    // Nothing stored: walking and snap turns.
    EXPECT_EQ(Painted("LocoWalkBtn"), on);
    EXPECT_EQ(Painted("LocoTeleBtn"), off);
    EXPECT_EQ(Painted("TurnSmoothBtn"), off);
    EXPECT_EQ(Painted("TurnSnapBtn"), on);

    // Each pair is exclusive: two taps change all four colours, because the choice not taken must
    // go dark.
    Click("LocoTeleBtn");
    Click("TurnSmoothBtn");
    Step();
    EXPECT_EQ(UserComfortPrefs::LocomotionMode(), "teleport");
    EXPECT_EQ(UserComfortPrefs::TurnMode(), "smooth");
    EXPECT_EQ(Painted("LocoWalkBtn"), off);
    EXPECT_EQ(Painted("LocoTeleBtn"), on);
    EXPECT_EQ(Painted("TurnSmoothBtn"), on);
    EXPECT_EQ(Painted("TurnSnapBtn"), off);

    // A change made elsewhere shows the next time the main panel opens.
    UserComfortPrefs::SetTurnMode("snap");
    // Going to another panel and back opens the main panel again, which makes the buttons read the
    // preferences anew.
    Click("RoomsBtn");
    Click("RoomsBackBtn");
    Step();
    EXPECT_EQ(Painted("TurnSmoothBtn"), off);
    EXPECT_EQ(Painted("TurnSnapBtn"), on);
    Click("LocoWalkBtn");
    Step();
    EXPECT_EQ(Painted("LocoWalkBtn"), on);
    EXPECT_EQ(Painted("LocoTeleBtn"), off);
    // Walking is stored as "smooth". The same word means smooth turning under the turn preference,
    // so the two keys must not be mixed up.
    EXPECT_EQ(engine::Prefs::GetString(UserComfortPrefs::PrefLocomotion), "smooth");
}

} // namespace
} // namespace home_menu_test
