/*
 * Drives a connecting panel through being shown, dismissed, failed, outranked by a menu and
 * stepped through a join, and watches the loading curtain that it holds up meanwhile. The fixture
 * builds rig, curtain, popup controller and overlay in one world; the tests call the overlay
 * directly, let time pass and then look at the curtain's tickets, the labels and the loader's
 * letters. A derived fixture also starts graphics and judges the panel by counting pixels of
 * certain colours in a camera picture.
 */
#include "InRoom/Session/ConnectingOverlay.h"

#include "Canvas/CanvasGroup.h"
#include "Canvas/Label.h"
#include "Core/Files.h"
#include "Home/Loading/CurtainBuilder.h"
#include "Home/Loading/LoadingCurtain.h"
#include "Home/Loading/QuamelLoader.h"
#include "Home/ProceduralRoom.h"
#include "Home/Rig/PlayerRig.h"
#include "InRoom/Popups/PopupController.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "support/EngineFixture.h"

#include <cstdlib>
#include <string>

using namespace quamel;

namespace {

/// A popup that outranks the overlay, as any menu does.
class MenuPopup : public PopupCanvas {
public:
    PopupPriority Priority() const override { return PopupPriority::QuickMenu; }
};

class ConnectingOverlayTest : public testing_support::EngineFixture {
protected:
    // Members are initialised in the order they are declared, and the curtain is built with the
    // rig, so the rig has to stay above it.
    engine::Object& Rig = PlayerRig::Build(World());
    LoadingCurtain& Curtain = *BuildLoadingCurtain(World(), Rig);
    PopupController& Controller = World().Create("Popups").AddComponent<PopupController>();
    ConnectingOverlay& Overlay = ConnectingOverlay::Build(World());

    void SetUp() override
    {
        Rig.Transform.Find("TrackingSpace")->Find("CenterEyeAnchor")->SetLocalPosition({0, 1.6F, 0});
        Step();
        // Only the overlay's own ticket is looked at here.
        Curtain.ReleaseTicket(LoadingCurtain::InitTicketKey);
    }

    bool Holds() const { return Curtain.Tickets().contains(ConnectingOverlay::CurtainTicketKey); }
    // Asks about the whole hierarchy, so a label under a hidden panel counts as not shown even if
    // its own flag is still on.
    bool ErrorShown() const { return Overlay.ErrorLabel->Object().ActiveInHierarchy(); }
    void Settle() { Step(0.3); }
};

TEST_F(ConnectingOverlayTest, ItStartsInvisibleAndWhileShownHoldsTheCurtainUntilItIsDeactivated)
{
    EXPECT_FALSE(Overlay.IsShown());
    EXPECT_FALSE(Curtain.IsCurtainUp());
    EXPECT_FALSE(ErrorShown());

    Overlay.Show();
    Settle();
    EXPECT_TRUE(Overlay.IsShown());
    EXPECT_TRUE(Holds());
    EXPECT_TRUE(Curtain.IsCurtainUp());

    // The world host's dismissal.
    Overlay.Object().SetActive(false);
    // No step runs between the deactivation and these checks, so the ticket has to go during the
    // deactivation itself.
    EXPECT_FALSE(Holds());
    EXPECT_FALSE(Curtain.IsCurtainUp());

    // Nothing calls Show in between, so ShowError alone has to undo the deactivation and take the
    // ticket again.
    Overlay.ShowError("Connection lost.\nReturning home\u2026");
    Settle();
    EXPECT_TRUE(Overlay.IsShown()) << "a failure after the dismissal brings it back";
    EXPECT_TRUE(ErrorShown());
    EXPECT_EQ(Overlay.ErrorLabel->Text, "Connection lost.\nReturning home\u2026");
    EXPECT_EQ(Overlay.ErrorLabel->Color, ConnectingOverlay::ErrorColor);
    EXPECT_TRUE(Holds());
}

TEST_F(ConnectingOverlayTest, AMenuOpenedDuringTheJoinHidesItAndAFailureWaitsBehindTheMenu)
{
    PopupController& controller = Controller;
    engine::Object& menuObject = World().Create("Menu");
    menuObject.AddComponent<engine::ui::CanvasGroup>();
    auto& menu = menuObject.AddComponent<MenuPopup>();
    controller.Register(&menu);
    Step();
    Overlay.Show();
    Settle();
    // Without this, the later check that the ticket is gone would pass for an overlay that had not
    // taken one.
    ASSERT_TRUE(Holds());

    controller.Show(&menu);
    Settle();
    EXPECT_FALSE(Overlay.IsShown());
    EXPECT_FALSE(Holds()) << "hidden, the overlay lets the curtain go";

    // The failure is reported while the menu is up, and no further call to the overlay follows:
    // hiding the menu must be enough to bring out the panel with its error.
    Overlay.ShowError("Couldn't join the room.\nReturning home\u2026");
    Settle();
    EXPECT_FALSE(Overlay.IsShown()) << "the menu the user opened stays on top";
    controller.Hide(&menu);
    Settle();
    EXPECT_TRUE(Overlay.IsShown());
    EXPECT_TRUE(ErrorShown());
}

TEST_F(ConnectingOverlayTest, EachJoinStepPulsesItsLetterOfTheLoaderAndSaysWhatComesNext)
{
    Overlay.Show();
    Step();
    QuamelLoader* loader = Curtain.Loader();
    ASSERT_NE(loader, nullptr);
    const std::string before = Overlay.StepLabel->Text;

    Overlay.TickStep(0);
    EXPECT_GT(loader->Pulse(0), 0);
    EXPECT_EQ(loader->Pulse(1), 0);
    const std::string afterTicket = Overlay.StepLabel->Text;
    Overlay.TickStep(1);
    EXPECT_GT(loader->Pulse(1), 0);
    // The texts are compared with one another and not with fixed words, so the wording can change
    // without touching the test.
    EXPECT_NE(afterTicket, before);
    EXPECT_NE(Overlay.StepLabel->Text, afterTicket);

    // Once the host is connected the line stops saying that it is being connected to, and no letter pulses.
    const std::string afterSignaling = Overlay.StepLabel->Text;
    Overlay.ShowConnected();
    EXPECT_NE(Overlay.StepLabel->Text, afterSignaling);
    EXPECT_EQ(loader->Pulse(2), 0);
}

class ConnectingOverlayPictureTest : public ConnectingOverlayTest {
protected:
    void SetUp() override
    {
        // Graphics and room come before the base SetUp because that one already steps the world.
        // If graphics fail to start, the assertion leaves SetUp and GoogleTest skips the test
        // body.
        std::string error;
        ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
        BuildProceduralRoom(World());
        ConnectingOverlayTest::SetUp();
    }

