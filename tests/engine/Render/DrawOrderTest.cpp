/*
 * Renders small scenes of coloured quads and reads pixels back to find which surface won. The
 * tests cover layer masks, queue order, depth writes, face culling, blending, alpha clipping,
 * clear modes and frustum culling. Most change one material or camera setting between renders of
 * the same scene, so a change of colour can only come from that setting. Black at the centre
 * stands for nothing drawn, as it is the expected background.
 */
#include "RenderFixture.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

// Colours are bytes as read back, compared within 2 steps to allow for rounding.
const glm::ivec4 Red{255, 0, 0, 255};
const glm::ivec4 Green{0, 255, 0, 255};
const glm::ivec4 Black{0, 0, 0, 255};

using DrawOrder = RenderFixture;

TEST_F(DrawOrder, TheCullingMaskDecidesWhichLayersAppear)
{
    // A layer is seen if its bit is set in the camera's mask. Layer 31 tests the highest bit of
    // the 32.
    struct Case {
        int Layer;
        std::uint32_t Mask;
        bool Seen;
    } cases[] = {
        {0, Layers::Everything, true}, {3, Layers::Everything & ~Layers::Bit(3), false},
        {3, Layers::Bit(3), true},     {0, Layers::Bit(3), false},
        {31, Layers::Bit(31), true},   {Layers::UI, Layers::Everything & ~Layers::Bit(Layers::UI), false},
    };
    auto& camera = MakeCamera();
    auto& quad = MakeQuad({0, 0, 0}, {1, 0, 0, 1});
    for (const Case& c : cases) {
        quad.Object().SetLayer(c.Layer);
        camera.CullingMask = c.Mask;
        const auto pixels = Render(camera, "layers");
        EXPECT_THAT(Center(pixels), render_test::RgbNear(c.Seen ? Red : Black, 2))
            << "layer " << c.Layer << " mask " << std::hex << c.Mask;
    }
}

TEST_F(DrawOrder, TheRenderQueueOrdersSurfacesThatIgnoreDepth)
{
    auto& camera = MakeCamera();
    auto& near = MakeQuad({0, 0, -0.5F}, {1, 0, 0, 1});
    auto& far = MakeQuad({0, 0, 0.5F}, {0, 1, 0, 1});
    // With the depth test always passing and nothing written to depth, distance no longer matters
    // and the last quad drawn stays on top.
    for (auto* renderer : {&near, &far}) {
        renderer->SharedMaterial()->SetFloat("_ZTest", RenderState::Always);
        renderer->SharedMaterial()->SetFloat("_ZWrite", 0);
    }
    near.SharedMaterial()->SetRenderQueue(3001);
    far.SharedMaterial()->SetRenderQueue(3002);
    EXPECT_THAT(Center(Render(camera, "queue-far-last")), render_test::RgbNear(Green, 2));
    // Moves the near quad from just before the far one's 3002 to just after it, so the colour on
    // top must flip.
    near.SharedMaterial()->SetRenderQueue(3003);
    EXPECT_THAT(Center(Render(camera, "queue-near-last")), render_test::RgbNear(Red, 2));
}

TEST_F(DrawOrder, ZWriteOffLetsALaterFartherSurfaceShowThrough)
{
    auto& camera = MakeCamera();
    auto& near = MakeQuad({0, 0, -0.5F}, {1, 0, 0, 1});
    auto& far = MakeQuad({0, 0, 0.5F}, {0, 1, 0, 1});
    // Fixes the near quad as the first drawn. Its depth then rejects the far quad; once it stops
    // writing depth, the far quad passes the test and paints over it.
    near.SharedMaterial()->SetRenderQueue(2000);
    far.SharedMaterial()->SetRenderQueue(2001);
    EXPECT_THAT(Center(Render(camera, "zwrite-on")), render_test::RgbNear(Red, 2));
    near.SharedMaterial()->SetFloat("_ZWrite", 0);
    EXPECT_THAT(Center(Render(camera, "zwrite-off")), render_test::RgbNear(Green, 2));
}

