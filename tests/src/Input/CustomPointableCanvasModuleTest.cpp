/*
 * Drives the canvas input module with pointer events raised by hand and compares the ordered
 * record of what the panel and its buttons report. Raise hands an event to the PointableCanvas,
 * the module works through it in its pass during the next Step, and clicks and canvas events are
 * appended to Heard. TakeHeard empties that record, so each comparison covers only what came since
 * the last one. Further tests check projection onto the canvas, registration through the bridge,
 * the rivalry between modules, and a simulated controller ray from end to end.
 */
#include "Input/CustomPointableCanvasModule.h"
#include "Canvas/Button.h"
#include "Canvas/ControllerRayPointer.h"
#include "Canvas/EventHandlers.h"
#include "Canvas/Image.h"
#include "Canvas/Label.h"
#include "Canvas/PointableCanvas.h"
#include "Canvas/StandaloneInputModule.h"
#include "Input/CustomPointableCanvasBridge.h"
#include "Input/PointerInput.h"
#include "Render/Mesh.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "Xr/TrackedPoseDriver.h"
#include "engine/Canvas/CanvasFixture.h"
#include "support/AllocationCounter.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace engine;
using namespace engine::ui;
using quamel::CustomPointableCanvasModule;

namespace {

/// Writes down the drag events that reach its object, with where the pointer was.
class DragProbe : public Component, public BeginDragHandler, public DragHandler, public EndDragHandler {
public:
    std::vector<std::string> Heard;
    // Holds the latest beginning and is not cleared when a drag ends, so it can still be read
    // after the release.
    glm::vec2 BeganAt{0};
    void OnBeginDrag(PointerEventData& data) override
    {
        Heard.emplace_back("begin");
        BeganAt = data.Position;
    }
    // Has to be there for the interface; only the two ends of a drag are recorded.
    void OnDrag(PointerEventData&) override {}
    void OnEndDrag(PointerEventData&) override { Heard.emplace_back("end"); }
};

/// A pointable panel with its bridge and the scene's module; pointer events are raised on the panel by hand, at
/// canvas points, as a ray would raise them.
class CustomPointableCanvasModuleTest : public canvas_test::CanvasFixture {
protected:
    void SetUp() override
    {
        // The base makes the World and Panel that the lines below use, so it has to run first.
        CanvasFixture::SetUp();
        Module = &quamel::BuildEventSystem(World());
        Pointable = &quamel::MakeCanvasPointable(*Panel);
        Listen(CustomPointableCanvasModule::WhenSelected(), "selected");
        Listen(CustomPointableCanvasModule::WhenUnselected(), "unselected");
        Listen(CustomPointableCanvasModule::WhenSelectableHovered(), "hovered");
        Listen(CustomPointableCanvasModule::WhenSelectableUnhovered(), "unhovered");
        // The bridge registers the panel a frame after it starts.
        Step(1.0 / 72, 2);
    }

    void Listen(CustomPointableCanvasModule::CanvasEvent& event, std::string name)
    {
        event.Subscribe(Panel, [this, name](const PointableCanvasEventArgs& args) {
            // Hovered can be null, as when the pointer has left everything; that is written as
            // "none", for example "unhovered none".
            Heard.push_back(name + " " + (args.Hovered ? args.Hovered->Name : "none"));
        });
    }

    Button& MakeButton(const std::string& name, glm::vec2 at = {0, 0})
    {
        // At 40 by 30 the button reaches 20 points to each side of its centre and 15 up and down.
        // The positions the tests raise count on this: {15, 0} is still on it, {80, 40} is not.
        RectTransform& rect = Element(name, nullptr, glm::vec2(0.5F), {40, 30}, at);
        rect.Object().AddComponent<ui::Image>();
        auto& button = rect.Object().AddComponent<Button>();
        button.OnClick.Subscribe(&button, [this, &button] { Heard.push_back("click " + button.Object().Name); });
        return button;
    }

    void Raise(PointerEventType type, glm::vec2 at = {0, 0}, int id = 7)
    {
        // Events with the same id belong to one pointer, so calls that leave the id out carry on
        // pointer 7. The canvas point is turned into a world pose, which the module must project
        // back.
        Pointable->RaisePointerEvent({id, type, {Panel->CanvasToWorld(at), Rotation::Yaw(0)}});
    }
    std::vector<std::string> TakeHeard() { return std::exchange(Heard, {}); }

