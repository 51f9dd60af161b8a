#include "Core/Files.h"
#include "Core/Time.h"
#include "Home/Loading/CurtainBuilder.h"
#include "Home/Loading/LoadingCurtain.h"
#include "Home/Loading/QuamelLoader.h"
#include "Home/Rig/PlayerRig.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Scene/Object.h"
#include "support/EngineFixture.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace quamel;

namespace {

constexpr int Width = 640;
constexpr int Height = 360;
/// When the orbit stands with its two letters nearest the vertical both left of the middle (at 108 and 252
/// degrees), so that the right half of the Q is clear of them.
constexpr double ClearRightHalfAt = 0.6283185307 / 1.6 + 0.7853981634;

struct Picture {
    engine::ImagePixels Pixels;

    glm::ivec3 At(int x, int y) const
    {
        const auto i = static_cast<std::size_t>((y * Pixels.Width + x) * 4);
        return {Pixels.Rgba[i], Pixels.Rgba[i + 1], Pixels.Rgba[i + 2]};
    }
    /// Pixels of one kind in a box (rows from the bottom), as masses of its four quarters: bottom left, bottom
    /// right, top left, top right.
    template <class Match>
    glm::ivec4 Quarters(glm::ivec2 min, glm::ivec2 max, Match match) const
    {
        glm::ivec4 mass(0);
        const glm::ivec2 mid = (min + max) / 2;
        for (int y = std::max(min.y, 0); y < std::min(max.y, Pixels.Height); ++y)
            for (int x = std::max(min.x, 0); x < std::min(max.x, Pixels.Width); ++x)
                if (match(At(x, y)))
                    ++mass[(x >= mid.x ? 1 : 0) + (y >= mid.y ? 2 : 0)];
        return mass;
    }
    template <class Match>
    int Count(Match match) const
    {
        const glm::ivec4 all = Quarters({0, 0}, {Pixels.Width, Pixels.Height}, match);
        return all.x + all.y + all.z + all.w;
    }
};

bool Red(glm::ivec3 c)
{
    return c.r > 120 && c.g * 6 < c.r && c.b * 6 < c.r;
}
bool Coral(glm::ivec3 c)
{
    return c.r > 150 && c.g * 3 < c.r * 2 && c.b * 3 < c.r * 2 && c.g > c.r / 5;
}
bool OffWhite(glm::ivec3 c)
{
    return c.r > 170 && c.g > 170 && c.b > 170;
}

class CurtainPictureTest : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    }

    Picture Capture(engine::Camera& camera, const char* name)
    {
        const auto png = engine::Image::CaptureCameraPngNow(camera, Width, Height);
        if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
            (void)engine::Files::WriteAtomic(std::filesystem::path(folder) / name, std::string(png.begin(), png.end()));
        return {engine::Image::Decode(png)};
    }

    static glm::ivec2 OnScreen(engine::Camera& camera, glm::vec3 world)
    {
        const glm::vec4 clip = camera.ProjectionMatrix(static_cast<float>(Width) / Height)
                               * camera.WorldToCameraMatrix() * glm::vec4(world, 1);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return {static_cast<int>(std::lround((ndc.x + 1) * 0.5F * Width)),
                static_cast<int>(std::lround((ndc.y + 1) * 0.5F * Height))};
    }
};

TEST_F(CurtainPictureTest, TheCurtainHidesTheSceneWhileTheLoaderReadsUprightAndUnmirrored)
{
    engine::Object& rig = PlayerRig::Build(World());
    engine::Transform& head = *rig.Transform.Find("TrackingSpace")->Find("CenterEyeAnchor");
    head.SetLocalPosition({0, 1.6F, 0});
    LoadingCurtain* curtain = BuildLoadingCurtain(World(), rig);
    ASSERT_NE(curtain, nullptr);
    engine::Object& cube = engine::Primitives::Create(engine::PrimitiveType::Cube, "RedCube");
    cube.Transform.SetPosition({0, 1.6F, 3});
    cube.GetComponent<engine::MeshRenderer>()->SetMaterial(engine::Primitives::UnlitMaterial({1, 0, 0, 1}));
    // An avatar is drawn after post-processing too; the curtain hides it all the same.
    engine::Object& avatar = engine::Primitives::Create(engine::PrimitiveType::Sphere, "AvatarStandIn");
    avatar.Transform.SetPosition({0.6F, 1.5F, 2.5F});
    avatar.SetLayer(11);
    avatar.GetComponent<engine::MeshRenderer>()->SetMaterial(engine::Primitives::UnlitMaterial({1, 0, 0, 1}));

    Step();
    while (engine::Time::Unscaled() + 0.1 < ClearRightHalfAt)
        Step(0.1);
    Step(ClearRightHalfAt - engine::Time::Unscaled());
    engine::Camera& camera = *engine::Camera::Main();
    ASSERT_EQ(camera.Object().Name, "CenterEyeAnchor");
    QuamelLoader* loader = curtain->Loader();
    ASSERT_NE(loader, nullptr);
    ASSERT_EQ(loader->CurrentAlpha(), 1);

    const Picture up = Capture(camera, "loading-curtain-up.png");
    EXPECT_EQ(up.Count(Red), 0) << "the curtain lets the scene through";
    EXPECT_GT(up.Count(Coral), 400);
    EXPECT_GT(up.Count(OffWhite), 400);

    // The Q's tail hangs at its bottom right: more of it there than at its top right.
    const glm::ivec2 q = OnScreen(camera, loader->Transform().Find("CenterQ")->Position());
    const int qReach = Height / 8;
    const glm::ivec4 tail = up.Quarters(q - qReach, q + qReach, Coral);
    EXPECT_GT(tail.y, tail.w * 6 / 5) << "Q quarters " << tail.x << " " << tail.y << " " << tail.z << " " << tail.w;

    // The L stands on its foot with its stem at the left: heaviest at the bottom left, emptiest at the top right.
    const glm::ivec2 l = OnScreen(camera, loader->Transform().Find("Orbit_4_L")->Position());
    const int lReach = Height / 16;
    const glm::ivec4 foot = up.Quarters(l - lReach, l + lReach, OffWhite);
    EXPECT_GT(foot.x, std::max(foot.y, foot.z)) << "L " << foot.x << " " << foot.y << " " << foot.z << " " << foot.w;
    EXPECT_LT(foot.w * 3, std::min(foot.y, foot.z))
        << "L " << foot.x << " " << foot.y << " " << foot.z << " " << foot.w;
    // The E's bars open to the right.
    const glm::ivec2 e = OnScreen(camera, loader->Transform().Find("Orbit_3_E")->Position());
    const glm::ivec4 bars = up.Quarters(e - lReach, e + lReach, OffWhite);
    EXPECT_GT(bars.x + bars.z, (bars.y + bars.w) * 5 / 4);

    curtain->ReleaseTicket(LoadingCurtain::InitTicketKey);
    const Picture down = Capture(camera, "loading-curtain-down.png");
    EXPECT_GT(down.Count(Red), 2000) << "the cube and the stand-in are in view once the curtain is gone";
    EXPECT_EQ(down.Count(Coral), 0);
}

} // namespace
