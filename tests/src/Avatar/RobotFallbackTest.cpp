#include "Avatar/RobotFallback.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "engine/Render/RenderFixture.h"

#include <limits>

using namespace quamel;
using namespace engine;

namespace {

class RobotFallbackTest : public render_test::RenderFixture {
protected:
    static Bounds BoundsOf(const Object& root)
    {
        std::vector<Renderer*> renderers;
        root.GetComponentsInChildren(renderers, true);
        Bounds all = renderers.front()->WorldBounds();
        for (const Renderer* renderer : renderers)
            all.Encapsulate(renderer->WorldBounds());
        return all;
    }

    static glm::vec3 PartAt(const Object& root, const char* name)
    {
        std::vector<Renderer*> renderers;
        root.GetComponentsInChildren(renderers, true);
        for (const Renderer* renderer : renderers)
            if (renderer->Object().Name == name)
                return renderer->Object().Transform.Position();
        ADD_FAILURE() << "no part " << name;
        return glm::vec3(std::numeric_limits<float>::quiet_NaN());
    }
};

TEST_F(RobotFallbackTest, TheRobotStandsOnTheFloorFacingForwardWithItsLeftAtMinusX)
{
    Object& robot = RobotFallback::Build(nullptr);
    EXPECT_EQ(robot.Name, "RobotAvatar");
    const Bounds bounds = BoundsOf(robot);
    // The feet's soles are the floor; the shins' rounded ends dip 2 cm into it, hidden by the feet.
    EXPECT_NEAR(robot.Transform.Find("FootL")->Owner().GetComponent<Renderer>()->WorldBounds().Min().y, 0, 1e-4F);
    EXPECT_NEAR(bounds.Min().y, -0.02F, 1e-4F);
    EXPECT_NEAR(bounds.Max().y, 1.78F + 0.26F * (0.45F + 0.3F * (1.5F + 0.25F)), 1e-3F);
    EXPECT_GT(PartAt(robot, "EyeL").z, PartAt(robot, "Head").z);
    EXPECT_GT(PartAt(robot, "Visor").z, PartAt(robot, "Head").z);
    EXPECT_LT(PartAt(robot, "HandL").x, 0);
    EXPECT_GT(PartAt(robot, "HandR").x, 0);
    EXPECT_LT(PartAt(robot, "EyeL").x, 0);
    EXPECT_GT(PartAt(robot, "FootR").z, PartAt(robot, "LowerLegR").z);
    // Eleven trunk parts and five for each limb, each of one of four shared materials.
    std::vector<Renderer*> renderers;
    robot.GetComponentsInChildren(renderers, true);
    EXPECT_EQ(renderers.size(), 11U + 4 * 5);
    std::vector<const Material*> materials;
    for (const Renderer* renderer : renderers) {
        EXPECT_EQ(renderer->CastShadows, ShadowCasting::On);
        const Material* material = renderer->SharedMaterial().get();
        if (std::find(materials.begin(), materials.end(), material) == materials.end())
            materials.push_back(material);
        EXPECT_EQ(material->Shader()->Kind, ShaderKind::Unlit);
    }
    EXPECT_EQ(materials.size(), 4U);
}

TEST_F(RobotFallbackTest, TheRobotGoesUnderItsParentAtTheParentsOrigin)
{
    Object& parent = World().Create("Holder");
    parent.Transform.SetPositionAndRotation({2, 0.5F, -1}, Rotation::Yaw(90));
    Object& robot = RobotFallback::Build(&parent);
    EXPECT_EQ(robot.Transform.Parent(), &parent.Transform);
    EXPECT_EQ(robot.Transform.LocalPosition(), glm::vec3(0));
    // Turned with its parent: facing +x now, so the eyes are further along x than the head.
    EXPECT_GT(PartAt(robot, "EyeL").x, PartAt(robot, "Head").x);
}

TEST_F(RobotFallbackTest, SeenFromTheFrontTheRobotIsUprightAndEvenlyBuilt)
{
    RobotFallback::Build(nullptr);
    Camera& front = MakeCamera({0, 1, 3.2F}, {0, 0, -1}, 40);
    const auto pixels = Render(front, "robot-front", 128, 160);
    // The violet accents (hips, shoulders, hands, feet) and the grey chassis, as much on one side as on the other.
    const auto violet = [](glm::ivec4 p) { return p.b > 150 && p.r > 80 && p.g < 110; };
    const auto grey = [](glm::ivec4 p) { return p.r > 110 && std::abs(p.r - p.g) < 25 && p.b > p.r; };
    int violetLeft = 0;
    int violetRight = 0;
    int greyPixels = 0;
    int topmostGrey = 0;
    for (int y = 0; y < pixels.Height; ++y)
        for (int x = 0; x < pixels.Width; ++x) {
            const glm::ivec4 p = Pixel(pixels, x, y);
            (x < pixels.Width / 2 ? violetLeft : violetRight) += violet(p);
            if (grey(p)) {
                ++greyPixels;
                topmostGrey = std::max(topmostGrey, y);
            }
        }
    EXPECT_GT(violetLeft, 40);
    EXPECT_NEAR(violetLeft, violetRight, violetLeft / 10 + 2);
    EXPECT_GT(greyPixels, 400);
    // The head is grey and at the top: rows run from the bottom up.
    EXPECT_GT(topmostGrey, pixels.Height * 3 / 4);
    EXPECT_EQ(Pixel(pixels, 2, 2), glm::ivec4(0, 0, 0, 255));

    Camera& side = MakeCamera({3.2F, 1, 0}, {-1, 0, 0}, 40);
    Render(side, "robot-side", 128, 160);
}

} // namespace
