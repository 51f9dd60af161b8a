#include "RenderFixture.h"

#include "Render/Color.h"
#include "Render/SkinnedMeshRenderer.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

/// A ball of the toon shader 1 m across at the origin, seen from (0, 0, -2) in a 64 x 64 picture; its silhouette
/// reaches about 14 pixels from the centre.
class Toon : public RenderFixture {
protected:
    static constexpr int Size = 64;
    static constexpr int Mid = Size / 2;
    static constexpr int Radius = 14;

    void SetUp() override
    {
        RenderFixture::SetUp();
        if (HasFatalFailure())
            return;
        Camera = &MakeCamera();
        auto& ball = Primitives::Create(PrimitiveType::Sphere);
        Ball = ball.GetComponent<MeshRenderer>();
        Surface = std::make_shared<Material>(Shader::Find("Engine/Toon"), "Toon");
        Ball->SetMaterial(Surface);
    }

    /// A directional light shining along `direction`.
    Light& Sun(glm::vec3 direction)
    {
        auto& object = World().Create("Sun");
        object.Transform.SetRotation(Rotation::LookRotation(direction));
        auto& light = object.AddComponent<Light>();
        light.Type = LightType::Directional;
        light.Intensity = 1;
        return light;
    }

    /// A texture whose lower half (v < 0.5) is `bottom` and upper half `top`.
    static std::shared_ptr<Texture> Halves(glm::u8vec4 bottom, glm::u8vec4 top, bool srgb = true)
    {
        auto texture = std::make_shared<Texture>(4, 4, srgb, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture->SetPixel(x, y, y < 2 ? bottom : top);
        texture->Apply();
        return texture;
    }

    engine::Camera* Camera = nullptr;
    MeshRenderer* Ball = nullptr;
    std::shared_ptr<Material> Surface;
};

TEST_F(Toon, TheSideAwayFromTheLightTakesTheShadeColour)
{
    // The light shines towards +x, so the ball's left half (as the picture shows it) faces it.
    Sun({1, 0, 0});
    Surface->SetColor("_BaseColor", glm::vec4(1, 0.8F, 0.6F, 1));
    Surface->SetColor("_ShadeColor", glm::vec4(0.2F, 0.3F, 0.8F, 1));
    Surface->SetFloat("_ShadingToony", 1);
    const auto pixels = Render(*Camera, "toon-shade");
    EXPECT_THAT(Pixel(pixels, Mid - 12, Mid), render_test::RgbNear(glm::ivec4(255, 204, 153, 255), 4));
    EXPECT_THAT(Pixel(pixels, Mid + 12, Mid), render_test::RgbNear(glm::ivec4(51, 77, 204, 255), 4));
}

/// The pixels across the ball's middle row that lie between shade and lit colour, neither one nor the other.
int RampWidth(const ReadbackResult& pixels, int mid, int radius)
{
    int between = 0;
    for (int x = mid - radius + 2; x <= mid + radius - 2; ++x) {
        const int red = pixels.Rgba[(static_cast<std::size_t>(mid) * pixels.Width + x) * 4];
        between += red > 30 && red < 225 ? 1 : 0;
    }
    return between;
}

TEST_F(Toon, AShadowTurnsTheSurfaceToItsShadeColour)
{
    Ball->Object().SetActive(false);
    auto& floor = Primitives::Create(PrimitiveType::Plane);
    floor.GetComponent<MeshRenderer>()->SetMaterial(Surface);
    Surface->SetColor("_BaseColor", glm::vec4(1));
    Surface->SetColor("_ShadeColor", glm::vec4(0.2F, 0.3F, 0.8F, 1));
    Primitives::Create(PrimitiveType::Cube).Transform.SetPosition({0, 1, 0});
    auto& sun = Sun({0, -1, 0});
    // From beside the cube, low over the floor in its shadow.
    Camera->Transform().SetPositionAndRotation({1.2F, 0.3F, 0}, Rotation::LookRotation({-1, -0.35F, 0}));
    sun.Shadows = LightShadows::None;
    EXPECT_THAT(Center(Render(*Camera, "toon-shadow-off")), render_test::RgbNear(glm::ivec4(255), 3));
    sun.Shadows = LightShadows::Hard;
    EXPECT_THAT(Center(Render(*Camera, "toon-shadow-on")), render_test::RgbNear(glm::ivec4(51, 77, 204, 255), 6));
}

TEST_F(Toon, TheToonyFactorMakesTheEdgeHardAtOneAndSoftAtZero)
{
    Sun({1, 0, 0});
    Surface->SetColor("_BaseColor", glm::vec4(1));
    Surface->SetColor("_ShadeColor", glm::vec4(0, 0, 0, 1));
    struct Case {
        float Toony;
        int MinRamp;
        int MaxRamp;
    };
    for (const Case& c : {Case{1, 0, 2}, Case{0, 12, 40}}) {
        Surface->SetFloat("_ShadingToony", c.Toony);
        const int ramp = RampWidth(Render(*Camera, fmt::format("toon-toony-{}", c.Toony)), Mid, Radius);
        EXPECT_GE(ramp, c.MinRamp) << c.Toony;
        EXPECT_LE(ramp, c.MaxRamp) << c.Toony;
    }
}

TEST_F(Toon, TheRimLightsTheSilhouetteAndLeavesTheMiddle)
{
    Sun({0, 0, 1});
    Surface->SetColor("_BaseColor", glm::vec4(0.2F, 0.2F, 0.2F, 1));
    Surface->SetColor("_ShadeColor", glm::vec4(0.2F, 0.2F, 0.2F, 1));
    Surface->SetColor("_RimColor", glm::vec4(0, 1, 0, 1));
    Surface->SetFloat("_RimFresnelPower", 1);
    Surface->SetFloat("_RimLightingMix", 0);
    const auto pixels = Render(*Camera, "toon-rim");
    const glm::ivec4 middle = Center(pixels);
    const glm::ivec4 edge = Pixel(pixels, Mid + Radius - 1, Mid);
    EXPECT_NEAR(middle.g, middle.r, 6);
    EXPECT_GT(edge.g, edge.r + 100);
}

TEST_F(Toon, TheMatcapIsLookedUpByTheViewSpaceNormal)
{
    Sun({0, 0, 1});
    Surface->SetColor("_BaseColor", glm::vec4(0, 0, 0, 1));
    Surface->SetTexture("_MatcapMap", Halves({0, 0, 255, 255}, {255, 0, 0, 255}));
    const auto pixels = Render(*Camera, "toon-matcap");
    // Read-back rows run from the bottom: the ball's upper half faces up and reads the matcap's upper half.
    EXPECT_THAT(Pixel(pixels, Mid, Mid + 8), render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 4));
    EXPECT_THAT(Pixel(pixels, Mid, Mid - 8), render_test::RgbNear(glm::ivec4(0, 0, 255, 255), 4));
    // Turning the camera about its view axis turns the matcap with it: it stays fixed to the view.
    Camera->Transform().SetRotation(Rotation::LookRotation({0, 0, 1}, {1, 0, 0}));
    EXPECT_THAT(Pixel(Render(*Camera, "toon-matcap-turned"), Mid, Mid + 8),
                render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 4));
}

