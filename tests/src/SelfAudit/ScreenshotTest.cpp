/*
 * Checks the two ways to get a screenshot: a request file that ScreenshotRequestHandler picks up,
 * and the repeated shot of PeriodicScreenshot. The tests write a request or set an interval, let
 * frames run, and then look at the files in the instance directory, the log and the decoded
 * pixels. Both components take their picture from the main camera, so a test that expects one
 * calls MakeScene first.
 */
#include "Core/Files.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "SelfAudit/InstancePaths.h"
#include "SelfAudit/PeriodicScreenshot.h"
#include "SelfAudit/ScreenshotRequestHandler.h"
#include "support/EngineFixture.h"

#include <regex>

using namespace quamel;

namespace {

class ScreenshotTest : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // graphics.
        ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    }

    /// A main camera looking at a red quad that fills the left half of its view.
    void MakeScene()
    {
        auto& cameraObject = World().Create("CenterEyeAnchor");
        cameraObject.Tag = engine::Camera::MainTag;
        cameraObject.Transform.SetPosition({0, 0, -1});
        auto& camera = cameraObject.AddComponent<engine::Camera>();
        camera.ClearFlags = engine::CameraClear::Color;
        camera.BackgroundColor = {0, 0, 1, 1};
        auto& quad = engine::Primitives::Create(engine::PrimitiveType::Quad, "left");
        // Two units wide and centred on x -1, the quad ends at x 0, the middle of the view. The
        // blue background fills the rest, and the unlit material keeps the red at exactly 255, 0,
        // 0.
        quad.Transform.SetPosition({-1, 0, 0});
        quad.Transform.SetLocalScale({2, 4, 1});
        quad.GetComponent<engine::MeshRenderer>()->SetMaterial(engine::Primitives::UnlitMaterial({1, 0, 0, 1}));
    }

    void Request(const std::string& content)
    {
        // The file appears whole, so a handler that polls for it can't read half a request.
        ASSERT_FALSE(engine::Files::WriteAtomic(InstancePaths::File("screenshot_request.txt"), content));
    }

    std::filesystem::path RequestFile() { return InstancePaths::File("screenshot_request.txt"); }
};

TEST(ScreenshotNames, ARequestLineNamesOnePngInTheInstanceDirectory)
{
    // Folders are dropped for both kinds of slash, and ".png" is added unless the name already
    // ends in it in either case: "view.jpg" becomes "view.jpg.png".
    const struct {
        std::string line;
        std::string name;
    } cases[] = {
        {"shot", "shot.png"},
        {"  shot.PNG  ", "shot.PNG"},
        {"a/b/../../etc/view.jpg", "view.jpg.png"},
        {"..\\..\\up", "up.png"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ScreenshotRequestHandler::PngNameFor(test.line), test.name) << test.line;
    // With no name left after trimming or after the last slash, the name is made of eight and six
    // digits instead.
    EXPECT_TRUE(
        std::regex_match(ScreenshotRequestHandler::PngNameFor("  "), std::regex(R"(ondemand-\d{8}-\d{6}\.png)")));
    EXPECT_TRUE(
        std::regex_match(ScreenshotRequestHandler::PngNameFor("dir/"), std::regex(R"(ondemand-\d{8}-\d{6}\.png)")));
}

TEST_F(ScreenshotTest, ARequestWritesTheMainCamerasViewUprightAndUnmirrored)
{
    MakeScene();
    World().Create("ScreenshotRequestHandler").AddComponent<ScreenshotRequestHandler>();
    Request("view\nignored second line");
    const auto png = std::filesystem::path(InstancePaths::File("view.png"));
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(png); }));
    EXPECT_FALSE(std::filesystem::exists(RequestFile()));
    EXPECT_TRUE(Logged("[ScreenshotRequestHandler] wrote " + png.string() + " ("));

    const auto bytes = engine::Files::ReadBytes(png).value_or("");
    const engine::ImagePixels pixels =
        engine::Image::Decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_EQ(pixels.Width, 1280);
    ASSERT_EQ(pixels.Height, 720);
    const auto at = [&](int x, int y) {
        // Four bytes per pixel, row after row: (100, 360) starts at byte (360 * 1280 + 100) * 4 =
        // 1,843,600.
        const std::size_t i = (static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)) * 4;
        return glm::ivec3(pixels.Rgba[i], pixels.Rgba[i + 1], pixels.Rgba[i + 2]);
    };
    EXPECT_EQ(at(100, 360), glm::ivec3(255, 0, 0)); // the quad is on the left, as the camera sees it
    EXPECT_EQ(at(1180, 360), glm::ivec3(0, 0, 255));
}

TEST_F(ScreenshotTest, WithoutAMainCameraARequestIsDroppedAndThePeriodicShotIsSilent)
{
    World().Create("ScreenshotRequestHandler").AddComponent<ScreenshotRequestHandler>();
    auto& periodic = World().Create("PeriodicScreenshot").AddComponent<PeriodicScreenshot>();
    periodic.IntervalSeconds = 0.2F;
    Request("nothing");
    ASSERT_TRUE(RunUntil([&] { return !std::filesystem::exists(RequestFile()); }));
    EXPECT_TRUE(Logged("[ScreenshotRequestHandler] no main camera; dropping the request for nothing.png"));
    // Four frames of 0.5 s make two seconds, enough for a periodic shot even at its one-second
    // minimum, so its absence is due to the missing camera.
    Step(0.5, 4);
    EXPECT_FALSE(std::filesystem::exists(InstancePaths::File("nothing.png")));
    EXPECT_FALSE(std::filesystem::exists(InstancePaths::File("last-shot.png")));
}

TEST_F(ScreenshotTest, ThePeriodicShotComesOneIntervalAfterStartAtLeastASecondApart)
{
    MakeScene();
    auto& periodic = World().Create("PeriodicScreenshot").AddComponent<PeriodicScreenshot>();
    periodic.IntervalSeconds = 0.2F; // behaves as 1 s
    const auto shot = std::filesystem::path(InstancePaths::File("last-shot.png"));
    // 0.75 s is well past the 0.2 s asked for but short of the one-second minimum, so a shot here
    // would mean that the minimum was not applied.
    Step(0.25, 3);
    EXPECT_FALSE(std::filesystem::exists(shot));
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(shot); }, 10, 0.25));
}

} // namespace
