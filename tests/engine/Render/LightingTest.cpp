/*
 * Checks how lamps, ambient light, skies, fog, shadows and reflection probes change the colour of
 * simple surfaces. The helpers LitQuad and Sun put objects into the current world, and each test
 * then renders, reads a few pixels, alters one setting and renders again. Expected values are sRGB
 * bytes while light adds up linearly, so half the light reads as about 188 and not 128. Sky and
 * ambient settings go through the static RenderSettings, and a change of sky reaches the ambient
 * light in these tests after RefreshEnvironment.
 */
#include "RenderFixture.h"

#include "Render/Volume.h"

#include <functional>

using namespace engine;
using render_test::RenderFixture;

namespace {

using Lighting = RenderFixture;

/// A lit quad of a colour, facing the camera at (0, 0, -2).
MeshRenderer& LitQuad(RenderFixture& /*fixture*/, glm::vec4 srgb, float metallic = 0, float smoothness = 0)
{
    auto& quad = engine::World::Current().Create("Lit").AddComponent<MeshRenderer>();
    quad.Mesh = Primitives::Get(PrimitiveType::Quad);
    quad.SetMaterial(Primitives::LitMaterial(srgb));
    // The values are set through SharedMaterial, which is the material just given to this quad, so
    // they belong to this quad's own material.
    quad.SharedMaterial()->SetFloat("_Metallic", metallic);
    quad.SharedMaterial()->SetFloat("_Smoothness", smoothness);
    return quad;
}

// The direction is the way the light travels, not where it comes from: (0, 0, 1) shines away from
// the camera onto the front of a LitQuad.
Light& Sun(RenderFixture& /*fixture*/, glm::vec3 direction, float intensity = 1)
{
    auto& object = engine::World::Current().Create("Sun");
    object.Transform.SetRotation(Rotation::LookRotation(direction));
    auto& light = object.AddComponent<Light>();
    light.Type = LightType::Directional;
    light.Intensity = intensity;
    return light;
}

TEST_F(Lighting, ADirectionalLightOfOneMakesAWhiteSurfaceFacingItWhite)
{
    auto& camera = MakeCamera();
    LitQuad(*this, glm::vec4(1));
    Sun(*this, {0, 0, 1});
    // An intensity of 1 falling straight onto a white surface gives full white, so the lighting
    // scale has no leftover factor such as 1/pi.
    EXPECT_THAT(Center(Render(camera, "lit-white")), render_test::RgbNear(glm::ivec4(255), 3));
}

TEST_F(Lighting, LightAtAGrazingAngleAndHalfIntensityDims)
{
    auto& camera = MakeCamera();
    LitQuad(*this, glm::vec4(1));
    auto& sun = Sun(*this, {0, 0, 1}, 0.5F);
    const int half = Center(Render(camera, "lit-half")).r;
    // Half the linear light is about 188 in sRGB.
    EXPECT_NEAR(half, 188, 4);
    sun.Intensity = 1;
    // The light now arrives at 45 degrees. The cosine 0.707 is about 219 in sRGB, the lower end of
    // the band of 225 plus or minus 6.
    sun.Transform().SetRotation(Rotation::LookRotation(glm::normalize(glm::vec3(1, 0, 1))));
    EXPECT_NEAR(Center(Render(camera, "lit-grazing")).r, 225, 6);
}

TEST_F(Lighting, APointLightFallsOffAndEndsAtItsRange)
{
    auto& camera = MakeCamera();
    LitQuad(*this, glm::vec4(1));
    auto& lamp = World().Create("Lamp");
    auto& light = lamp.AddComponent<Light>();
    light.Type = LightType::Point;
    light.Range = 10;
    light.Intensity = 1;
    // Starting above the largest byte lets the first reading pass even if it is 255. After that
    // each distance has to be darker than the one before.
    int previous = 256;
    for (float distance : {1.0F, 2.0F, 4.0F}) {
        // The inverse square gives 1, 1/4 and 1/16 of the light, roughly 255, 137 and 71 in sRGB
        // before the fade towards the range. At 4 the lamp is behind the camera, which does not
        // matter for its light.
        lamp.Transform.SetPosition({0, 0, -distance});
        const int lit = Center(Render(camera, "point")).r;
        EXPECT_LT(lit, previous) << distance;
        previous = lit;
    }
    // At 1 m and intensity 1 the inverse square gives 1, barely faded by a 10 m range.
    lamp.Transform.SetPosition({0, 0, -1});
    EXPECT_NEAR(Center(Render(camera, "point-1m")).r, 254, 3);
    // The surface is 1 away and the range is now 0.9, so the light must end completely: the check
    // is for exactly 0, not for a small value.
    light.Range = 0.9F;
    EXPECT_EQ(Center(Render(camera, "point-out-of-range")).r, 0);
}

TEST_F(Lighting, ASpotLightLightsOnlyInsideItsCone)
{
    auto& camera = MakeCamera();
    LitQuad(*this, glm::vec4(1));
    auto& lamp = World().Create("Spot");
    // The lamp stands between camera and quad and points at the middle of the quad, so Center
    // looks along the axis of the cone.
    lamp.Transform.SetPositionAndRotation({0, 0, -1}, Rotation::LookRotation({0, 0, 1}));
    auto& light = lamp.AddComponent<Light>();
    light.Type = LightType::Spot;
    light.SpotAngle = 40;
    light.InnerSpotAngle = 30;
    const auto pixels = Render(camera, "spot");
    EXPECT_GT(Center(pixels).r, 240);
    EXPECT_EQ(Pixel(pixels, 4, 32).r, 0);
    // Turned a quarter to the side, the lamp is as near to the quad as before, but the quad is
    // outside the cone. Distance alone must not light it.
    lamp.Transform.SetRotation(Rotation::LookRotation({1, 0, 0}));
    EXPECT_EQ(Center(Render(camera, "spot-away")).r, 0);
}

TEST_F(Lighting, ACubemapSkyShowsTheFaceTheCameraLooksAt)
{
    auto cube = std::make_shared<Cubemap>(4);
    const glm::u8vec4 colors[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                   {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    for (int face = 0; face < 6; ++face) {
        std::vector<std::uint8_t> pixels;
        // A face is 4x4, so 16 texels of one colour fill it. Uniform faces show which face is
        // seen, but not how it is turned.
        for (int i = 0; i < 16; ++i)
            pixels.insert(pixels.end(), {colors[face].r, colors[face].g, colors[face].b, 255});
        cube->SetFace(face, pixels);
    }
    auto sky = std::make_shared<Material>(Shader::Find("Engine/Skybox/Cubemap"));
    sky->SetTexture("_Tex", cube);
    RenderSettings::SetSkybox(sky);
    auto& camera = MakeCamera({0, 0, 0});
    camera.ClearFlags = CameraClear::Skybox;
    const struct {
        glm::vec3 Look;
        int Face;
    } cases[] = {{{1, 0, 0}, 0},       {{-1, 0, 0}, 1}, {{0, 1, 0.001F}, 2},
                 {{0, -1, 0.001F}, 3}, {{0, 0, 1}, 4},  {{0, 0, -1}, 5}};
    for (const auto& c : cases) {
        camera.Transform().SetRotation(Rotation::LookRotation(c.Look));
        EXPECT_THAT(Center(Render(camera, "cubemap-sky")), render_test::RgbNear(glm::ivec4(colors[c.Face]), 2))
            << "face " << c.Face;
    }
    RenderSettings::SetAmbientMode(AmbientMode::Skybox);
    // The ambient light is derived from the sky here, after both the sky and the mode have been
    // set.
    RenderSettings::RefreshEnvironment();
    // The sky is no longer drawn as background, so what the last check sees is the lit quad.
    camera.ClearFlags = CameraClear::Color;
    camera.Transform().SetPositionAndRotation({0, 0, -2}, Rotation::LookRotation({0, 0, 1}));
    LitQuad(*this, glm::vec4(1)).SharedMaterial()->SetFloat("_Smoothness", 0);
    const auto lit = Center(Render(camera, "cubemap-ambient"));
    // Only the sum of the channels is checked, because the ambient light blends several faces and
    // its exact tint depends on how they are weighted.
    EXPECT_GT(lit.r + lit.g + lit.b, 100) << "the sides of the sky light a wall";
}

// All four texels are equal, so texture coordinates and filtering cannot affect the result. Pass
// srgb as true for colours and false for data such as normals or occlusion, which must not be
// converted.
std::shared_ptr<Texture> Solid(glm::u8vec4 rgba, bool srgb)
{
    auto texture = std::make_shared<Texture>(2, 2, srgb, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            texture->SetPixel(x, y, rgba);
    return texture;
}

// Takes one baseline, then for each case applies a single change and demands a visible difference.
// A property that the shader ignored would leave the picture equal to the baseline and fail under
// its own name.
TEST_F(Lighting, EachSurfacePropertyChangesThePicture)
{
    const struct {
        const char* Name;
        std::function<void(Material&)> Change;
    } cases[] = {
        {"_Smoothness", [](Material& m) { m.SetFloat("_Smoothness", 1); }},
        {"_BumpMap", [](Material& m) { m.SetTexture("_BumpMap", Solid({230, 128, 180, 255}, false)); }},
        {"_EmissionColor", [](Material& m) { m.SetColor("_EmissionColor", {0, 0, 0.5F, 1}); }},
        {"_OcclusionMap",
         [](Material& m) {
             m.SetTexture("_OcclusionMap", Solid({0, 0, 0, 255}, false));
             m.SetFloat("_OcclusionStrength", 1);
         }},
        {"_MetallicGlossMap", [](Material& m) { m.SetTexture("_MetallicGlossMap", Solid({0, 0, 0, 255}, false)); }},
        {"_BaseMap", [](Material& m) { m.SetTexture("_BaseMap", Solid({255, 0, 0, 255}, true)); }},
        {"_Color", [](Material& m) { m.SetColor("_Color", {0, 1, 0, 1}); }},
    };
    auto& camera = MakeCamera();
    // Metallic and smoothness start at 0.5, in the middle of their range, so that a case can move
    // them and still make a difference.
    auto& quad = LitQuad(*this, {0.6F, 0.6F, 0.6F, 1}, 0.5F, 0.5F);
    Sun(*this, glm::normalize(glm::vec3(0.3F, -0.2F, 1)), 0.6F);
    RenderSettings::SetAmbientLight({0.4F, 0.4F, 0.4F, 1});
    const auto baseline = Center(Render(camera, "surface-baseline"));
    for (const auto& c : cases) {
        // The copy is taken before the change and put back at the end of the loop. Without it the
        // changes would pile up, and a later case could pass because of an earlier one.
        auto original = std::make_shared<Material>(*quad.SharedMaterial());
        c.Change(*quad.SharedMaterial());
        const auto changed = Center(Render(camera, std::string("surface") + c.Name));
        // The differences of all three channels are added up, so a change of tint counts even when
        // the brightness stays much the same.
        EXPECT_GT(
            std::abs(changed.r - baseline.r) + std::abs(changed.g - baseline.g) + std::abs(changed.b - baseline.b), 6)
            << c.Name;
        quad.SetMaterial(original);
    }
}

TEST_F(Lighting, MetallicChangesThePicture)
{
    auto& camera = MakeCamera();
    auto& quad = LitQuad(*this, {0.8F, 0.2F, 0.2F, 1});
    Sun(*this, {0, 0, 1});
    RenderSettings::SetAmbientLight({0.5F, 0.5F, 0.5F, 1});
    const auto dielectric = Center(Render(camera, "dielectric"));
    quad.SharedMaterial()->SetFloat("_Metallic", 1);
    const auto metal = Center(Render(camera, "metal"));
    // Green and blue start out equal in this colour, so blue would add nothing new to the sum.
    EXPECT_GT(std::abs(dielectric.r - metal.r) + std::abs(dielectric.g - metal.g), 20);
}

TEST_F(Lighting, AmbientLightsWhatNoLampReaches)
{
    auto& camera = MakeCamera();
    LitQuad(*this, glm::vec4(1));
    // Without a lamp the surface is fully black, which shows that the test starts with no ambient
    // light.
    EXPECT_EQ(Center(Render(camera, "ambient-none")).r, 0);
    RenderSettings::SetAmbientLight({0.5F, 0.5F, 0.5F, 1});
    // The ambient colour is given in sRGB: 0.5 comes back as 128. Had it been taken as linear
    // light, it would read about 188.
    EXPECT_NEAR(Center(Render(camera, "ambient-flat")).r, 128, 4);
    RenderSettings::SetAmbientIntensity(0);
    EXPECT_EQ(Center(Render(camera, "ambient-zero")).r, 0);
}

TEST_F(Lighting, AShadowDarkensTheFloorUnderACube)
{
    auto& camera = MakeCamera({0, 4, -0.01F}, {0, -1, 0.001F});
    auto& floor = Primitives::Create(PrimitiveType::Plane);
    floor.GetComponent<MeshRenderer>()->SetMaterial(Primitives::LitMaterial(glm::vec4(1)));
    auto& cube = Primitives::Create(PrimitiveType::Cube);
    cube.Transform.SetPosition({0, 1, 0});
    auto& sun = Sun(*this, {0, -1, 0});
    sun.Shadows = LightShadows::Soft;
    const auto shadowed = Render(camera, "shadow");
    // The cube's top is lit; look beside it and at the floor around it, which the cube hides from the camera.
    const glm::ivec4 open = Pixel(shadowed, 4, 4);
    EXPECT_GT(open.r, 240);
    sun.Shadows = LightShadows::None;
    // Looking down from (1.2, 0.3, 0), the central ray meets the floor after 0.3 / 0.35 = 0.857 of
    // the direction, at x = 0.34. That is under the cube, which covers x from -0.5 to 0.5, and the
    // camera is lower than the cube's underside at 0.5, so nothing blocks the view.
    camera.Transform().SetPositionAndRotation({1.2F, 0.3F, 0}, Rotation::LookRotation({-1, -0.35F, 0}));
    const auto side = Center(Render(camera, "shadow-off-side"));
    sun.Shadows = LightShadows::Soft;
    const auto shadowSide = Center(Render(camera, "shadow-on-side"));
    EXPECT_GT(side.r, 200);
    EXPECT_LT(shadowSide.r, 60);
}

TEST_F(Lighting, FogPullsDistantSurfacesToItsColour)
{
    auto& camera = MakeCamera({0, 0, -20});
    MakeQuad({0, 0, 0}, {1, 0, 0, 1}, 10);
    RenderSettings::SetFogColor({0, 0, 1, 1});
    RenderSettings::SetFogMode(FogMode::Linear);
    RenderSettings::SetFogRange(0, 40);
    // Colour, mode and range are already set, but the surface must stay pure red until fog itself
    // is switched on.
    EXPECT_THAT(Center(Render(camera, "fog-off")), render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 2));
    RenderSettings::SetFog(true);
    const auto half = Center(Render(camera, "fog-linear"));
    // The quad is 20 away in a range of 0 to 40, so fog takes half. Red and blue are mixed in
    // linear light, which makes both about 188.
    EXPECT_NEAR(half.r, 188, 4);
    EXPECT_NEAR(half.b, 188, 4);
    RenderSettings::SetFogMode(FogMode::Exponential);
    // At density 1 and distance 20 the share of the surface left is e to the power of -20, far
    // below one byte step, so only the fog colour remains.
    RenderSettings::SetFogDensity(1);
    EXPECT_THAT(Center(Render(camera, "fog-thick")), render_test::RgbNear(glm::ivec4(0, 0, 255, 255), 2));
}

TEST_F(Lighting, TheProceduralSkyFillsTheBackgroundAndTheAmbient)
{
    auto& camera = MakeCamera({0, 0, 0}, {0, 0, 1});
    camera.ClearFlags = CameraClear::Skybox;
    auto sky = std::make_shared<Material>(Shader::Find("Engine/Skybox/Procedural"));
    sky->SetColor("_TopColor", {0, 0, 1, 1});
    sky->SetColor("_HorizonColor", {1, 0, 0, 1});
    sky->SetColor("_BottomColor", {0, 1, 0, 1});
    sky->SetVector("_SunDirection", {0, -1, 0, 0});
    RenderSettings::SetSkybox(sky);
    const auto pixels = Render(camera, "sky");
    // The camera looks level, so the middle row shows the horizon colour. Row 63 is the top of the
    // picture and leans to the top colour, row 0 to the bottom colour.
    EXPECT_GT(Center(pixels).r, 200);
    EXPECT_GT(Pixel(pixels, 32, 63).b, Pixel(pixels, 32, 63).r);
    EXPECT_GT(Pixel(pixels, 32, 0).g, Pixel(pixels, 32, 0).r);

    RenderSettings::SetAmbientMode(AmbientMode::Skybox);
    RenderSettings::RefreshEnvironment();
    camera.ClearFlags = CameraClear::Color;
    camera.Transform().SetPositionAndRotation({0, 2, 0}, Rotation::LookRotation({0, -1, 0.001F}));
    auto& floor = Primitives::Create(PrimitiveType::Plane);
    floor.GetComponent<MeshRenderer>()->SetMaterial(Primitives::LitMaterial(glm::vec4(1)));
    floor.GetComponent<MeshRenderer>()->SharedMaterial()->SetFloat("_Smoothness", 0);
    const auto lit = Center(Render(camera, "sky-ambient"));
    // The floor faces up and so gathers light mainly from the blue upper sky. Much red here would
    // mean that the horizon, or the wrong direction, was weighted too strongly.
    EXPECT_GT(lit.b, 200);
    EXPECT_LT(lit.r, 40);
}

TEST_F(Lighting, AReflectionProbeShowsTheSceneAroundIt)
{
    auto& camera = MakeCamera();
    auto& mirrorBall = LitQuad(*this, glm::vec4(1), 1, 1);
    auto& wall = MakeQuad({0, 0, -3}, {0, 1, 0, 1}, 10);
    // The wall stands behind the camera with its front turned away from the mirror. Without
    // CullOff the probe would look at its back and see nothing.
    wall.SharedMaterial()->SetFloat("_Cull", RenderState::CullOff);
    wall.Object().SetLayer(4);
    camera.CullingMask = ~Layers::Bit(4);
    // There is no lamp and no ambient light, so before the probe renders the mirror has no green
    // to show. Green that appears later has to come from the probe.
    EXPECT_LT(Center(Render(camera, "probe-before")).g, 30);
    auto& probe = World().Create("Probe").AddComponent<ReflectionProbe>();
    probe.Resolution = 32;
    const int id = probe.RenderProbe();
    // RenderProbe only returns an id for the request. A frame has to pass before the result is
    // asked for and used.
    Step();
    ASSERT_TRUE(probe.IsFinishedRendering(id));
    (void)mirrorBall;
    EXPECT_GT(Center(Render(camera, "probe-after")).g, 150);
}

} // namespace
