#include "Canvas/Canvas.h"
#include "Canvas/ControllerRayPointer.h"
#include "Canvas/KeyboardPanel.h"
#include "Canvas/RectTransform.h"
#include "Input/CustomPointableCanvasBridge.h"
#include "Input/PointerInput.h"
#include "Scene/Object.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "Xr/SystemKeyboard.h"
#include "Xr/TrackedPoseDriver.h"
#include "engine/Render/RenderFixture.h"

using namespace engine;
using namespace engine::ui;

namespace {

using KeyboardPanelRayTest = render_test::RenderFixture;

TEST_F(KeyboardPanelRayTest, TheRightControllersTriggerTypesTheKeyItsRayIsOn)
{
    SimulatedDevice& headset = PlaySimulatedHeadset();
    quamel::BuildEventSystem(World());
    auto& aim = World().Create("ControllerPointerPose");
    aim.AddComponent<TrackedPoseDriver>().Tracked = TrackedPoseDriver::Source::RightAim;
    aim.AddComponent<ControllerRayPointer>();
    Step();

    auto keyboard = SystemKeyboard::Open({});
    KeyboardPanel* panel = World().FindFirst<KeyboardPanel>();
    ASSERT_NE(panel, nullptr);
    // The scene's input module takes the panel in; its bridge registers it a frame later.
    auto* bridge = panel->Object().GetComponent<quamel::CustomPointableCanvasBridge>();
    ASSERT_NE(bridge, nullptr);
    ASSERT_TRUE(RunUntil([&] { return bridge->Registered(); }));

    ControllerState& right = headset.Script().Controllers[1];
    right.Active = right.AimTracked = true;
    const auto pressAt = [&](const char* name) {
        const Object& key = panel->Object().Transform.Find(name)->Owner();
        const glm::vec3 target = panel->Object().GetComponent<Canvas>()->CanvasToWorld(
            key.GetComponent<RectTransform>()->CanvasRect().Center());
        const glm::vec3 from = headset.Script().Head.Position + glm::vec3(0.1F, -0.2F, 0);
        right.Aim = {from, Rotation::LookRotation(target - from)};
        Step(1.0 / 72, 2);
        right.Buttons = static_cast<std::uint32_t>(XrButton::Trigger);
        Step();
        right.Buttons = 0;
        Step();
    };
    pressAt("Key_o");
    pressAt("Key_k");
    EXPECT_EQ(keyboard->Text(), "ok");
    pressAt("Key_Done");
    EXPECT_EQ(keyboard->CurrentStatus(), SystemKeyboard::Status::Done);
    Step();
    EXPECT_EQ(World().FindFirst<KeyboardPanel>(), nullptr);
}

} // namespace