    CustomPointableCanvasModule* Module = nullptr;
    PointableCanvas* Pointable = nullptr;
    std::vector<std::string> Heard;
};

TEST_F(CustomPointableCanvasModuleTest, APressAndReleaseInOneFrameClickAndRaiseOnlyTheSelectedEvent)
{
    Button& ok = MakeButton("Ok");
    Step();
    Raise(PointerEventType::Hover);
    Step();
    EXPECT_TRUE(ok.IsHovered());
    // With no Step between them, press and release reach the module in the same pass. The click
    // then comes before the selected event, and no unselected event follows.
    Raise(PointerEventType::Select);
    Raise(PointerEventType::Unselect);
    Step();
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"hovered Ok", "click Ok", "selected Ok"}));
    EXPECT_EQ(EventSystem::Current().SelectedObject(), &ok.Object());

    // A release on its own frame tells of the selection it leaves.
    Raise(PointerEventType::Select);
    Step();
    Raise(PointerEventType::Unselect);
    Step();
    Raise(PointerEventType::Unhover);
    Step();
    // The unhover names nothing because the pointer is already off the button when the event is
    // raised.
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"selected Ok", "click Ok", "unselected Ok", "unhovered none"}));
    EXPECT_FALSE(ok.IsHovered());
}

TEST_F(CustomPointableCanvasModuleTest, APointerCancelledWhilePressingIsLetGoAtOnceAndEndedInTheNextPass)
{
    Button& ok = MakeButton("Ok");
    auto& drag = ok.Object().AddComponent<DragProbe>();
    Step();
    Raise(PointerEventType::Hover);
    Raise(PointerEventType::Select);
    Step();
    // Still inside the button, whose edge is at 20, but far enough from the press to begin a drag.
    Raise(PointerEventType::Move, {15, 0});
    Step();
    ASSERT_EQ(drag.Heard, (std::vector<std::string>{"begin"}));
    EXPECT_EQ(ok.CurrentState(), Selectable::State::Pressed);

    // The press lifts inside the cancel; the exit and the end of the drag come with the next pass.
    Raise(PointerEventType::Cancel);
    // Read before any Step, so the press must have been lifted within the Cancel call itself.
    EXPECT_NE(ok.CurrentState(), Selectable::State::Pressed);
    EXPECT_TRUE(ok.IsHovered());
    Step();
    EXPECT_FALSE(ok.IsHovered());
    EXPECT_EQ(drag.Heard, (std::vector<std::string>{"begin", "end"}));
    // A cancelled press gives neither a click nor an unselected event, only the unhover.
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"hovered Ok", "selected Ok", "unhovered none"}));

    // Events of a pointer that is gone are ignored.
    Raise(PointerEventType::Select);
    Raise(PointerEventType::Unselect);
    Step();
    EXPECT_TRUE(TakeHeard().empty());
}

TEST_F(CustomPointableCanvasModuleTest, ADragBeginsAtThePressPositionUnlessToldOtherwise)
{
    auto& area = Element("Area", nullptr, glm::vec2(0.5F), {200, 100}).Object();
    area.AddComponent<ui::Image>();
    auto& drag = area.AddComponent<DragProbe>();
    Step();
    const struct {
        bool FromPress;
        // Where the drag should say it began. From the press that is {0, 0}. Otherwise it is the
        // first move that goes far enough: 6 is too short, 12 is enough, and the move to 18 comes
        // too late to count.
        glm::vec2 BeganAt;
    } cases[] = {{true, {0, 0}}, {false, {12, 0}}};
    for (const auto& c : cases) {
        Module->SetUseInitialPressPositionForDrag(c.FromPress);
        Raise(PointerEventType::Hover);
        Raise(PointerEventType::Select);
        Step();
        for (const float x : {6.0F, 12.0F, 18.0F}) {
            Raise(PointerEventType::Move, {x, 0});
            // One step for each move, so that the module sees 6, 12 and 18 in turn instead of only
            // the last.
            Step();
        }
        Raise(PointerEventType::Unselect, {18, 0});
        // Ends pointer 7, so that the next round can hover with the same id without being refused
        // as live.
        Raise(PointerEventType::Unhover);
        Step();
        EXPECT_EQ(drag.BeganAt, c.BeganAt) << c.FromPress;
    }
    EXPECT_EQ(drag.Heard, (std::vector<std::string>{"begin", "end", "begin", "end"}));
}

