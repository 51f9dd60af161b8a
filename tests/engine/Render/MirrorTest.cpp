/*
 * Checks the planar mirror shader in two steps: that it picks the texture of the right eye, and
 * that a reflection rendered by a second camera lines up with the scene. The textures reach the
 * surface through a MaterialPropertyBlock. In the second test a handler for the start of camera
 * rendering draws the reflection first, so that the main camera can sample it in the same frame.
 */
#include "RenderFixture.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

using Mirror = RenderFixture;

std::shared_ptr<RenderTexture> Target(int size)
{
    RenderTextureDesc desc;
    desc.Width = desc.Height = size;
    return std::make_shared<RenderTexture>(desc);
}

std::shared_ptr<Material> MirrorMaterial()
{
    return std::make_shared<Material>(Shader::Find("Engine/Mirror"), "Mirror");
}

TEST_F(Mirror, EachEyeSeesItsOwnReflectionTexture)
{
    auto left = Target(8);
    auto right = Target(8);
    auto red = std::make_shared<Texture>(1, 1);
    red->SetPixel(0, 0, {255, 0, 0, 255});
    auto green = std::make_shared<Texture>(1, 1);
    green->SetPixel(0, 0, {0, 255, 0, 255});
    Graphics::Blit(*red, *left);
    Graphics::Blit(*green, *right);
    // The surface is put on the AfterPostFX layer, the same layer that the reflection camera
    // leaves out in the next test.
    auto& surface = MakeQuad({0, 0, 0}, glm::vec4(1), 3, Layers::AfterPostFX);
    surface.SetMaterial(MirrorMaterial());
    MaterialPropertyBlock block;
    block.SetTexture("_PlanarReflectionTextureLeft", left);
    block.SetTexture("_PlanarReflectionTextureRight", right);
    surface.SetPropertyBlock(block);

    auto& camera = MakeCamera();
    auto eyeTexture = Target(16);
    const RenderTarget target{RenderTarget::Kind::ExternalTexture, eyeTexture->GlName(), -1, 16, 16};
    // Both eyes get the same pose, so nothing in the arguments tells them apart. Only the order of
    // the draws within a frame does: the first shows the left texture, the second the right, and
    // Step starts the count again.
    const EyeView eye{{0, 0, -2}, {1, 0, 0, 0}, -0.5F, 0.5F, 0.5F, -0.5F};
    Graphics::DrawCamera(camera, target, &eye);
    EXPECT_THAT(Center(Graphics::ReadPixels(*eyeTexture)), render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 2));
    Graphics::DrawCamera(camera, target, &eye);
    EXPECT_THAT(Center(Graphics::ReadPixels(*eyeTexture)), render_test::RgbNear(glm::ivec4(0, 255, 0, 255), 2));
    Step();
    Graphics::DrawCamera(camera, target, &eye);
    EXPECT_THAT(Center(Graphics::ReadPixels(*eyeTexture)), render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 2))
        << "a new frame starts again with the left eye";
}

TEST_F(Mirror, AReflectionRenderedForTheCameraShowsWhatStandsBeforeTheMirror)
{
    // The mirror is the plane z = 0, facing the camera at z = -2. A red box stands to the right, in front of it.
    auto& camera = MakeCamera({0, 0, -2});
    camera.CullingMask = Layers::Everything;
    camera.TargetTexture = Target(64);
    auto& box = Primitives::Create(PrimitiveType::Cube);
    box.Transform.SetPosition({0.3F, 0, -1});
    box.Transform.SetLocalScale(glm::vec3(0.15F));
    box.GetComponent<MeshRenderer>()->SetMaterial(Primitives::UnlitMaterial({1, 0, 0, 1}));
    // Behind the mirror: the oblique plane must keep it out of the reflection.
    MakeQuad({0, 0, 1}, {0, 0, 1, 1}, 20).SharedMaterial()->SetFloat("_Cull", RenderState::CullOff);
    auto& surface = MakeQuad({0, 0, 0}, glm::vec4(1), 4, Layers::AfterPostFX);
    surface.SetMaterial(MirrorMaterial());

    auto& reflection = MakeCamera();
    // Disabled, the camera does not draw on its own during Step and renders only when the handler
    // submits a request.
    reflection.SetEnabled(false);
    // The mirror itself is left out of its reflection. It lies in the clipping plane and samples
    // the very texture being drawn.
    reflection.CullingMask = Layers::Everything & ~Layers::Bit(Layers::AfterPostFX);
    auto texture = Target(64);
    Camera::OnBeginCameraRendering().Subscribe([&](Camera& seen) {
        // Only the main camera needs a reflection. Should the reflection camera's own draw raise
        // this event, the handler would otherwise submit it again from within itself.
        if (&seen != &camera)
            return;
        const glm::vec3 normal(0, 0, -1);
        const glm::vec3 point(0);
        glm::mat4 reflect(1);
        reflect[0][0] = 1;
        // For the normal (0, 0, -1) a reflection only negates z. The mirror passes through the
        // origin, so the translation set next comes out as zero.
        reflect[2][2] = -1;
        reflect[3] = glm::vec4(2 * glm::dot(point, normal) * normal, 1);
        // The world is mirrored first and then viewed: the box at z = -1 appears at z = 1, a
        // distance of 3 from the camera.
        const glm::mat4 view = seen.WorldToCameraMatrix() * reflect;
        reflection.SetWorldToCameraMatrix(view);
        const glm::vec3 cameraPoint = glm::vec3(view * glm::vec4(point, 1));
        const glm::vec3 cameraNormal = glm::normalize(glm::mat3(view) * -normal);
        // The plane is the mirror in the reflected camera's space. The wall at z = 1 is mirrored
        // to z = -1, between camera and mirror, and would cover the picture unless the oblique
        // projection cut it off there.
        const glm::vec4 plane(cameraNormal, -glm::dot(cameraPoint, cameraNormal));
        reflection.SetProjectionMatrix(Camera::ObliqueProjection(seen.ProjectionMatrix(1), plane));
        // Mirroring reverses the winding of every triangle, so without this the front faces would
        // be culled and the back faces shown.
        reflection.InvertCulling = true;
        reflection.SubmitRenderRequest(texture);
        MaterialPropertyBlock block;
        // The main camera is drawn once in the frame and therefore reads the left texture, so the
        // right one is not needed.
        block.SetTexture("_PlanarReflectionTextureLeft", texture);
        surface.SetPropertyBlock(block);
    });
    Step();
    const auto pixels = Graphics::ReadPixels(*camera.TargetTexture);
    Save(pixels, "mirror");
    Save(Graphics::ReadPixels(*texture), "mirror-reflection");
    // The box is 1 away and its reflection 3, so their offsets from the middle are about 17 and 5
    // pixels, a ratio of 3 to 1. Column 26 is where the reflection would land if it were flipped
    // sideways.
    EXPECT_THAT(Pixel(pixels, 37, 32), render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 2)) << "the reflection";
    EXPECT_THAT(Pixel(pixels, 49, 32), render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 2)) << "the box itself";
    EXPECT_THAT(Pixel(pixels, 26, 32), render_test::RgbNear(glm::ivec4(0, 0, 0, 255), 2)) << "the wall behind";
}

} // namespace