TEST_F(DrawOrder, CullDecidesWhichSideOfAQuadIsDrawn)
{
    struct Case {
        float Cull;
        bool FromFront;
        bool Seen;
    } cases[] = {
        {RenderState::CullBack, true, true},   {RenderState::CullBack, false, false},
        {RenderState::CullOff, false, true},   {RenderState::CullFront, false, true},
        {RenderState::CullFront, true, false},
    };
    auto& quad = MakeQuad({0, 0, 0}, {1, 0, 0, 1});
    auto& camera = MakeCamera();
    for (const Case& c : cases) {
        const float side = c.FromFront ? -2.0F : 2.0F;
        // A quad's front faces -z, so the camera stands at z = -2 to see it and at z = 2 to see
        // the back. It looks at the origin both times.
        camera.Transform().SetPositionAndRotation({0, 0, side}, Rotation::LookRotation({0, 0, -side}));
        quad.SharedMaterial()->SetFloat("_Cull", c.Cull);
        EXPECT_THAT(Center(Render(camera, "cull")), render_test::RgbNear(c.Seen ? Red : Black, 2))
            << "cull " << c.Cull << (c.FromFront ? " from the front" : " from behind");
    }
}

TEST_F(DrawOrder, InvertedCullingShowsTheBackInstead)
{
    MakeQuad({0, 0, 0}, {1, 0, 0, 1});
    auto& camera = MakeCamera();
    // The quad's front is in view, so inverted culling leaves the centre black. The camera's flag
    // and the global one are tried separately, as each must work alone.
    camera.InvertCulling = true;
    EXPECT_THAT(Center(Render(camera, "inverted-cull")), render_test::RgbNear(Black, 2));
    camera.InvertCulling = false;
    Graphics::SetInvertCulling(true);
    EXPECT_THAT(Center(Render(camera, "inverted-cull-global")), render_test::RgbNear(Black, 2));
    // The switch is global, not part of this camera, so it has to be turned off again before the
    // last render.
    Graphics::SetInvertCulling(false);
    EXPECT_THAT(Center(Render(camera, "inverted-cull-off")), render_test::RgbNear(Red, 2));
}

TEST_F(DrawOrder, BlendingMixesWithWhatIsBehind)
{
    auto& camera = MakeCamera();
    MakeQuad({0, 0, 0.5F}, {0, 1, 0, 1});
    auto& glass = MakeQuad({0, 0, -0.5F}, {1, 0, 0, 0.5F});
    auto& m = *glass.SharedMaterial();
    // Blending needs the surface type as well as the two factors. The transparent queue draws the
    // glass after the green quad that it mixes with.
    m.SetFloat("_Surface", 1);
    m.SetFloat("_SrcBlend", RenderState::BlendSrcAlpha);
    m.SetFloat("_DstBlend", RenderState::BlendOneMinusSrcAlpha);
    m.SetFloat("_ZWrite", 0);
    m.SetRenderQueue(RenderState::QueueTransparent);
    const auto mixed = Center(Render(camera, "blend"));
    // Half of each colour in linear light encodes to about 188 in sRGB. Mixing the encoded bytes
    // would give about 127 and fail the bound.
    EXPECT_GT(mixed.r, 150);
    EXPECT_GT(mixed.g, 150);
    // The blend factors are still set, yet an opaque surface must ignore them and cover the green
    // completely.
    m.SetFloat("_Surface", 0);
    EXPECT_THAT(Center(Render(camera, "blend-opaque-surface")), render_test::RgbNear(Red, 2));
}

