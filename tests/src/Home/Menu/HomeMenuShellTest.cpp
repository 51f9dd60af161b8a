/*
 * Checks when the home menu opens and closes, where it appears, which panel it shows and how it
 * gives way to another popup. ClickStick only sets whether a stick is held; the menu reacts to the
 * change during a step, so a test releases the stick and steps before it clicks again. IsOpen
 * answers at once, while hiding the canvas takes some frames, so checks of IsShown come after a
 * few more steps.
 */
#include "Canvas/Canvas.h"
#include "Canvas/CanvasGroup.h"
#include "Render/Camera.h"
#include "src/Home/Menu/HomeMenuFixture.h"

#include <glm/geometric.hpp>

namespace home_menu_test {
namespace {

using engine::XrHand;

class HomeMenuShellTest : public HomeMenuFixture {};

TEST_F(HomeMenuShellTest, AStickHeldAsHomeOpensMustBeLetGoBeforeItOpensTheMenu)
{
    BootHome();
    // No step follows before the reload, so the stick is already down when the new Home starts and
    // must not count as a click.
    ClickStick(XrHand::Left, true);
    ReloadHome();
    Step(0.1, 5);
    EXPECT_FALSE(HomeMenu::IsOpen());

    // The release needs a step of its own; otherwise the menu would never see the stick up and the
    // next press would not be new.
    ClickStick(XrHand::Left, false);
    Step();
    ClickStick(XrHand::Left, true);
    Step();
    EXPECT_TRUE(HomeMenu::IsOpen());
    // Holding it does nothing more.
    Step(0.1, 5);
    EXPECT_TRUE(HomeMenu::IsOpen());
}

TEST_F(HomeMenuShellTest, BothSticksClickedInOneFrameToggleOnce)
{
    BootHome();
    OpenMenu();
    // Starting from an open menu makes a double toggle visible: it would close the menu and open
    // it again, and the check below would find it open.
    ClickStick(XrHand::Left, true);
    ClickStick(XrHand::Right, true);
    Step();
    EXPECT_FALSE(HomeMenu::IsOpen());
    ClickStick(XrHand::Left, false);
    ClickStick(XrHand::Right, false);
    Step();
    ClickStick(XrHand::Left, true);
    Step();
    EXPECT_TRUE(HomeMenu::IsOpen());
}

TEST_F(HomeMenuShellTest, TheMenuOpensInFrontOfTheEyesOnItsMainPanel)
{
    BootHome();
    // Leaves another panel active, so that opening the menu has to bring it back to the main one.
    Menu().OpenPanel("rooms");
    OpenMenu();
    const engine::Transform& eye = engine::Camera::Main()->Transform();
    // The view direction is levelled before it is normalized, so the distance stays 1.3 even when
    // the eyes look down. A direction of (0, -0.6, -0.8) becomes (0, 0, -1) and puts the menu at
    // (0, -0.15, -1.3) from the eyes. Looking straight up or down would leave nothing to
    // normalize.
    glm::vec3 level = eye.Forward();
    level.y = 0;
    const glm::vec3 expected = eye.Position() + glm::normalize(level) * 1.3F + glm::vec3(0, -0.15F, 0);
    EXPECT_LT(glm::distance(Menu().Transform().Position(), expected), 1e-3F);

    EXPECT_EQ(Menu().ActivePanel(), "main");
    EXPECT_TRUE(Control("MainPanel").ActiveSelf());
    EXPECT_FALSE(Control("RoomsPanel").ActiveSelf());
    EXPECT_FALSE(Control("FriendsPanel").ActiveSelf());
    const engine::ui::CanvasGroup& group = *Menu().Group;
    EXPECT_GT(group.Alpha, 0.99F);
    EXPECT_TRUE(group.BlocksRaycasts);
}

TEST_F(HomeMenuShellTest, ButtonsSwitchPanelsAndCloseHidesTheMenu)
{
    BootHome();
    OpenMenu();
    // The order matters: each button sits on the panel that the step before it opened.
    const struct {
        const char* button;
        const char* panel;
        const char* active;
    } steps[] = {
        {"RoomsBtn", "rooms", "RoomsPanel"},
        {"RoomsBackBtn", "main", "MainPanel"},
        {"FriendsBtn", "friends", "FriendsPanel"},
        {"FriendsBackBtn", "main", "MainPanel"},
    };
    for (const auto& step : steps) {
        Click(step.button);
        EXPECT_EQ(Menu().ActivePanel(), step.panel) << step.button;
        for (const char* panel : {"MainPanel", "RoomsPanel", "FriendsPanel"})
            EXPECT_EQ(Control(panel).ActiveSelf(), std::string(panel) == step.active) << step.button << " " << panel;
    }

    // An unknown name hides all three panels instead of keeping the last one, and a known name
    // brings the menu back.
    Menu().OpenPanel("nowhere");
    for (const char* panel : {"MainPanel", "RoomsPanel", "FriendsPanel"})
        EXPECT_FALSE(Control(panel).ActiveSelf()) << panel;

    Menu().OpenPanel("main");
    Click("CloseBtn");
    EXPECT_FALSE(HomeMenu::IsOpen());
    // Closing takes effect at once for IsOpen, but the canvas is given 0.3 seconds to disappear
    // and stop catching rays.
    Step(0.05, 6);
    EXPECT_FALSE(Menu().IsShown());
    EXPECT_FALSE(Menu().Group->BlocksRaycasts);
}

TEST_F(HomeMenuShellTest, LeavingHomeWithTheMenuOpenUnlocksWalking)
{
    BootHome();
    OpenMenu();
    World().LoadScene("InRoom");
    Step();
    EXPECT_EQ(World().ActiveSceneName(), "InRoom");
    // IsOpen is static and can be asked without a menu, so it must not stay true once the scene
    // that held the menu has gone.
    EXPECT_FALSE(HomeMenu::IsOpen());
}

TEST_F(HomeMenuShellTest, AStickClickClosesAPopupInFrontOfTheMenuFirst)
{
    // Something of higher priority in front of the menu, as the avatar picker will be.
    struct Picker : quamel::PopupCanvas {
        quamel::PopupPriority Priority() const override { return quamel::PopupPriority::ModalAvatarPicker; }
        quamel::PopupKeepAlive KeepAliveMode() const override { return quamel::PopupKeepAlive::Hidden_CanvasGroup; }
    };
    BootHome();
    OpenMenu();
    auto& picker = World().Create("Picker").AddComponent<Picker>();
    // The menu is hidden first and this is checked below, so that finding it open later can only
    // be the work of the stick click.
    Menu().Hide();
    quamel::PopupController::Instance()->Show(&picker);
    Step(0.05, 6);
    ASSERT_FALSE(HomeMenu::IsOpen());

    ClickStick(XrHand::Right, true);
    Step();
    // One click closes the picker and leaves the menu open. Closing the menu too takes a second
    // click, after a release.
    EXPECT_FALSE(picker.IsShown());
    EXPECT_TRUE(HomeMenu::IsOpen());
    ClickStick(XrHand::Right, false);
    Step();
    ClickStick(XrHand::Right, true);
    Step();
    EXPECT_FALSE(HomeMenu::IsOpen());
}

TEST_F(HomeMenuShellTest, TheAvatarsButtonSaysWhatIsMissingAndKeepsTheMenuOpen)
{
    BootHome();
    OpenMenu();
    // There is no avatar picker in this scene, so the button can only log the reason, and the user
    // must not lose the menu over it.
    Click("AvatarsBtn");
    EXPECT_TRUE(Logged("[HomeMenu] no AvatarPickerMenu in scene — SceneBuilder out of sync."));
    EXPECT_TRUE(HomeMenu::IsOpen());
}

TEST_F(HomeMenuShellTest, AMenuOutsideItsFrameSaysWhatIsMissingAndNeverOpens)
{
    BootHome();
    // This menu has no canvas at all. The message is expected right after AddComponent, without a
    // step, so the check is made while the component is being added.
    HomeMenu& bare = World().Create("Bare").AddComponent<HomeMenu>();
    EXPECT_TRUE(Logged("[HomeMenu] HomeMenu must be attached to the root of the Home menu canvas"));
    engine::Object& empty = World().Create("EmptyCanvas");
    // The canvas goes on before the menu for the same reason: this menu gets past the first check
    // and reports each panel it cannot find.
    empty.AddComponent<engine::ui::Canvas>();
    HomeMenu& hollow = empty.AddComponent<HomeMenu>();
    for (const char* panel : {"MainPanel", "RoomsPanel", "FriendsPanel"})
        EXPECT_TRUE(Logged(std::string("[HomeMenu] panel '") + panel
                           + "' not found under canvas — SceneBuilder is out of sync with HomeMenu."))
            << panel;

    // A click that opens a working menu must leave the bare one hidden, here over 0.3 seconds.
    ClickStick(XrHand::Right, true);
    Step(0.05, 6);
    EXPECT_FALSE(bare.IsShown());
    // The one with a canvas but nothing on it has no controls to update, and goes on without them.
    hollow.OpenPanel("rooms");
    EXPECT_EQ(hollow.ActivePanel(), "rooms");
}

} // namespace
} // namespace home_menu_test
