/*
 * Checks two components that keep the head camera in order: one gives the centre-eye camera the
 * main tag, the other holds its culling mask and clear mode to fixed rules. Both act as soon as
 * they are added, and the second also repeats its work on later frames. Without a camera each logs
 * the fact and does not throw.
 */
#include "Home/Rig/CameraRules.h"
#include "Render/Camera.h"
#include "Render/Layers.h"
#include "support/EngineFixture.h"

using namespace quamel;

namespace {

class CameraRulesTest : public testing_support::EngineFixture {};

TEST_F(CameraRulesTest, TheCentreEyeCameraGetsTheMainTagEvenWhenAnotherComesFirst)
{
    engine::Object& rig = World().Create("Rig");
    // Created first on purpose: a search that took the first camera it met would tag this one.
    World().Create("SideCamera", &rig.Transform).AddComponent<engine::Camera>();
    World().Create("CenterEyeAnchor", &rig.Transform).AddComponent<engine::Camera>();
    rig.AddComponent<EnsureHmdMainCameraTag>();
    EXPECT_EQ(engine::Camera::Main()->Object().Name, "CenterEyeAnchor");
    EXPECT_TRUE(Logged("[EnsureHmdMainCameraTag] tagged 'CenterEyeAnchor' as MainCamera (was 'Untagged')."));

    World().Create("Empty").AddComponent<EnsureHmdMainCameraTag>();
    EXPECT_TRUE(Logged("[EnsureHmdMainCameraTag] no Camera found under Empty"));
}

TEST_F(CameraRulesTest, TheMirrorOnlyLayerStaysOutOfTheHeadCameraAndItsClearStaysSkybox)
{
    engine::Object& head = World().Create("CenterEyeAnchor");
    auto& camera = head.AddComponent<engine::Camera>();
    camera.ClearFlags = engine::CameraClear::Color;
    auto& rules = head.AddComponent<MainCameraExcludeLayer>();
    // Adding the component has already applied the built-in rule, so this extra mask takes effect
    // only with the next frame.
    rules.ExtraLayersMask = engine::Layers::Bit(3);
    EXPECT_TRUE(Logged("[MainCameraExcludeLayer] Awake on cam=CenterEyeAnchor clearFlags=SolidColor bgColor="));
    EXPECT_EQ(camera.CullingMask & engine::Layers::Bit(MirrorOnlyLayer), 0U);

    // Undoes the rules as other code might, to show that a frame restores both the mask and the
    // skybox.
    camera.CullingMask = engine::Layers::Everything;
    camera.ClearFlags = engine::CameraClear::Depth;
    Step();
    EXPECT_EQ(camera.CullingMask,
              engine::Layers::Everything & ~engine::Layers::Bit(MirrorOnlyLayer) & ~engine::Layers::Bit(3));
    EXPECT_EQ(camera.ClearFlags, engine::CameraClear::Skybox);

    World().Create("NoCamera").AddComponent<MainCameraExcludeLayer>();
    EXPECT_TRUE(Logged("[MainCameraExcludeLayer] no Camera on NoCamera"));
}

} // namespace
