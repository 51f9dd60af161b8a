/*
 * Runs a LoadingCurtain in a test world and checks that its quad is drawn and its QuamelLoader is
 * active while at least one ticket key is held. Tests build the curtain, with or without a tagged
 * head camera, then step frames so that the curtain can take its own init ticket before keys are
 * acquired and released. Log lines are part of what is tested, so their wording and the number of
 * times they appear matter. The timed tests advance simulated time to reach the camera wait and
 * the init ticket's watchdog.
 */
#include "Home/Loading/LoadingCurtain.h"
#include "Core/Time.h"
#include "Home/Loading/QuamelLoader.h"
#include "Render/Camera.h"
#include "Render/MeshRenderer.h"
#include "Scene/Object.h"
#include "support/EngineFixture.h"

#include <string>
#include <vector>

using namespace quamel;

namespace {

class LoadingCurtainTest : public testing_support::EngineFixture {
protected:
    // The tag and the Camera component together make this the main camera, which the curtain needs
    // before it takes its init ticket or shows a loader.
    engine::Object& MakeHead()
    {
        engine::Object& head = World().Create("CenterEyeAnchor");
        head.Tag = engine::Camera::MainTag;
        head.AddComponent<engine::Camera>();
        return head;
    }

    // A null parent leaves the curtain at the root of the scene, which is how the tests without a
    // camera start.
    LoadingCurtain& MakeCurtain(engine::Object* parent)
    {
        return World().Create("LoadingCurtain", parent ? &parent->Transform : nullptr).AddComponent<LoadingCurtain>();
    }