TEST_F(DrawOrder, AlphaClipCutsBelowTheCutoff)
{
    auto& camera = MakeCamera();
    auto& quad = MakeQuad({0, 0, 0}, {1, 0, 0, 0.3F});
    auto& m = *quad.SharedMaterial();
    // Without clipping, an alpha of 0.3 changes nothing on an opaque surface. A cutoff of 0.5 then
    // removes it, and 0.2 lets it back.
    EXPECT_THAT(Center(Render(camera, "clip-off")), render_test::RgbNear(Red, 2));
    m.SetFloat("_AlphaClip", 1);
    m.SetFloat("_Cutoff", 0.5F);
    EXPECT_THAT(Center(Render(camera, "clip-on")), render_test::RgbNear(Black, 2));
    m.SetFloat("_Cutoff", 0.2F);
    EXPECT_THAT(Center(Render(camera, "clip-low")), render_test::RgbNear(Red, 2));
    // With the float off, the keyword alone must turn clipping on.
    m.SetFloat("_AlphaClip", 0);
    m.SetFloat("_Cutoff", 0.5F);
    m.EnableKeyword("_ALPHATEST_ON");
    EXPECT_THAT(Center(Render(camera, "clip-keyword")), render_test::RgbNear(Black, 2));
}

TEST_F(DrawOrder, ACameraThatClearsOnlyDepthDrawsOverWhatItsTargetHolds)
{
    auto& back = MakeCamera();
    back.BackgroundColor = {0, 0, 1, 1};
    // The quad is on layer 3, so this camera adds only its blue background, and the red must come
    // from the front camera.
    back.CullingMask = Layers::Bit(0);
    auto& front = MakeCamera();
    front.CullingMask = Layers::Bit(3);
    MakeQuad({0, 0, 0}, {1, 0, 0, 1}, 0.3F, 3);
    for (CameraClear clear : {CameraClear::Depth, CameraClear::Nothing}) {
        // Both kinds of target are tried, since what the first camera left must survive the second
        // one's draw in either format.
        for (bool srgb : {true, false}) {
            RenderTextureDesc desc{32, 32};
            desc.Srgb = srgb;
            RenderTexture target(desc);
            front.ClearFlags = clear;
            Graphics::DrawCamera(back, target);
            Graphics::DrawCamera(front, target);
            const auto pixels = Graphics::ReadPixels(target);
            EXPECT_THAT(Center(pixels), render_test::RgbNear(Red, 2));
            // Pixel (2, 2) is near a corner, outside the small quad, and shows whether the blue
            // was kept.
            EXPECT_THAT(Pixel(pixels, 2, 2), render_test::RgbNear(glm::ivec4(0, 0, 255, 255), 2))
                << "srgb " << srgb << " clear " << static_cast<int>(clear);
        }
    }
    // The contrast: a colour clear wipes the blue, leaving the front camera's own black.
    front.ClearFlags = CameraClear::Color;
    RenderTexture target(RenderTextureDesc{32, 32});
    Graphics::DrawCamera(back, target);
    Graphics::DrawCamera(front, target);
    EXPECT_THAT(Pixel(Graphics::ReadPixels(target), 2, 2), render_test::RgbNear(Black, 2));
}

TEST_F(DrawOrder, FrustumCullingSkipsWhatTheCameraCannotSee)
{
    auto& camera = MakeCamera();
    camera.TargetTexture = std::make_shared<RenderTexture>(RenderTextureDesc{32, 32});
    MakeQuad({0, 0, 0}, {1, 0, 0, 1});
    Step(1.0 / 72, 2);
    // Taken as a baseline, so the test does not depend on how many calls a frame makes besides the
    // quads.
    const int oneQuad = Graphics::LastFrame().DrawCalls;
    // Neither this quad nor the one at x = 30 may add a call.
    MakeQuad({0, 0, -5}, {0, 1, 0, 1});
    MakeQuad({30, 0, 0}, {0, 1, 0, 1});
    Step(1.0 / 72, 2);
    EXPECT_EQ(Graphics::LastFrame().DrawCalls, oneQuad);
    // This one lies partly behind the first quad but still counts: culling goes by the camera's
    // view volume, not by what hides what.
    MakeQuad({0.2F, 0, 1}, {0, 1, 0, 1});
    Step(1.0 / 72, 2);
    EXPECT_EQ(Graphics::LastFrame().DrawCalls, oneQuad + 1);
}

} // namespace
