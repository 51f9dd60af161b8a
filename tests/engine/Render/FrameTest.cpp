/*
 * Follows whole frames through the renderer: the device and its context, the order in which
 * cameras draw, render requests, replaced projections and eye views, and the memory a frame
 * allocates. Cameras with a target texture draw during `Step`, while `Render` and
 * `Graphics::DrawCamera` draw when called. Several tests hook the event raised before a camera
 * renders, to record the order or to ask for another render in time for it.
 */
#include "RenderFixture.h"

#include "Render/LineRenderer.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Render/Volume.h"
#include "support/AllocationCounter.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

using Frame = RenderFixture;

// A square target, shared because cameras, requests and materials can hold it along with the test.
std::shared_ptr<RenderTexture> Target(int size)
{
    RenderTextureDesc desc;
    desc.Width = desc.Height = size;
    return std::make_shared<RenderTexture>(desc);
}

TEST_F(Frame, TheDeviceHandsItsContextToAHeadsetRuntime)
{
    const GpuHandles handles = Graphics::Handles();
    EXPECT_NE(handles.Display, nullptr);
    EXPECT_NE(handles.Context, nullptr);
    ASSERT_NE(handles.GetProcAddress, nullptr);
    // Looking up a core GL function shows that the loader really works, not just that the pointer
    // is set.
    EXPECT_NE(handles.GetProcAddress("glDrawElements"), nullptr);
    EXPECT_TRUE(Graphics::Start()) << "starting twice keeps the running device";
}

TEST_F(Frame, AnEngineStartedWhileAContextIsCurrentAdoptsIt)
{
    const GpuHandles first = Graphics::Handles();
    auto& camera = MakeCamera();
    MakeQuad({0, 0, 0}, {1, 0, 0, 1});
    // Renders once before the second engine exists, so the first one's objects are in use on the
    // context.
    Render(camera, "");
    {
        // This scope ends the second engine before the first camera draws again. If it took the
        // shared context down with it, that last render would fail.
        ContextConfig config;
        config.DataDirectory = DataDir / "second";
        config.ManualClock = true;
        config.InheritProcessEnvironment = false;
        engine::Engine second(std::move(config));
        ASSERT_TRUE(Graphics::Start());
        EXPECT_EQ(Graphics::Handles().Context, first.Context);
        auto& other = MakeCamera();
        MakeQuad({0, 0, 0}, {0, 1, 0, 1});
        EXPECT_THAT(Center(Render(other, "adopted")), render_test::RgbNear(glm::ivec4(0, 255, 0, 255), 2));
    }
    EXPECT_THAT(Center(Render(camera, "after-adoption")), render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 2))
        << "the first engine's objects outlive the second engine";
}

TEST_F(Frame, CamerasWithTargetsDrawInTheDrawStageInDepthOrder)
{
    auto& first = MakeCamera();
    auto& second = MakeCamera();
    first.TargetTexture = Target(16);
    second.TargetTexture = Target(16);
    // The camera made first gets the higher depth, so the order of creation would give the wrong
    // answer: lower depth draws first.
    first.Depth = 5;
    second.Depth = -5;
    std::vector<Camera*> order;
    Camera::OnBeginCameraRendering().Subscribe([&](Camera& camera) { order.push_back(&camera); });
    Step();
    EXPECT_EQ(order, (std::vector<Camera*>{&second, &first}));
    MakeQuad({0, 0, 0}, {1, 0, 0, 1});
    Step();
    EXPECT_THAT(Center(Graphics::ReadPixels(*first.TargetTexture)),
                render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 2));
}

TEST_F(Frame, ARequestFromTheBeginCameraCallbackRendersBeforeThatCamera)
{
    auto& main = MakeCamera();
    main.TargetTexture = Target(32);
    auto& probeCamera = MakeCamera({0, 0, -2});
    // Disabled, so it does not draw in the frame by itself and renders only when a request is
    // submitted.
    probeCamera.SetEnabled(false);
    auto reflection = Target(32);
    MakeQuad({0, 0, 2}, {0, 0, 1, 1}, 5).Object().SetLayer(4);
    // The main camera cannot see the blue quad, so blue can reach its picture only through the
    // reflection texture on the screen quad.
    main.CullingMask = ~Layers::Bit(4);
    probeCamera.CullingMask = Layers::Bit(4);
    auto& screen = MakeQuad({0, 0, 0}, {1, 1, 1, 1});
    int requests = 0;
    Camera::OnBeginCameraRendering().Subscribe([&](Camera& camera) {
        // The event is raised for cameras in general. Without this check, a render of the probe
        // could submit a further request.
        if (&camera != &main)
            return;
        ++requests;
        probeCamera.SubmitRenderRequest(reflection);
        MaterialPropertyBlock block;
        block.SetTexture("_BaseMap", reflection);
        // The block overrides the texture for this renderer alone, which is why the shared
        // material must still have none at the end.
        screen.SetPropertyBlock(block);
        RenderSettings::SetGlobalTexture("_Reflection", reflection);
    });
    Step();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(RenderSettings::GetGlobalTexture("_Reflection"), reflection);
    // Blue here proves the order: the probe's render finished before the main camera sampled its
    // texture in the same frame.
    EXPECT_THAT(Center(Graphics::ReadPixels(*main.TargetTexture)), render_test::RgbNear(glm::ivec4(0, 0, 255, 255), 2));
    EXPECT_EQ(screen.SharedMaterial()->GetTexture("_BaseMap"), nullptr) << "the block changed the shared material";
}

