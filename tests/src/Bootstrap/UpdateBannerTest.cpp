/*
 * Plays the update banner against a scripted device and a local server, and checks its label, its
 * visibility, its Install button and what a tap makes the device do. A typical test serves a
 * manifest, builds a panel, starts the updater and runs until the banner logs its state. The
 * fixture builds either the Home panel with a simulated headset, which a tap needs, or a bare
 * panel for tests that do not tap. Some tests change the order, so that the updater or the
 * finished download comes before or well after the banner.
 */
#include "Bootstrap/UpdateBanner.h"
#include "Bootstrap/UpdateBannerPanel.h"
#include "Canvas/Button.h"
#include "Canvas/Canvas.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Core/Text.h"
#include "Home/Rig/PlayerRig.h"
#include "Input/PointerInput.h"
#include "Scene/Object.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "src/Bootstrap/UpdaterFixture.h"

#include <algorithm>

using namespace updater_test;
using engine::ScriptedDevice;
using quamel::UpdateBanner;
using quamel::UpdateBannerPanel;

namespace {

// The end of the label for the offered notes: a new line in small grey type. It starts with the
// line break so that it can be appended to a status text.
const std::string Notes = "\n<size=60%><color=#9AA0AA>Faster joins</color></size>";

/// The Home panel in front of a rig, a simulated headset whose right ray can tap it, and the updater's backend.
class UpdateBannerTest : public UpdaterFixture {
protected:
    UpdateBanner& BuildPanel()
    {
        // One headset serves all panels of a run; NextCase clears the pointer so that the next run
        // gets its own.
        if (!_headset)
            _headset = &PlaySimulatedHeadset();
        quamel::BuildEventSystem(World());
        return UpdateBannerPanel::Build(World(), quamel::PlayerRig::Build(World()));
    }

    /// A bare panel: a canvas and a label, with a button only when asked.
    UpdateBanner& BuildBarePanel(bool withButton)
    {
        // Label and button are created before the banner component is added, so the panel is
        // complete when the banner arrives.
        engine::Object& panel = World().Create("Banner");
        panel.AddComponent<engine::ui::Canvas>();
        World().Create("Label", &panel.Transform).AddComponent<engine::ui::Label>();
        if (withButton)
            World().Create("InstallBtn", &panel.Transform).AddComponent<engine::ui::Button>();
        return panel.AddComponent<UpdateBanner>();
    }

    /// Points the right controller from the eye at the button and pulls the trigger.
    void TapInstall(UpdateBanner& banner)
    {
        // Needs a panel with a button and a headset from BuildPanel, as both pointers are used
        // unchecked.
        engine::ui::Button& button = *banner.InstallButton();
        const auto& canvas = *button.Object().GetComponentInParent<engine::ui::Canvas>();
        const glm::vec3 target =
            canvas.CanvasToWorld(button.Object().GetComponent<engine::ui::RectTransform>()->CanvasRect().Center());
        const glm::vec3 eye(0, UpdateBannerPanel::EyeHeight, 0);
        engine::ControllerState& right = _headset->Script().Controllers[1];
        right.Active = right.AimTracked = true;
        right.Aim = {eye, engine::Rotation::LookRotation(glm::normalize(target - eye))};
        // The ray rests on the button with the trigger released before the press. Press and
        // release then get a frame each, so that together they are seen as a click.
        Step(1.0 / 72, 2);
        right.Buttons = static_cast<std::uint32_t>(engine::XrButton::Trigger);
        Step();
        right.Buttons = 0;
        Step();
    }

    /// Runs until the condition holds, keeping every label text the banner showed on the way.
    bool FollowUntil(UpdateBanner& banner, const std::function<bool()>& condition)
    {
        return RunUntil([&] {
            // The text is recorded before the condition is tested, so the last one is kept as
            // well. A text that stays for many frames is stored once.
            const std::string& text = banner.Label()->Text;
            if (Shown.empty() || Shown.back() != text)
                Shown.push_back(text);
            return condition();
        });
    }

