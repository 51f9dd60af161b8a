/*
 * Tests which of several wanted popups a controller shows, and how a single popup is posed, parked
 * and faded. The controller remembers the wanted popups and shows the one of highest priority; a
 * covered one is hidden but stays wanted, and comes back once nothing above it is left. Show poses
 * a popup in front of the main camera, so a test makes its camera first. Whether a popup counts as
 * shown follows its fade, so most tests let time pass between a call and its check.
 */
#include "InRoom/Popups/PopupCanvas.h"
#include "InRoom/Popups/PopupController.h"

#include "Canvas/CanvasGroup.h"
#include "Physics/BoxCollider.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "UI/PopupAnimator.h"
#include "support/EngineFixture.h"

#include <glm/gtc/quaternion.hpp>

#include <stdexcept>
#include <string>
#include <vector>

using namespace quamel;

namespace {

/// A popup of any priority and keep-alive mode that counts its hooks.
class TestPopup : public PopupCanvas {
public:
    explicit TestPopup(PopupPriority priority, PopupKeepAlive mode = PopupKeepAlive::Hidden_CanvasGroup)
        : _priority(priority)
        , _mode(mode)
    {
    }

    PopupPriority Priority() const override { return _priority; }
    PopupKeepAlive KeepAliveMode() const override { return _mode; }

    int Shown = 0;
    int Hidden = 0;

protected:
    void OnShown() override { ++Shown; }
    void OnHidden() override { ++Hidden; }

private:
    PopupPriority _priority;
    PopupKeepAlive _mode;
};

class PopupStackTest : public testing_support::EngineFixture {
protected:
    // The first frame of an engine has no length; the fades below count from the second.
    void SetUp() override { Step(); }

    // The tag makes this the camera that popups are posed against. glm takes the w of a quaternion
    // first, so the default is no rotation, a look along +z.
    engine::Object& Camera(glm::vec3 position, glm::quat rotation = glm::quat(1, 0, 0, 0))
    {
        engine::Object& head = World().Create("Head");
        head.Tag = engine::Camera::MainTag;
        head.AddComponent<engine::Camera>();
        head.Transform.SetPositionAndRotation(position, rotation);
        return head;
    }

    TestPopup& Popup(const std::string& name, PopupPriority priority,
                     PopupKeepAlive mode = PopupKeepAlive::Hidden_CanvasGroup)
    {
        engine::Object& object = World().Create(name);
        // The group and the collider go on before the popup, so they are already there when it is
        // added.
        object.AddComponent<engine::ui::CanvasGroup>();
        object.AddComponent<engine::BoxCollider>();
        return object.AddComponent<TestPopup>(priority, mode);
    }

    // Makes a new controller at each call, so a test calls it once and keeps the reference: a
    // second controller removes itself.
    PopupController& Controller() { return World().Create("Popups").AddComponent<PopupController>(); }