TEST_F(Frame, RequestsMadeBeforeTheDrawStageWaitForIt)
{
    auto& camera = MakeCamera();
    camera.SetEnabled(false);
    MakeQuad({0, 0, 0}, {0, 1, 0, 1});
    auto target = Target(16);
    camera.SubmitRenderRequest(target);
    // Outside the draw stage the request is only queued. The target is still all zero, alpha
    // included, where even an empty render would leave its background.
    EXPECT_THAT(Center(Graphics::ReadPixels(*target)), render_test::RgbNear(glm::ivec4(0, 0, 0, 0), 0));
    Step();
    EXPECT_THAT(Center(Graphics::ReadPixels(*target)), render_test::RgbNear(glm::ivec4(0, 255, 0, 255), 2));
}

TEST_F(Frame, AnObliqueNearPlaneHidesWhatIsInFrontOfIt)
{
    auto& camera = MakeCamera({0, 0, 0});
    MakeQuad({0, 0, 1}, {1, 0, 0, 1});
    MakeQuad({0, 0, 3}, {0, 1, 0, 1}, 4);
    EXPECT_THAT(Center(Render(camera, "oblique-off")), render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 2));
    // The plane z = 2 in camera space, facing away from the eye: only what lies beyond it is drawn.
    const glm::mat4 projection = camera.ProjectionMatrix(1);
    // Points with z - 2 above zero are kept: the red quad at z = 1 gives -1 and is cut, the green
    // one at z = 3 gives 1 and stays.
    camera.SetProjectionMatrix(Camera::ObliqueProjection(projection, {0, 0, 1, -2}));
    EXPECT_THAT(Center(Render(camera, "oblique-on")), render_test::RgbNear(glm::ivec4(0, 255, 0, 255), 2));
    // Drops the override, so the camera works out its own projection again and the red quad
    // returns.
    camera.ResetMatrices();
    EXPECT_THAT(Center(Render(camera, "oblique-reset")), render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 2));
}

TEST_F(Frame, AnEyeViewReplacesTheCamerasPose)
{
    auto& camera = MakeCamera({0, 0, -2});
    MakeQuad({0, 0, 0}, {1, 0, 0, 1});
    MakeQuad({5, 0, 0}, {0, 1, 0, 1});
    EyeView eye;
    // Straight in front of the green quad. The camera's own position faces the red one, so the
    // colour tells which pose was used.
    eye.Position = {5, 0, -2};
    RenderTextureDesc desc;
    desc.Width = desc.Height = 32;
    RenderTexture target(desc);
    Graphics::DrawCamera(camera, target, &eye);
    EXPECT_THAT(Center(Graphics::ReadPixels(target)), render_test::RgbNear(glm::ivec4(0, 255, 0, 255), 2));
    camera.SetStereoEyes(eye, EyeView{});
    // The inverse of a view matrix holds the eye's position in its last column. Eye 0 was given x
    // = 5, and eye 1 keeps the default 0.
    EXPECT_NEAR(glm::inverse(camera.StereoViewMatrix(0))[3].x, 5, 1e-5);
    EXPECT_NEAR(glm::inverse(camera.StereoViewMatrix(1))[3].x, 0, 1e-5);
}

TEST_F(Frame, ASteadyFrameAllocatesNothing)
{
    if (!testing_support::AllocationCounter::Available())
        GTEST_SKIP() << "allocations cannot be counted here";
    // Brings many features into one scene, among them bloom, soft shadows, a line, a morphing mesh
    // and a procedural sky, so that an allocation in one of these paths shows up.
    auto& camera = MakeCamera();
    camera.TargetTexture = Target(32);
    camera.PostProcessing = true;
    camera.AllowMsaa = true;
    auto& volume = World().Create("Volume").AddComponent<Volume>();
    volume.Profile.BloomIntensity = 0.2F;
    volume.Profile.PostExposure = -0.5F;
    auto& sun = World().Create("Sun").AddComponent<Light>();
    sun.Type = LightType::Directional;
    sun.Shadows = LightShadows::Soft;
    World().Create("Lamp").AddComponent<Light>().Range = 3;
    Primitives::Create(PrimitiveType::Sphere);
    MakeQuad({0, 0, 0.5F}, {1, 0, 0, 1}, 1, Layers::UI);
    auto& line = World().Create("Line").AddComponent<LineRenderer>();
    line.SetPositions({{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    auto& skinned = World().Create("Skinned").AddComponent<SkinnedMeshRenderer>();
    // A clone, so the morph added below does not end up in the quad mesh that other users share.
    auto mesh = Primitives::Get(PrimitiveType::Quad)->Clone();
    mesh->Morphs.push_back({"Up", std::vector<glm::vec3>(4, glm::vec3(0, 0.1F, 0)), {}});
    skinned.SharedMesh = mesh;
    skinned.SetBlendShapeWeight(0, 0.5F);
    skinned.SetMaterial(Primitives::LitMaterial());
    auto sky = std::make_shared<Material>(Shader::Find("Engine/Skybox/Procedural"));
    RenderSettings::SetSkybox(sky);
    camera.ClearFlags = CameraClear::Skybox;
    // Warm-up frames: buffers and caches created on first use must be in place before counting
    // starts.
    Step(1.0 / 72, 3);

    // Only the ten frames run between start and stop, so nothing the test does itself is counted.
    testing_support::AllocationCounter::Start();
    Step(1.0 / 72, 10);
    EXPECT_EQ(testing_support::AllocationCounter::Stop(), 0);
    // Guards against passing for the wrong reason, as a frame that draws nothing would allocate
    // nothing either.
    EXPECT_GT(Graphics::LastFrame().DrawCalls, 6);
}

} // namespace
