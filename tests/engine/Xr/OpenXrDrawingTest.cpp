#include "TestRuntime.h"

#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/RenderSettings.h"
#include "Xr/OpenXr/OpenXrDevice.h"
#include "Xr/TrackedPoseDriver.h"
#include "Xr/XrDisplay.h"
#include "support/EngineFixture.h"

#include <cstdlib>
#include <filesystem>

using namespace engine;
using testing_support::EngineFixture;
using testing_support::TestRuntime;

namespace {

// Where the bright pixels of a picture lie across it, from 0 (left edge) to 1 (right edge); -1 for none.
float BrightCentre(const TestRuntime::Picture& picture)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            if ((picture.At(x, y) >> 24) > 0x80) {
                sum += x + 0.5;
                ++count;
            }
    return count == 0 ? -1.0F : static_cast<float>(sum / count / picture.Width);
}

using OpenXrDrawingTest = EngineFixture;

TEST_F(OpenXrDrawingTest, EachEyeSeesTheSceneFromItsOwnPlace)
{
    TestRuntime runtime(DataDir);
    runtime.WriteScript("eye_size 64 48\nhead 0 1.6 0 0 0 0 1\n");
    std::string error;
    ASSERT_TRUE(Graphics::Start(&error)) << error;
    RenderSettings::SetAmbientMode(AmbientMode::Flat);
    RenderSettings::SetAmbientLight(glm::vec4(0, 0, 0, 1));

    // The rig stands 2 m along +x, turned to face +x; the head follows the headset inside its tracking space.
    auto& rig = World().Create("PlayerRig");
    rig.Transform.SetPositionAndRotation({2, 0, 0}, Rotation::Yaw(90));
    auto& space = World().Create("TrackingSpace", &rig.Transform);
    auto& head = World().Create("CenterEyeAnchor", &space.Transform);
    head.Tag = Camera::MainTag;
    head.AddComponent<TrackedPoseDriver>();
    auto& camera = head.AddComponent<Camera>();
    camera.ClearFlags = CameraClear::Color;
    camera.BackgroundColor = {0, 0, 0, 1};
    // A small white card half a metre straight ahead of the head, facing it: near enough for the eyes' separation
    // to shift it between them.
    auto& card = Primitives::Create(PrimitiveType::Quad);
    card.Transform.SetPositionAndRotation({2.5F, 1.6F, 0}, Rotation::Yaw(90));
    card.Transform.SetLocalScale(glm::vec3(0.1F));
    card.GetComponent<MeshRenderer>()->SetMaterial(Primitives::UnlitMaterial(glm::vec4(1)));

    auto device = std::make_unique<OpenXrDevice>(Graphics::Handles());
    ASSERT_TRUE(device->Start());
    OpenXrDevice& headset = *device;
    XrDisplay display(Engine(), std::move(device));
    ASSERT_TRUE(RunUntil([&] { return headset.Focused(); }));
    ASSERT_TRUE(RunUntil([&] { return runtime.HasOutput("eye-left.png") && runtime.HasOutput("eye-right.png"); }));
    Step(1.0 / 72, 2);

    if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
        for (const char* eye : {"eye-left.png", "eye-right.png"})
            std::filesystem::copy_file(runtime.Folder / eye,
                                       std::filesystem::path(folder) / (std::string("headset-") + eye),
                                       std::filesystem::copy_options::overwrite_existing);
    const float left = BrightCentre(runtime.ReadPicture("eye-left.png"));
    const float right = BrightCentre(runtime.ReadPicture("eye-right.png"));
    // The left eye, 3.2 cm to the left, sees the card right of its middle, and the right eye left of it.
    EXPECT_GT(left, 0.52F);
    EXPECT_LT(right, 0.48F);
    EXPECT_GT(right, 0);
    EXPECT_FALSE(runtime.HasOutput("errors.txt")) << runtime.ReadOutput("errors.txt");
    EXPECT_NEAR(glm::distance(head.Transform.Position(), glm::vec3(2, 1.6F, 0)), 0, 1e-4F);
}

} // namespace
