#include "Home/Desktop/Flycam.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Scene/Engine.h"
#include "Xr/DesktopInput.h"
#include "support/EngineFixture.h"

using namespace quamel;
using Key = engine::DesktopInput::Key;

namespace {

class FlycamTest : public testing_support::EngineFixture {
protected:
    Flycam& MakeFlycam(glm::vec3 euler = glm::vec3(0))
    {
        engine::Object& object = World().Create("Flycam");
        object.Transform.SetRotation(engine::Rotation::Euler(euler));
        object.AddComponent<engine::Camera>();
        return object.AddComponent<Flycam>();
    }

    /// One frame with these keys held (and pressed, when they were up before).
    void Frame(std::initializer_list<Key> keys, double seconds = 0.1)
    {
        engine::DesktopInput::BeginFrame();
        for (int key = 0; key < static_cast<int>(Key::Count); ++key)
            engine::DesktopInput::SetKey(static_cast<Key>(key), false);
        engine::DesktopInput::BeginFrame();
        for (Key key : keys)
            engine::DesktopInput::SetKey(key, true);
        Step(seconds);
    }
};

TEST_F(FlycamTest, ACameraLookingUpKeepsLookingUpAndTakesTheMainTag)
{
    Flycam& flycam = MakeFlycam({-10, 30, 0});
    Frame({});
    EXPECT_NEAR(flycam.Transform().EulerAngles().x, 350, 1e-3F);
    EXPECT_NEAR(flycam.Transform().EulerAngles().y, 30, 1e-3F);
    EXPECT_EQ(engine::Camera::Main(), flycam.Object().GetComponent<engine::Camera>());
}

TEST_F(FlycamTest, FlyingDiagonallyIsNoFasterAndShiftTriples)
{
    Flycam& flycam = MakeFlycam({-30, 0, 0});
    Frame({});
    Frame({Key::W, Key::E}, 1.0);
    EXPECT_NEAR(glm::length(flycam.Transform().Position()), 3, 1e-3F);
    EXPECT_NEAR(flycam.Transform().Position().x, 0, 1e-4F);
    flycam.Transform().SetPosition(glm::vec3(0));
    Frame({Key::D, Key::LeftShift}, 1.0);
    EXPECT_NEAR(flycam.Transform().Position().x, 9, 1e-3F);
}

TEST_F(FlycamTest, APausedCameraNeitherTurnsNorMovesButKeepsShooting)
{
    std::string error;
    ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    Flycam& flycam = MakeFlycam();
    flycam.AutoShotIntervalSec = 0.1F; // at least 0.5 s is used
    Frame({Key::Escape});
    EXPECT_TRUE(flycam.Paused());
    Frame({Key::W}, 0.3);
    EXPECT_EQ(flycam.Transform().Position(), glm::vec3(0));
    const auto lastShot = Flycam::ShotFolder() / "last.png";
    EXPECT_FALSE(std::filesystem::exists(lastShot));
    Frame({Key::W}, 0.3);
    EXPECT_TRUE(std::filesystem::exists(lastShot));

    Frame({Key::Escape});
    EXPECT_FALSE(flycam.Paused());
    Frame({Key::F12});
    bool named = false;
    for (const auto& entry : std::filesystem::directory_iterator(Flycam::ShotFolder()))
        named |= entry.path().filename().string().starts_with("shot-");
    EXPECT_TRUE(named);
    std::filesystem::remove_all(Flycam::ShotFolder());
}

} // namespace
