#include "Canvas/ControllerRayPointer.h"
#include "Canvas/Canvas.h"
#include "Canvas/PointableCanvas.h"
#include "Render/Layers.h"
#include "Render/LineRenderer.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "Xr/TrackedPoseDriver.h"
#include "engine/Canvas/CanvasFixture.h"

#include <glm/geometric.hpp>

#include <string>
#include <utility>
#include <vector>

using namespace engine;
using namespace engine::ui;

namespace {

class ControllerRayPointerTest : public canvas_test::CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        Headset = &PlaySimulatedHeadset();
        Right().Active = Right().AimTracked = true;
        auto& aim = World().Create("ControllerPointerPose");
        aim.AddComponent<TrackedPoseDriver>().Tracked = TrackedPoseDriver::Source::RightAim;
        Ray = &aim.AddComponent<ControllerRayPointer>();
        Listen(Panel->Object().AddComponent<PointableCanvas>(), "panel");
    }

    ControllerState& Right() { return Headset->Script().Controllers[1]; }
    void Trigger(bool held) { Right().Buttons = held ? static_cast<std::uint32_t>(XrButton::Trigger) : 0; }
    /// Aims the right controller from 1.5 m in front of the panel at a point of its plane, and runs the frame.
    void AimAt(glm::vec2 at)
    {
        Right().Aim = {{at.x, at.y, -1.5F}, Rotation::Yaw(0)};
        Step();
    }

    /// Writes down each event the canvas raises, as "panel hover 101".
    void Listen(PointableCanvas& canvas, std::string name)
    {
        canvas.WhenPointerEventRaised.Subscribe(&canvas, [this, name](const PointerEvent& event) {
            static const char* const kinds[] = {"hover", "unhover", "select", "unselect", "move", "cancel"};
            Heard.push_back(name + " " + kinds[static_cast<int>(event.Type)] + " " + std::to_string(event.Identifier));
            LastPoint = event.Pose.Position;
        });
    }
    std::vector<std::string> TakeHeard() { return std::exchange(Heard, {}); }

    SimulatedDevice* Headset = nullptr;
    ControllerRayPointer* Ray = nullptr;
    std::vector<std::string> Heard;
    glm::vec3 LastPoint{0};
};

TEST_F(ControllerRayPointerTest, TheRayHoversSelectsAndLeavesTheCanvasItMeetsAndItsLineEndsThere)
{
    AimAt({0.1F, 0.05F});
    AimAt({0.2F, 0.05F});
    ASSERT_TRUE(Ray->LastHit().has_value());
    EXPECT_LT(glm::distance(LastPoint, glm::vec3(0.2F, 0.05F, 0)), 1e-4F);
    LineRenderer& line = *Ray->Line();
    EXPECT_EQ(line.Object().Layer(), Layers::Overlay);
    ASSERT_EQ(line.Positions.size(), 2U);
    EXPECT_LT(glm::distance(line.Positions[1], glm::vec3(0.2F, 0.05F, 0)), 1e-4F);

    Trigger(true);
    Step();
    Trigger(false);
    Step();
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"panel hover 101", "panel move 101", "panel move 101",
                                                     "panel select 101", "panel unselect 101", "panel move 101"}));

    // Aimed past the panel the ray runs its default length; a trigger held as it comes back selects nothing.
    Right().Aim.Rotation = Rotation::Yaw(90);
    Step();
    EXPECT_NEAR(glm::distance(line.Positions[0], line.Positions[1]), Ray->DefaultLength, 1e-4F);
    Trigger(true);
    Step();
    AimAt({0, 0});
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"panel unhover 101", "panel hover 101"}));

    // Going away without a press unhovers, and hides the line.
    Trigger(false);
    Step();
    Right().Active = false;
    Step();
    EXPECT_FALSE(line.Enabled());
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"panel move 101", "panel unhover 101"}));
}

TEST_F(ControllerRayPointerTest, ASelectKeepsToItsCanvasPastTheEdgeAndIsCancelledWhenTheControllerGoesAway)
{
    AimAt({0, 0});
    Trigger(true);
    Step();
    AimAt({1.5F, 0});
    // Off the panel's rect, but on its plane: the press goes on and the line ends there.
    EXPECT_LT(glm::distance(LastPoint, glm::vec3(1.5F, 0, 0)), 1e-4F);
    EXPECT_TRUE(Ray->Selecting());
    EXPECT_LT(glm::distance(Ray->Line()->Positions[1], glm::vec3(1.5F, 0, 0)), 1e-4F);
    Right().AimTracked = false;
    Step();
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"panel hover 101", "panel move 101", "panel select 101",
                                                     "panel move 101", "panel cancel 101"}));
    EXPECT_FALSE(Ray->Selecting());
}

TEST_F(ControllerRayPointerTest, OnlyTheNearestFrontOfAPointableCanvasWithinReachTakesTheRay)
{
    auto& front = World().Create("Front");
    front.Transform.SetPosition({0, 0, -0.5F});
    auto& near = front.AddComponent<Canvas>();
    near.Size = {100, 100};
    near.Scale = 0.01F;
    Listen(front.AddComponent<PointableCanvas>(), "front");
    AimAt({0, 0});
    AimAt({0.8F, 0});
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"front hover 101", "front unhover 101", "panel hover 101"}));

    // Out of reach, or seen from behind where it is not drawn, a canvas is not there.
    Ray->MaxDistance = 1;
    AimAt({0.8F, 0});
    Ray->MaxDistance = 20;
    Right().Aim = {{0.8F, 0, 1.5F}, Rotation::Yaw(180)};
    Step();
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"panel unhover 101"}));
}

} // namespace