TEST_F(Toon, TheOutlineIsADarkBorderAroundTheSilhouetteUnlessItsPassIsOff)
{
    Sun({0, 0, 1});
    Camera->BackgroundColor = {0.8F, 0.8F, 0.8F, 1};
    Surface->SetColor("_BaseColor", glm::vec4(1));
    Surface->SetColor("_OutlineColor", glm::vec4(0.1F, 0.05F, 0, 1));
    Surface->SetFloat("_OutlineLightingMix", 0);
    struct Case {
        const char* Name;
        float Mode;
        float Width;
    };
    // 0.1 m at 2 m, and 5 % of the view's height, both push the silhouette out by about three pixels.
    for (const Case& c : {Case{"world", 1, 0.1F}, Case{"screen", 2, 0.05F}}) {
        Surface->SetShaderPassEnabled("Outline", true);
        Surface->SetFloat("_OutlineWidthMode", c.Mode);
        Surface->SetFloat("_OutlineWidth", c.Width);
        const auto outlined = Render(*Camera, fmt::format("toon-outline-{}", c.Name));
        EXPECT_THAT(Pixel(outlined, Mid + Radius + 2, Mid), render_test::RgbNear(glm::ivec4(26, 13, 0, 255), 6))
            << c.Name;
        EXPECT_THAT(Pixel(outlined, Mid, Mid - Radius - 3), render_test::RgbNear(glm::ivec4(26, 13, 0, 255), 6))
            << c.Name;
        EXPECT_THAT(Center(outlined), render_test::RgbNear(glm::ivec4(255), 3)) << c.Name;
        Surface->SetShaderPassEnabled("Outline", false);
        const auto plain = Render(*Camera, fmt::format("toon-outline-{}-off", c.Name));
        EXPECT_THAT(Pixel(plain, Mid + Radius + 2, Mid), render_test::RgbNear(glm::ivec4(204, 204, 204, 255), 3))
            << c.Name;
    }
}

