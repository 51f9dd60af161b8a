/*
 * Renders the procedural room through the rig's main camera and checks that the picture is neither
 * black nor flat. SetUp starts the graphics and ends the test if that fails.
 */
#include "Core/Files.h"
#include "Home/ProceduralRoom.h"
#include "Home/Rig/PlayerRig.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "support/EngineFixture.h"

#include <cstdlib>

using namespace quamel;

namespace {

class HomeViewTest : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    }
};

TEST_F(HomeViewTest, TheFallbackRoomIsLitAndSeenByTheRigsMainCamera)
{
    BuildProceduralRoom(World());
    engine::Object& rig = PlayerRig::Build(World());
    // Moves the eye to standing height and two units back, so the view looks along +z across the
    // room.
    rig.Transform.Find("TrackingSpace")->Find("CenterEyeAnchor")->SetLocalPosition({0, 1.6F, -2});
    Step();
    engine::Camera* camera = engine::Camera::Main();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->Object().Name, "CenterEyeAnchor");

    const auto png = engine::Image::CaptureCameraPngNow(*camera, 320, 180);
    if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
        (void)engine::Files::WriteAtomic(std::filesystem::path(folder) / "home-fallback-room.png",
                                         std::string(png.begin(), png.end()));
    const engine::ImagePixels pixels = engine::Image::Decode(png);
    // Lit, and not one flat colour: the walls, the floor and the furniture differ.
    long sum = 0;
    // Counts changes from one sample to the next, not different colours; a flat picture would give
    // 1, as the first sample differs from -1.
    int distinct = 0;
    glm::ivec3 previous(-1);
    // Takes one pixel in 97, about 594 of 57600. As 97 does not divide the width of 320, the
    // samples wander across the columns.
    for (std::size_t i = 0; i + 3 < pixels.Rgba.size(); i += 4 * 97) {
        const glm::ivec3 colour(pixels.Rgba[i], pixels.Rgba[i + 1], pixels.Rgba[i + 2]);
        sum += colour.r + colour.g + colour.b;
        distinct += colour != previous;
        previous = colour;
    }
    EXPECT_GT(sum, 0);
    EXPECT_GT(distinct, 20);
}

} // namespace