    // MakeCurtain adds no renderer, so this relies on the LoadingCurtain having a MeshRenderer on
    // its own object.
    static bool Drawn(const LoadingCurtain& curtain)
    {
        return curtain.Object().GetComponent<engine::MeshRenderer>()->IsActiveAndEnabled();
    }
};

TEST_F(LoadingCurtainTest, TheCurtainStaysUpWhileAnyKeyIsHeldAndVanishesWithItsLoaderOnTheLast)
{
    LoadingCurtain& curtain = MakeCurtain(&MakeHead());
    Step();
    ASSERT_EQ(LoadingCurtain::Instance(), &curtain);
    ASSERT_TRUE(curtain.Tickets().contains(LoadingCurtain::InitTicketKey));
    // This pointer is kept for the whole test, which works because hiding deactivates the loader
    // and does not destroy it.
    QuamelLoader* loader = curtain.Loader();
    ASSERT_NE(loader, nullptr);

    enum class Op { Acquire, Release };
    struct Case {
        Op Action;
        std::string Key;
        std::vector<std::string> Held;
    };
    // The cases run in order on one curtain, so each Held list is the result of all steps before
    // it. Empty keys change nothing, a second acquire of WorldHost adds no second ticket, so one
    // release drops it, and "worldhost" does not match because keys are case-sensitive.
    const Case cases[] = {
        {Op::Release, LoadingCurtain::InitTicketKey, {}},
        {Op::Acquire, "", {}},
        {Op::Acquire, "WorldHost", {"WorldHost"}},
        {Op::Acquire, "ConnectingOverlay", {"ConnectingOverlay", "WorldHost"}},
        {Op::Acquire, "WorldHost", {"ConnectingOverlay", "WorldHost"}},
        {Op::Release, "", {"ConnectingOverlay", "WorldHost"}},
        {Op::Release, "worldhost", {"ConnectingOverlay", "WorldHost"}},
        {Op::Release, "WorldHost", {"ConnectingOverlay"}},
        {Op::Release, "ConnectingOverlay", {}},
        {Op::Release, "ConnectingOverlay", {}},
        {Op::Acquire, "AvatarPickerMenu_Modal", {"AvatarPickerMenu_Modal"}},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE((step.Action == Op::Acquire ? "acquire '" : "release '") + step.Key + "'");
        if (step.Action == Op::Acquire)
            curtain.AcquireTicket(step.Key);
        else
            curtain.ReleaseTicket(step.Key);
        // The comparison depends on order: ConnectingOverlay is expected before WorldHost although
        // it was acquired later, so the ticket set must iterate in sorted order.
        const std::vector<std::string> held(curtain.Tickets().begin(), curtain.Tickets().end());
        EXPECT_EQ(held, step.Held);
        // Quad and loader go and come back in the call itself, not a frame later.
        const bool up = !step.Held.empty();
        EXPECT_EQ(curtain.IsCurtainUp(), up);
        EXPECT_EQ(Drawn(curtain), up);
        EXPECT_EQ(loader->Object().ActiveSelf(), up);
        Step();
    }

    // The unmatched key is still logged, with wasPresent=False and both real tickets left in the
    // count.
    EXPECT_TRUE(Logged("[LoadingCurtain] ReleaseTicket('worldhost'); wasPresent=False; tickets_remaining=2 "
                       "(ConnectingOverlay,WorldHost)"));
    EXPECT_TRUE(
        Logged("[LoadingCurtain] AcquireTicket('ConnectingOverlay'); tickets=2; spawning/showing QuamelLoader"));
    // Three releases end with an empty set: the init ticket, ConnectingOverlay, and
    // ConnectingOverlay again when nothing is held. The repeated one logs the message too.
    EXPECT_EQ(CountLogged("[LoadingCurtain] last ticket released → FadeOut + HideQuamelLoader"), 3);
    EXPECT_EQ(CountLogged("ReleaseTicket('')"), 0);
    EXPECT_EQ(CountLogged("AcquireTicket('')"), 0);
    // Every acquire shows the one loader again; none makes a second.
    EXPECT_EQ(World().FindAll<QuamelLoader>(true).size(), 1U);
    EXPECT_EQ(curtain.Loader(), loader);
    EXPECT_EQ(loader->Object().Name, LoadingCurtain::LoaderName);
    EXPECT_EQ(loader->Object().Layer(), 7);
}

TEST_F(LoadingCurtainTest, TheInitTicketWaitsForACameraAndTheWatchdogDropsOnlyItAfterNinetySeconds)
{
    LoadingCurtain& curtain = MakeCurtain(nullptr);
    // One simulated second without a camera is still inside the three-second wait, so no init
    // ticket is taken yet.
    Step(0.25, 4);
    EXPECT_FALSE(curtain.HasActiveTickets());
    EXPECT_TRUE(curtain.IsCurtainUp()) << "drawn from its first frame, ticket or not";

    curtain.Object().Transform.SetParent(&MakeHead().Transform, false);
    Step();
    ASSERT_TRUE(curtain.Tickets().contains(LoadingCurtain::InitTicketKey));
    // Read in the same frame in which the ticket was first seen, so the measured hold does not
    // lose a frame against the lower bound below.
    const double takenAt = engine::Time::Unscaled();
    curtain.AcquireTicket("WorldHost");

    // At 0.25 s a frame, ninety seconds take about 360 frames.
    ASSERT_TRUE(RunUntil([&] { return !curtain.Tickets().contains(LoadingCurtain::InitTicketKey); }, 30, 0.25));
    const double heldFor = engine::Time::Unscaled() - takenAt;
    EXPECT_GE(heldFor, LoadingCurtain::InitTicketTimeoutSec);
    // The 1.5 s margin lets the watchdog notice its deadline up to six of these frames late.
    EXPECT_LE(heldFor, LoadingCurtain::InitTicketTimeoutSec + 1.5);
    EXPECT_TRUE(Logged("[LoadingCurtain] init ticket still held after 90s (stalled world transfer?); force-releasing "
                       "so the user isn't stranded behind the curtain."));
    // The world host's key is not the watchdog's to drop.
    EXPECT_TRUE(curtain.Tickets().contains("WorldHost"));
    EXPECT_TRUE(Drawn(curtain));
}

TEST_F(LoadingCurtainTest, TheWatchdogEndsQuietlyOnceTheInitTicketIsReleasedInTime)
{
    LoadingCurtain& curtain = MakeCurtain(&MakeHead());
    Step();
    // A second key keeps the curtain up after the init ticket goes, so the last check can tell
    // that release from one that empties the set.
    curtain.AcquireTicket("WorldHost");
    Step(1, 30);
    curtain.ReleaseTicket(LoadingCurtain::InitTicketKey);
    // 30 s before the release and 70 s after make 100 s, which is past the ninety-second limit. A
    // watchdog still acting on the ticket would have logged by now.
    Step(1, 70);
    EXPECT_FALSE(Logged("init ticket still held"));
    // A forced release would add a second line for this key, so exactly one means that only the
    // test released it.
    EXPECT_EQ(CountLogged("ReleaseTicket('LoadingCurtain.Init')"), 1);
    EXPECT_TRUE(curtain.IsCurtainUp());
}

TEST_F(LoadingCurtainTest, WithoutACameraTheCurtainStaysDrawnAndItsLoaderFollowsACameraThatComesInTime)
{
    LoadingCurtain& curtain = MakeCurtain(nullptr);
    ASSERT_TRUE(RunUntil([&] { return Logged("no main camera found within 3s"); }, 10, 0.25));
    EXPECT_FALSE(curtain.HasActiveTickets());
    EXPECT_TRUE(Drawn(curtain));

    // A pulse must be harmless while there is no loader, both before a ticket is held and after
    // one has failed to produce a loader.
    curtain.PulseLetter(0);
    curtain.AcquireTicket("ConnectingOverlay");
    EXPECT_TRUE(Logged("no main camera for the QuamelLoader"));
    EXPECT_EQ(curtain.Loader(), nullptr);
    curtain.PulseLetter(0);
    EXPECT_TRUE(World().FindAll<QuamelLoader>(true).empty()) << "a pulse without a loader makes none";

    // The acquire found no camera, but the curtain goes on looking for one. After two seconds a
    // head appears, and the next frame creates the loader under it.
    Step(1, 2);
    engine::Object& head = MakeHead();
    Step();
    ASSERT_NE(curtain.Loader(), nullptr);
    EXPECT_EQ(curtain.Loader()->Transform().Parent(), &head.Transform);
    EXPECT_EQ(curtain.Loader()->Transform().LocalPosition(), glm::vec3(0, -0.08F, 0.7F));
}

TEST_F(LoadingCurtainTest, ALaterCurtainTakesOverTheInstanceAndADestroyedOneLeavesNone)
{
    engine::Object& head = MakeHead();
    LoadingCurtain& first = MakeCurtain(&head);
    LoadingCurtain& second = MakeCurtain(&head);
    // No frame has run since the second curtain was created, so adding the component is enough to
    // take over the instance.
    EXPECT_EQ(LoadingCurtain::Instance(), &second);
    // The first curtain no longer owns the instance, so its destruction must not clear the pointer
    // to the second.
    engine::Destroy(&first.Object());
    Step();
    EXPECT_EQ(LoadingCurtain::Instance(), &second);
    engine::Destroy(&second.Object());
    Step();
    EXPECT_EQ(LoadingCurtain::Instance(), nullptr);
}

} // namespace