TEST_F(Toon, TheOutlineFollowsTheBlendShapes)
{
    Sun({0, 0, 1});
    Camera->BackgroundColor = {0.8F, 0.8F, 0.8F, 1};
    Ball->Object().SetActive(false);
    // The ball again, with a blend shape that moves it 0.4 m to the right (about 11 pixels).
    const auto& ball = *Primitives::Get(PrimitiveType::Sphere);
    auto moved = std::make_shared<Mesh>();
    moved->Positions = ball.Positions;
    moved->Normals = ball.Normals;
    moved->Uv0 = ball.Uv0;
    moved->Indices = ball.Indices;
    moved->Morphs.push_back({"Right", std::vector<glm::vec3>(ball.Positions.size(), glm::vec3(0.4F, 0, 0)), {}});
    moved->SetBounds({glm::vec3(0.2F, 0, 0), glm::vec3(0.7F, 0.5F, 0.5F)});
    auto& skinned = World().Create("Morphed").AddComponent<SkinnedMeshRenderer>();
    skinned.SharedMesh = moved;
    skinned.SetMaterial(Surface);
    skinned.SetBlendShapeWeight(0, 1);
    Surface->SetColor("_BaseColor", glm::vec4(1));
    Surface->SetColor("_OutlineColor", glm::vec4(0, 0, 0, 1));
    Surface->SetFloat("_OutlineLightingMix", 0);
    Surface->SetFloat("_OutlineWidthMode", 1);
    Surface->SetFloat("_OutlineWidth", 0.1F);
    const auto pixels = Render(*Camera, "toon-outline-morphed");
    EXPECT_THAT(Pixel(pixels, Mid + 11 + Radius + 2, Mid), render_test::RgbNear(glm::ivec4(0, 0, 0, 255), 6));
    EXPECT_THAT(Pixel(pixels, Mid + 11 - Radius - 2, Mid), render_test::RgbNear(glm::ivec4(0, 0, 0, 255), 6));
    EXPECT_THAT(Pixel(pixels, Mid - Radius - 2, Mid), render_test::RgbNear(glm::ivec4(204, 204, 204, 255), 3));
}

TEST_F(Toon, TheUvAnimationMovesTheMapsWithTimeWhereTheMaskLetsIt)
{
    Sun({0, 0, 1});
    Ball->Object().SetActive(false);
    auto& quad = Primitives::Create(PrimitiveType::Quad);
    quad.GetComponent<MeshRenderer>()->SetMaterial(Surface);
    // The quad's lower half shows red, its upper half blue; half a turn or half the map's height swaps them.
    Surface->SetTexture("_BaseMap", Halves({255, 0, 0, 255}, {0, 0, 255, 255}));
    auto black = std::make_shared<Texture>(1, 1, false, false);
    black->SetPixel(0, 0, {0, 0, 0, 255});
    black->Apply();
    Step(1.0);
    struct Case {
        const char* Name;
        float ScrollY;
        float Rotation;
        bool Masked;
    };
    for (const Case& c : {Case{"scroll", 0.5F, 0, false}, Case{"rotation", 0, glm::pi<float>(), false},
                          Case{"masked", 0.5F, 0, true}}) {
        Surface->SetFloat("_UvAnimScrollY", c.ScrollY);
        Surface->SetFloat("_UvAnimRotation", c.Rotation);
        Surface->SetTexture("_UvAnimMaskMap", c.Masked ? black : nullptr);
        const int before = Pixel(Render(*Camera, fmt::format("toon-uv-{}-before", c.Name)), Mid, Mid + 7).r;
        Step(1.0);
        const int after = Pixel(Render(*Camera, fmt::format("toon-uv-{}-after", c.Name)), Mid, Mid + 7).r;
        EXPECT_EQ(std::abs(after - before) > 200, !c.Masked) << c.Name << ": " << before << " then " << after;
    }
}

TEST_F(Toon, CutoutDiscardsWhatIsBelowTheCutoff)
{
    Sun({0, 0, 1});
    Camera->BackgroundColor = {0, 0, 1, 1};
    // The sphere's v runs up from its bottom: its lower half is see-through (read-back rows run from the bottom).
    Surface->SetTexture("_BaseMap", Halves({255, 255, 255, 40}, {255, 255, 255, 255}));
    Surface->SetFloat("_AlphaClip", 1);
    Surface->SetFloat("_Cutoff", 0.5F);
    Surface->SetRenderQueue(RenderState::QueueAlphaTest);
    const auto pixels = Render(*Camera, "toon-cutout");
    EXPECT_THAT(Pixel(pixels, Mid, Mid + 10), render_test::RgbNear(glm::ivec4(255), 3));
    EXPECT_THAT(Pixel(pixels, Mid, Mid - 10), render_test::RgbNear(glm::ivec4(0, 0, 255, 255), 3));
}

TEST_F(Toon, TransparentBlendsOverWhatIsBehind)
{
    Sun({0, 0, 1});
    MakeQuad({0, 0, 1}, glm::vec4(0, 0, 1, 1), 3);
    Surface->SetColorLinear("_BaseColor", glm::vec4(1, 0, 0, 0.5F));
    Surface->SetFloat("_Surface", 1);
    Surface->SetFloat("_SrcBlend", RenderState::BlendSrcAlpha);
    Surface->SetFloat("_DstBlend", RenderState::BlendOneMinusSrcAlpha);
    Surface->SetFloat("_ZWrite", 0);
    Surface->SetRenderQueue(RenderState::QueueTransparent);
    const auto pixels = Render(*Camera, "toon-transparent");
    // Half of linear red over linear blue, in sRGB.
    EXPECT_THAT(Center(pixels), render_test::RgbNear(glm::ivec4(188, 0, 188, 255), 5));
}

} // namespace