    bool Seen(std::string_view part) const
    {
        return std::any_of(Shown.begin(), Shown.end(),
                           [&](const std::string& text) { return engine::Contains(text, part); });
    }

    /// A new run of the program for the next case of a table.
    void NextCase()
    {
        // The headset belongs to the run that ends here, so its pointer is dropped, along with the
        // texts seen in that run.
        Restart();
        _headset = nullptr;
        Shown.clear();
    }

    std::vector<std::string> Shown;

private:
    engine::SimulatedDevice* _headset = nullptr;
};

TEST_F(UpdateBannerTest, AnOptionalUpdateShowsPreparingProgressAndReadyThenInstalls)
{
    ScriptedDevice& device = PlayHeadset(41);
    // Delays the package so that the preparing text stays up long enough for FollowUntil to record
    // it.
    constexpr double SlowPackageSeconds = 0.3;
    Serve(Offer(42), SlowPackageSeconds);
    UpdateBanner& banner = BuildPanel();
    Step();
    EXPECT_FALSE(banner.Visible());
    EXPECT_FALSE(banner.InstallButton()->Interactable);

    StartUpdater();
    ASSERT_TRUE(FollowUntil(banner, [&] { return banner.InstallButton()->Interactable; }));
    EXPECT_TRUE(banner.Visible());
    EXPECT_TRUE(Logged("[UpdateBanner] visible (preparing)"));
    EXPECT_TRUE(Logged("[UpdateBanner] visible (ready)"));
    EXPECT_TRUE(Seen("Update v1.2.42 found — preparing…" + Notes));
    EXPECT_EQ(banner.Label()->Text, "Update v1.2.42 ready — tap Install" + Notes);

    TapInstall(banner);
    EXPECT_TRUE(Logged("[UpdateBanner] install clicked"));
    // Asserted, not expected, because the next line reads the first session.
    ASSERT_EQ(device.Sessions.size(), 1U);
    EXPECT_TRUE(device.Sessions[0].Committed);
    EXPECT_EQ(banner.Label()->Text, UpdateBanner::ConfirmText);
    EXPECT_TRUE(device.OpenedUrls.empty());
}

TEST_F(UpdateBannerTest, InstallWithoutThePermissionOpensSettingsAndKeepsAskingForIt)
{
    ScriptedDevice& device = PlayHeadset(41);
    device.Scripted.MayInstallPackages = false;
    // The package is ready before the banner exists, so two frames are enough for the button to
    // become usable.
    DownloadedUpdate();
    UpdateBanner& banner = BuildPanel();
    Step(1.0 / 72, 2);
    ASSERT_TRUE(banner.InstallButton()->Interactable);

    TapInstall(banner);
    // Without the permission a tap opens the settings and starts neither a session nor the
    // browser. The button stays usable, so the user can come back and tap again.
    EXPECT_EQ(device.SettingsOpened, 1);
    EXPECT_TRUE(device.OpenedUrls.empty());
    EXPECT_TRUE(device.Sessions.empty());
    EXPECT_EQ(banner.Label()->Text, std::string(UpdateBanner::PermissionText) + Notes);
    EXPECT_TRUE(banner.InstallButton()->Interactable);

    device.Scripted.MayInstallPackages = true;
    // The permission is looked at again on this tap, so granting it needs no restart and no new
    // banner.
    TapInstall(banner);
    EXPECT_EQ(device.Sessions.size(), 1U);
    EXPECT_EQ(banner.Label()->Text, UpdateBanner::ConfirmText);
}

TEST_F(UpdateBannerTest, AForcedUpdateLeadsWithARedLineAndTheTrimmedNotesFollowInGrey)
{
    PlayHeadset(41);
    auto manifest = Offer(42, 42);
    // Spaces and the line break around the word must be gone from the label. The status line also
    // shrinks to 80% when the red line stands above it.
    manifest.release_notes = "  word \n";
    Serve(manifest);
    StartUpdater();
    UpdateBanner& banner = BuildBarePanel(true);
    ASSERT_TRUE(RunUntilLogged("[UpdateBanner] visible (ready)"));
    EXPECT_EQ(banner.Label()->Text, "<color=#FF8A8A><b>Update required to join rooms</b></color>\n"
                                    "<size=80%>Update v1.2.42 ready — tap Install</size>\n"
                                    "<size=60%><color=#9AA0AA>word</color></size>");
}

TEST_F(UpdateBannerTest, ProgressReadsInWholePercentsAndTenthsOfAMegabyte)
{
    // Progress that comes before a manifest names no version, and leaves the banner as hidden as it was.
    PlayHeadset(41);
    UpdateBanner& banner = BuildBarePanel(true);
    UpdateChecker& updater = StartUpdater();
    // Gives the banner a frame to find the updater and subscribe before progress is raised by
    // hand.
    Step();
    updater.OnUpdateProgress.Raise(5242880, 10485760);
    EXPECT_EQ(banner.Label()->Text, "Update v? — downloading 50%  (5.0/10.0 MB)");
    EXPECT_FALSE(banner.Visible());

    // Percentages are cut, not rounded: 10485759 of 10485760 bytes reads 99%, while the megabytes
    // round to 10.0. A megabyte is 1048576 bytes, so 1572864 reads 1.5. A total of zero or less
    // means the size is unknown, and the percentage is left out.
    const struct {
        std::int64_t Done;
        std::int64_t Total;
        const char* Text;
    } cases[] = {
        {5242880, 10485760, "Update v2.0 — downloading 50%  (5.0/10.0 MB)"},
        {10485759, 10485760, "Update v2.0 — downloading 99%  (10.0/10.0 MB)"},
        {1572864, -1, "Update v2.0 — downloading 1.5 MB…"},
        {1572864, 0, "Update v2.0 — downloading 1.5 MB…"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(UpdateBanner::DownloadingText("2.0", test.Done, test.Total), test.Text) << test.Done;
    // With no manifest there is no version to name, so the text leaves it out.
    EXPECT_EQ(UpdateBanner::ReadyText(nullptr), "Update ready — tap Install");
}

TEST_F(UpdateBannerTest, AnUpdaterThatAppearsWithinFiveSecondsIsFollowedAndCaughtUpWith)
{
    const struct {
        double UpdaterAfter;
        bool Followed;
    } cases[] = {{3.0, true}, {5.5, false}};
    for (const auto& test : cases) {
        NextCase();
        PlayHeadset(41);
        Serve(Offer(42));
        UpdateBanner& banner = BuildBarePanel(true);
        // Half-second steps: 3.0 gives 6 of them, within the five seconds, and 5.5 gives 11, past
        // the limit.
        Step(0.5, static_cast<int>(test.UpdaterAfter / 0.5));
        UpdateChecker& updater = StartUpdater();
        // Waits for the updater's package and not for the banner, which in the second case is not
        // going to show.
        ASSERT_TRUE(RunUntil([&] { return !updater.DownloadedApkPath().empty(); }));
        Step();
        EXPECT_EQ(banner.Visible(), test.Followed) << test.UpdaterAfter;
    }
    // A banner made once the package is ready shows it at once.
    UpdateBanner& late = BuildBarePanel(true);
    Step(1.0 / 72, 2);
    EXPECT_TRUE(late.Visible());
    EXPECT_EQ(late.Label()->Text, "Update v1.2.42 ready — tap Install" + Notes);
}

TEST_F(UpdateBannerTest, APanelWithoutAnInstallButtonStillShowsItsTexts)
{
    PlayHeadset(41);
    Serve(Offer(42));
    UpdateBanner& banner = BuildBarePanel(false);
    StartUpdater();
    ASSERT_TRUE(RunUntilLogged("[UpdateBanner] visible (ready)"));
    EXPECT_TRUE(banner.Visible());
    // The button is optional: the banner has to work with a null one and still show its texts.
    EXPECT_EQ(banner.InstallButton(), nullptr);
    EXPECT_EQ(banner.Label()->Text, "Update v1.2.42 ready — tap Install" + Notes);
}

TEST_F(UpdateBannerTest, APackageThatCannotBePreparedLeavesInstallToTheBrowser)
{
    enum class Fault { NoChecksum, WrongChecksum, NotServed };
    // Three different failures, one outcome: the banner offers the browser instead of an install
    // session.
    for (const Fault fault : {Fault::NoChecksum, Fault::WrongChecksum, Fault::NotServed}) {
        NextCase();
        ScriptedDevice& device = PlayHeadset(41);
        auto manifest = Offer(42);
        if (fault == Fault::NoChecksum)
            manifest.sha256.clear();
        // Sixty-four hex digits have the length of a SHA-256 checksum, so the package fails on the
        // comparison and not on the format.
        if (fault == Fault::WrongChecksum)
            manifest.sha256 = std::string(64, 'a');
        Serve(manifest);
        // Set after Serve, so that this reply takes the place of the package.
        if (fault == Fault::NotServed)
            Server->Reply(PackagePath, testing_support::TestHttpReply::Text(404, "gone"));
        UpdateBanner& banner = BuildPanel();
        StartUpdater();
        ASSERT_TRUE(RunUntilLogged("[UpdateBanner] visible (browser download)")) << static_cast<int>(fault);
        EXPECT_EQ(banner.Label()->Text,
                  "Update v1.2.42 couldn't be prepared — tap Install to get it from the browser" + Notes);
        ASSERT_TRUE(banner.InstallButton()->Interactable);

        TapInstall(banner);
        // The browser is sent to the manifest's own address, and no install session is opened.
        EXPECT_EQ(device.OpenedUrls, std::vector<std::string>{manifest.apk_url});
        EXPECT_TRUE(device.Sessions.empty());
        EXPECT_EQ(banner.Label()->Text, UpdateBanner::ConfirmText);
    }
}

TEST_F(UpdateBannerTest, ManifestTextsMayStyleTheirWordsButNeverOutgrowThePanel)
{
    PlayHeadset(41);
    auto manifest = Offer(42);
    // Size tags are removed from the manifest's texts while the words inside stay, so this version
    // reads v9.
    manifest.version_name = "<size=900%>9";
    // Bold and colour are allowed through. The colour is left open on purpose of the case: whoever
    // shows the text has to close it.
    std::string flood = "<b>New</b>: <size=2000%>huge</size> <color=#8CF>blue";
    for (int i = 0; i < 400; ++i)
        flood += "\nline";
    manifest.release_notes = flood;
    Serve(manifest);
    UpdateBanner& banner = BuildPanel();
    StartUpdater();
    ASSERT_TRUE(RunUntilLogged("[UpdateBanner] visible (ready)"));
    const std::string& text = banner.Label()->Text;
    EXPECT_TRUE(engine::StartsWith(text, "Update v9 ready — tap Install\n<size=60%><color=#9AA0AA><b>New</b>: huge "
                                         "<color=#8CF>blue\nline"))
        << text;
    // The flood is cut with an ellipsis, and the open tags are closed from the inside out: the
    // notes' own colour, then the grey, then the small size.
    EXPECT_TRUE(engine::EndsWith(text, "…</color></color></size>")) << text.substr(text.size() - 40);
    EXPECT_FALSE(engine::Contains(text, "900%"));

    // Gives the label a frame to lay out its new text before its geometry is measured.
    Step();
    const engine::ui::Label& label = *banner.Label();
    const glm::vec2 box = label.Object().GetComponent<engine::ui::RectTransform>()->CanvasRect().Size();
    // Even the shortened text is too long for the box, so the label truncates it as well. Half a
    // unit is allowed for rounding.
    EXPECT_TRUE(label.Geometry().Truncated);
    EXPECT_LE(label.Geometry().Size().x, box.x + 0.5F);
    EXPECT_LE(label.Geometry().Size().y, box.y + 0.5F);
}

} // namespace
