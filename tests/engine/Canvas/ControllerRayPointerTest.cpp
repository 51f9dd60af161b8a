#include "Canvas/ControllerRayPointer.h"
#include "Canvas/Button.h"
#include "Canvas/Image.h"
#include "Render/Layers.h"
#include "Render/LineRenderer.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "Xr/TrackedPoseDriver.h"
#include "Xr/XrDisplay.h"
#include "engine/Canvas/CanvasFixture.h"

#include <glm/geometric.hpp>

using namespace engine;
using namespace engine::ui;

namespace {

using ControllerRayPointerTest = canvas_test::CanvasFixture;

TEST_F(ControllerRayPointerTest, TheRightControllersAimAndTriggerClickAButtonAndTheRayEndsOnIt)
{
    auto device = std::make_unique<SimulatedDevice>();
    SimulatedDevice& headset = *device;
    headset.Start();
    XrDisplay display(Engine(), std::move(device));

    RectTransform& rect = Element("Ok", nullptr, glm::vec2(0.5F), {60, 30});
    rect.Object().AddComponent<ui::Image>();
    auto& button = rect.Object().AddComponent<Button>();
    int clicks = 0;
    button.OnClick.Subscribe(&button, [&] { ++clicks; });

    auto& aim = World().Create("ControllerPointerPose");
    aim.AddComponent<TrackedPoseDriver>().Tracked = TrackedPoseDriver::Source::RightAim;
    auto& ray = aim.AddComponent<ControllerRayPointer>();
    ControllerState& right = headset.Script().Controllers[1];
    right.Active = right.AimTracked = true;
    right.Aim = {{0.1F, 0.05F, -1.5F}, Rotation::Yaw(0)};
    Step(1.0 / 72, 2);

    ASSERT_TRUE(ray.LastHit().has_value());
    EXPECT_EQ(ray.LastHit()->Target.Get(), &button.Object());
    EXPECT_TRUE(button.IsHovered());
    LineRenderer& line = *ray.Line();
    EXPECT_EQ(line.Object().Layer(), Layers::Overlay);
    ASSERT_EQ(line.Positions.size(), 2U);
    EXPECT_LT(glm::distance(line.Positions[1], glm::vec3(0.1F, 0.05F, 0)), 1e-4F);

    right.Buttons = static_cast<std::uint32_t>(XrButton::Trigger);
    Step();
    right.Buttons = 0;
    Step();
    EXPECT_EQ(clicks, 1);

    // Aimed past the panel the ray runs its default length; a controller that goes away hides it.
    right.Aim.Rotation = Rotation::Yaw(90);
    Step();
    EXPECT_FALSE(button.IsHovered());
    EXPECT_NEAR(glm::distance(line.Positions[0], line.Positions[1]), ray.DefaultLength, 1e-4F);
    right.Active = false;
    Step();
    EXPECT_FALSE(line.Enabled());
    EXPECT_EQ(EventSystem::Current().Pointer(ray.PointerId()), nullptr);
}

} // namespace