TEST_F(CustomPointableCanvasModuleTest, PointersThatEndArePassedOnceMoreAndThenForgotten)
{
    const glm::vec2 spots[] = {{-60, 0}, {0, 0}, {60, 0}};
    for (int i = 0; i < 3; ++i)
        MakeButton("B" + std::to_string(i), spots[i]);
    Step();
    for (int i = 0; i < 3; ++i)
        Raise(PointerEventType::Hover, spots[i], i);
    Step();
    // Pointers 0 and 1 end while 2 stays. Three passes follow, yet each ended pointer may report
    // its unhover only once.
    Raise(PointerEventType::Unhover, spots[0], 0);
    Raise(PointerEventType::Unhover, spots[1], 1);
    Step(1.0 / 72, 3);
    EXPECT_EQ(TakeHeard(),
              (std::vector<std::string>{"hovered B0", "hovered B1", "hovered B2", "unhovered none", "unhovered none"}));
    // Pointer 2 goes straight from B2 to B1, which pointer 1 has left. Moving between two buttons
    // tells of the new one and raises no unhover for the old.
    Raise(PointerEventType::Move, spots[1], 2);
    Step();
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"hovered B1"}));
}

TEST_F(CustomPointableCanvasModuleTest, PointsProjectStraightOntoTheCanvasUnlessTheyLieAMetreBehindIt)
{
    // Turned by 90 degrees, the canvas looks along +x and its plane is x = 1. Projection sets x to
    // 1 and keeps y and z, and points with a larger x are behind it: 1.5 is half a metre behind,
    // 2.5 a metre and a half.
    Panel->Transform().SetPositionAndRotation({1, 2, 3}, Rotation::Yaw(90));
    const engine::Transform& canvas = Panel->Transform();
    const struct {
        const char* Where;
        glm::vec3 Point;
        std::optional<glm::vec3> Expected;
    } cases[] = {
        {"on the plane", {1, 2.5F, 2}, glm::vec3(1, 2.5F, 2)},
        {"in front, to the side", {0.2F, 2, 3.4F}, glm::vec3(1, 2, 3.4F)},
        {"half a metre behind", {1.5F, 2, 3}, glm::vec3(1, 2, 3)},
        {"a metre and a half behind", {2.5F, 2, 3}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto projected = CustomPointableCanvasModule::ProjectOntoCanvas(c.Point, canvas);
        ASSERT_EQ(projected.has_value(), c.Expected.has_value()) << c.Where;
        // The ASSERT above has made sure that both optionals are filled or both empty, so Expected
        // can be read here.
        if (projected)
            EXPECT_LT(glm::distance(*projected, *c.Expected), 1e-5F) << c.Where;
    }

    // A pointer reported where no projection reaches is over nothing, not over what lies at the world's origin.
    Panel->Transform().SetPositionAndRotation({0, 0, 0}, Rotation::Yaw(0));
    Button& ok = MakeButton("Ok");
    Step();
    // At yaw 0 behind means +z, so z = 1.5 is past the metre. Ok lies at the canvas centre, which
    // is now the world's origin, and would be hovered if a missing projection were taken as zero.
    Pointable->RaisePointerEvent({7, PointerEventType::Hover, {{0.5F, 0, 1.5F}, Rotation::Yaw(0)}});
    Step();
    EXPECT_FALSE(ok.IsHovered());
}

TEST_F(CustomPointableCanvasModuleTest, TheBridgeRegistersItsCanvasOnceFromItsStartOnly)
{
    Button& ok = MakeButton("Ok");
    Step();
    auto* bridge = Panel->Object().GetComponent<quamel::CustomPointableCanvasBridge>();
    ASSERT_TRUE(bridge && bridge->Registered());
    // The bridge has registered the canvas already, so this second call must only log.
    CustomPointableCanvasModule::RegisterPointableCanvas(*Pointable);
    EXPECT_TRUE(Logged("is registered already"));
    // A second hover of a live pointer is refused and leaves it as it was.
    Raise(PointerEventType::Hover);
    // {80, 40} is off the button: had this hover been accepted, Ok would no longer be hovered.
    Raise(PointerEventType::Hover, {80, 40});
    Step();
    EXPECT_TRUE(Logged("pointer 7 is live already"));
    EXPECT_TRUE(ok.IsHovered());

    // Deactivated, the canvas lets its pointers go and stays unregistered once it is back.
    Panel->Object().SetActive(false);
    Step();
    EXPECT_FALSE(ok.IsHovered());
    Panel->Object().SetActive(true);
    // One step more than SetUp gives the bridge to register, so the canvas is not merely late in
    // coming back.
    Step(1.0 / 72, 3);
    Raise(PointerEventType::Hover);
    Step();
    EXPECT_FALSE(ok.IsHovered());
    EXPECT_FALSE(bridge->Registered());
}

TEST_F(CustomPointableCanvasModuleTest, InExclusiveModeOtherModulesOnItsObjectAreSwitchedOff)
{
    Object& holder = World().Create("Other modules");
    auto& other = holder.AddComponent<StandaloneInputModule>();
    // Shares its object with the standalone module, which is the one it switches off. The module
    // from SetUp is on as well, but Instance must give the newer one.
    auto& module = holder.AddComponent<CustomPointableCanvasModule>();
    Step();
    EXPECT_FALSE(other.Enabled());
    EXPECT_EQ(CountLogged("CustomPointableCanvasModule: Disabling StandaloneInputModule."), 1);
    EXPECT_EQ(CustomPointableCanvasModule::Instance(), &module);

    // The first module made is off too, so the other becomes current while this one is off.
    Module->SetEnabled(false);
    module.SetEnabled(false);
    // Stays on only because both canvas modules are off; as soon as the one beside it returns, it
    // is switched off again.
    other.SetEnabled(true);
    Step();
    EXPECT_EQ(EventSystem::Current().CurrentInputModule(), &other);
    module.SetEnabled(true);
    Step();
    EXPECT_FALSE(other.Enabled());
    EXPECT_EQ(CountLogged("CustomPointableCanvasModule: Disabling StandaloneInputModule."), 2);
    // The switch-off is checked after one step, the change of the current module after a second.
    Step();
    EXPECT_EQ(EventSystem::Current().CurrentInputModule(), &module);
}

TEST_F(CustomPointableCanvasModuleTest, ANewEngineStartsWithoutAModuleOrListeners)
{
    EXPECT_EQ(CustomPointableCanvasModule::Instance(), Module);
    // Module, Pointable and Panel belong to the world that ends here and must not be used
    // afterwards. The checks below go through static calls, whose state would outlast that world
    // if it were not cleared.
    Restart();
    EXPECT_EQ(CustomPointableCanvasModule::Instance(), nullptr);
    EXPECT_EQ(CustomPointableCanvasModule::WhenSelectableHovered().Count(), 0U);
}

TEST_F(CustomPointableCanvasModuleTest, AControllerRayClicksThroughTheModuleAndAStillOneCostsNoAllocations)
{
    SimulatedDevice& headset = PlaySimulatedHeadset();
    ControllerState& right = headset.Script().Controllers[1];
    right.Active = right.AimTracked = true;
    // The ray starts 1.5 m in front of the panel and runs along +z, meeting it a little off centre
    // but still on the button.
    right.Aim = {{0.05F, 0, -1.5F}, Rotation::Yaw(0)};
    auto& aim = World().Create("ControllerPointerPose");
    aim.AddComponent<TrackedPoseDriver>().Tracked = TrackedPoseDriver::Source::RightAim;
    aim.AddComponent<ControllerRayPointer>();
    Button& ok = MakeButton("Ok");
    auto& caption = Element("Caption", &ok.Object()).Object().AddComponent<Label>();
    caption.Text = "<b>Ok</b>";
    // The caption lies over the button and would otherwise take the hit itself.
    caption.RaycastTarget = false;
    // The ray has to hover the button before the trigger goes down.
    Step(1.0 / 72, 2);
    right.Buttons = static_cast<std::uint32_t>(XrButton::Trigger);
    Step();
    right.Buttons = 0;
    // Three steps of 0.2 s leave 0.6 s for the release to play out before the still stretch is
    // measured.
    Step(0.2, 3);
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"hovered Ok", "selected Ok", "click Ok", "unselected Ok"}));

    // If the version is the same after thirty frames, the panel's mesh was not rebuilt for a ray
    // that does not move.
    const std::uint64_t version = Panel->Mesh()->Version();
    // GTEST_SKIP returns from the test, so the mesh and hover checks at the end are left out too
    // where allocations cannot be counted.
    if (!testing_support::AllocationCounter::Available())
        GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
    testing_support::AllocationCounter::Start();
    // Only the steps stand between Start and Stop, since a check in between could add allocations
    // of its own.
    Step(1.0 / 72, 30);
    EXPECT_EQ(testing_support::AllocationCounter::Stop(), 0);
    EXPECT_EQ(Panel->Mesh()->Version(), version);
    EXPECT_TRUE(ok.IsHovered());
}

} // namespace