    /// Lets the opening fade run out: until its alpha rises a popup does not count as shown.
    void Settle() { Step(0.2); }
};

TEST_F(PopupStackTest, OnlyTheTopWantedPopupShowsAndTheNextComesBackPosedAgain)
{
    engine::Object& head = Camera({0, 1.6F, 0});
    PopupController& stack = Controller();
    TestPopup& modal = Popup("Modal", PopupPriority::Modal);
    TestPopup& picker = Popup("Picker", PopupPriority::ModalAvatarPicker);

    stack.Show(&modal);
    // The 0.2 seconds outlast both fades: opening has reached full alpha after 0.18 and closing
    // has reached zero after 0.12.
    Settle();
    stack.Show(&picker);
    Settle();
    EXPECT_TRUE(picker.IsShown());
    EXPECT_FALSE(modal.IsShown());
    EXPECT_EQ(stack.TopMostVisible(), &picker);
    // A hidden popup is parked 1000 below the origin with its collider off, so nothing can hit it
    // where it last stood.
    EXPECT_EQ(modal.Transform().Position(), glm::vec3(0, -1000, 0));
    EXPECT_FALSE(modal.Object().GetComponent<engine::BoxCollider>()->Enabled());

    head.Transform.SetPosition({2, 1.6F, 0});
    stack.Hide(&picker);
    Settle();
    EXPECT_FALSE(picker.IsShown());
    EXPECT_TRUE(modal.IsShown());
    // The pose comes from where the head is now, not from the first Show: from (2, 1.6, 0) looking
    // along +z, 0.05 up and 1.1 ahead give (2, 1.65, 1.1).
    EXPECT_EQ(modal.Transform().Position(), glm::vec3(2, 1.65F, 1.1F));
    EXPECT_TRUE(modal.Object().GetComponent<engine::BoxCollider>()->Enabled());

    // Showing the popup that is already on top changes nothing, and does not pose it again.
    const int shows = modal.Shown;
    head.Transform.SetPosition({5, 1.6F, 0});
    stack.Show(&modal);
    EXPECT_EQ(modal.Shown, shows);
    EXPECT_EQ(modal.Transform().Position(), glm::vec3(2, 1.65F, 1.1F));
}

TEST_F(PopupStackTest, HidingAWantedPopupBelowTheTopStillRunsItsHide)
{
    Camera({0, 1.6F, 0});
    PopupController& stack = Controller();
    TestPopup& overlay = Popup("Overlay", PopupPriority::ConnectingOverlay, PopupKeepAlive::Hidden_Deactivated);
    TestPopup& menu = Popup("Menu", PopupPriority::QuickMenu);
    int hiddenEvents = 0;
    // Subscribed before the first Show, so the event's total can be compared with the hook's own
    // counter.
    overlay.OnHiddenEvent.Subscribe([&] { ++hiddenEvents; });

    stack.Show(&overlay);
    Settle();
    stack.Show(&menu);
    Settle();
    EXPECT_FALSE(overlay.Object().ActiveSelf());
    EXPECT_EQ(overlay.Transform().Position(), glm::vec3(0, -1000, 0));
    // The overlay was already hidden when the menu covered it, so the count is taken here and only
    // the explicit Hide is measured. It has to run the hooks once more although nothing changes on
    // screen; otherwise whoever waits for the close would never hear of it.
    const int hidesBefore = overlay.Hidden;
    stack.Hide(&overlay);
    Settle();
    EXPECT_TRUE(menu.IsShown());
    EXPECT_EQ(overlay.Hidden, hidesBefore + 1);
    EXPECT_EQ(hiddenEvents, hidesBefore + 1);
    EXPECT_FALSE(overlay.Object().ActiveSelf());
}

TEST_F(PopupStackTest, APopupShownBehindTheControllersBackIsHiddenByTheNextReconcile)
{
    Camera({0, 1.6F, 0});
    PopupController& stack = Controller();
    TestPopup& rogue = Popup("Rogue", PopupPriority::Debug);
    TestPopup& menu = Popup("Menu", PopupPriority::QuickMenu);
    // Register makes the popup known to the controller without making it wanted. That is how the
    // controller can find it later, when Show on the menu settles again which popup may be
    // visible.
    stack.Register(&rogue);
    rogue.Show();
    Settle();
    EXPECT_TRUE(rogue.IsShown());

    stack.Show(&menu);
    Settle();
    EXPECT_FALSE(rogue.IsShown());
    EXPECT_TRUE(menu.IsShown());
}

TEST_F(PopupStackTest, HideAllHidesEveryRegisteredPopupAndForgetsTheWanted)
{
    Camera({0, 1.6F, 0});
    PopupController& stack = Controller();
    TestPopup& a = Popup("A", PopupPriority::Modal);
    TestPopup& b = Popup("B", PopupPriority::ModalOverlay);
    // This one is registered but never shown, yet HideAll runs its hide hook too. The counters are
    // read without a step, as the hooks run within the call.
    stack.Register(&a);
    stack.Show(&b);

    stack.HideAll();
    EXPECT_EQ(a.Hidden, 1);
    EXPECT_EQ(b.Hidden, 1);
    EXPECT_EQ(stack.TopMostVisible(), nullptr);
}

TEST_F(PopupStackTest, LookingStraightDownPosesAlongWorldForward)
{
    // A quarter turn about x takes the forward direction from +z to straight down. Its level part
    // then has no length to normalise, so the pose must fall back to the world's +z: 1.1 ahead of
    // z = 1 is 2.1, and 0.05 above 1.5 is 1.55.
    Camera({1, 1.5F, 1}, glm::angleAxis(glm::radians(90.0F), glm::vec3(1, 0, 0)));
    TestPopup& popup = Popup("Popup", PopupPriority::Modal);
    popup.Show();
    const glm::vec3 position = popup.Transform().Position();
    EXPECT_NEAR(position.x, 1, 1e-5);
    EXPECT_NEAR(position.y, 1.55, 1e-5);
    EXPECT_NEAR(position.z, 2.1, 1e-5);
    EXPECT_NEAR(glm::dot(popup.Transform().Forward(), glm::vec3(0, 0, 1)), 1, 1e-5);
}

TEST_F(PopupStackTest, APopupUnderACameraIsNeitherPosedNorParked)
{
    engine::Object& head = Camera({0, 1.6F, 0});
    TestPopup& popup = Popup("Hud", PopupPriority::Modal);
    popup.Transform().SetParent(&head.Transform, false);
    popup.Transform().SetLocalPosition({0, 0, 0.5F});
    // A popup below the camera already moves with the head, so its local position has to survive
    // both the posing of Show and the parking of Hide.
    popup.Show();
    popup.Hide();
    EXPECT_EQ(popup.Transform().LocalPosition(), glm::vec3(0, 0, 0.5F));
}

TEST_F(PopupStackTest, AListenerThatThrowsIsLoggedAndThePopupStillShows)
{
    Camera({0, 1.6F, 0});
    TestPopup& popup = Popup("Popup", PopupPriority::Modal);
    // The exception must neither cut Show short nor vanish: its text is expected in the log.
    popup.OnShownEvent.Subscribe([] { throw std::runtime_error("listener broke"); });
    popup.Show();
    Settle();
    EXPECT_TRUE(popup.IsShown());
    EXPECT_TRUE(Logged("listener broke"));
}

TEST_F(PopupStackTest, ASecondControllerRemovesItselfAndTheFirstStays)
{
    PopupController& first = Controller();
    Controller();
    // The step gives the surplus controller time to go. Destroying the first one later must clear
    // Instance, or it would point to a dead object.
    Step();
    EXPECT_EQ(PopupController::Instance(), &first);
    Destroy(&first.Object());
    Step();
    EXPECT_EQ(PopupController::Instance(), nullptr);
}

TEST_F(PopupStackTest, OpeningFadesAndGrowsAndClosingFadesAndShrinks)
{
    Camera({0, 1.6F, 0});
    TestPopup& popup = Popup("Popup", PopupPriority::Modal);
    // Popup() adds only a group and a collider, so the animator came with the popup itself.
    ASSERT_NE(popup.Object().GetComponent<PopupAnimator>(), nullptr);
    const auto& group = *popup.Group;

    popup.Show();
    EXPECT_FLOAT_EQ(group.Alpha, 0);
    EXPECT_NEAR(popup.Transform().LocalScale().x, 0.92, 1e-6);
    // A popup whose fade has just begun does not count as shown yet.
    EXPECT_FALSE(popup.IsShown());
    Step(0.09);
    // Halfway through the 0.18 seconds a cubic ease-out stands at 1 - 0.5 * 0.5 * 0.5 = 0.875.
    EXPECT_NEAR(group.Alpha, 0.875, 1e-4);
    Step(0.09);
    EXPECT_FLOAT_EQ(group.Alpha, 1);
    EXPECT_FLOAT_EQ(popup.Transform().LocalScale().x, 1);

    popup.Hide();
    // Closing starts from full alpha and shrinks only to 0.94, not back to the 0.92 from which
    // opening grows.
    EXPECT_FLOAT_EQ(group.Alpha, 1);
    Step(0.12);
    EXPECT_FLOAT_EQ(group.Alpha, 0);
    EXPECT_NEAR(popup.Transform().LocalScale().x, 0.94, 1e-6);

    // Showing again during a close starts the opening from nothing.
    popup.Hide();
    Step(0.05);
    popup.Show();
    EXPECT_FLOAT_EQ(group.Alpha, 0);
}

TEST_F(PopupStackTest, ADeactivatedPopupClosesWithoutAnimation)
{
    Camera({0, 1.6F, 0});
    TestPopup& popup = Popup("Overlay", PopupPriority::ConnectingOverlay, PopupKeepAlive::Hidden_Deactivated);
    popup.Show();
    // Stops within the opening, so the scale is still on its way to 1. Hide then drops the alpha
    // to 0 within the call and leaves the scale as it was; a closing animation would have changed
    // it over the next frames.
    Step(0.1);
    const glm::vec3 scale = popup.Transform().LocalScale();
    popup.Hide();
    EXPECT_FLOAT_EQ(popup.Group->Alpha, 0);
    EXPECT_EQ(popup.Transform().LocalScale(), scale);
}

} // namespace