    engine::ImagePixels Capture(const char* name)
    {
        const auto png = engine::Image::CaptureCameraPngNow(*engine::Camera::Main(), 960, 540);
        if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
            (void)engine::Files::WriteAtomic(std::filesystem::path(folder) / name, std::string(png.begin(), png.end()));
        return engine::Image::Decode(png);
    }

    template <class Match>
    static int Count(const engine::ImagePixels& picture, Match match)
    {
        int count = 0;
        for (std::size_t i = 0; i + 3 < picture.Rgba.size(); i += 4)
            count += match(glm::ivec3(picture.Rgba[i], picture.Rgba[i + 1], picture.Rgba[i + 2]));
        return count;
    }
};

/// The error's colour, told from the loader's coral by its green standing above its blue.
bool ErrorRed(glm::ivec3 c)
{
    // For example (230, 110, 100) counts, as 110 is above 104, while the same colour with a blue
    // of 106 does not.
    return c.r > 200 && c.g > 90 && c.g < 150 && c.g > c.b + 4;
}
bool TitleWhite(glm::ivec3 c)
{
    return c.r > 220 && c.g > 220 && c.b > 220;
}
bool LoaderCoral(glm::ivec3 c)
{
    return c.r > 180 && c.g < 120 && c.b > 70 && c.b < 150 && c.r > c.b + 60;
}

TEST_F(ConnectingOverlayPictureTest, ThePanelReadsAboveTheLoaderAndShowsAFailureInRed)
{
    Overlay.Show();
    Settle();
    const engine::ImagePixels joining = Capture("connecting-overlay.png");
    EXPECT_GT(Count(joining, TitleWhite), 300) << "the title";
    EXPECT_GT(Count(joining, LoaderCoral), 300) << "the loader is not hidden behind the panel";
    // A zero here means that the red counted further down can only come from ShowError.
    EXPECT_EQ(Count(joining, ErrorRed), 0);

    Overlay.ShowError("That room code isn't valid.\nReturning home\u2026");
    Settle();
    const engine::ImagePixels failed = Capture("connecting-overlay-failed.png");
    EXPECT_GT(Count(failed, ErrorRed), 150);
}

} // namespace
