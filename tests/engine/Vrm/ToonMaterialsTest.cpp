/*
 * Puts a material's JSON into the one-triangle glTF file, imports it with the toon generator in
 * the import settings, and checks the engine material that comes out. Convert is the shared path:
 * it builds the file, runs the import and hands back the first material. Two parameterised suites
 * build on it, one for alpha modes and one for extension values that cannot be used. A material
 * with a sound VRMC_materials_mtoon extension must get the toon shader, while one without it, or
 * with a broken one, must get a plain glTF shader.
 */
#include "engine/Gltf/GltfFixture.h"

#include "Render/Material.h"
#include "Vrm/ToonMaterials.h"

#include <gmock/gmock.h>

using namespace engine;

namespace {

/// The triangle file with one material of the given JSON, and one texture (without a picture) for materials to name.
Bytes TriangleWith(std::string_view material)
{
    // One empty texture entry makes index 0 the one valid texture index, so 7 and -1 in the bad
    // inputs below are out of range.
    std::string json = gltf_test::TriangleJson(R"(,"textures":[{}])");
    // Has to match the fixture's text character for character. If it did not, find would give npos
    // and replace would throw, so a changed fixture cannot leave a test quietly running on the red
    // material.
    const std::string red = R"("materials":[{"name":"Red","pbrMetallicRoughness":{"baseColorFactor":[1,0,0,1]}}])";
    json.replace(json.find(red), red.size(), fmt::format(R"("materials":[{}])", material));
    return testing_support::MakeGlb(json, gltf_test::TriangleBin());
}

class ToonMaterials : public gltf_test::GltfFixture {
protected:
    // Gives null when the import made no material, so that a test can stop at its own ASSERT_TRUE.
    std::shared_ptr<Material> Convert(std::string_view material)
    {
        gltf::ImportSettings settings;
        settings.Materials = std::make_shared<vrm::ToonMaterialGenerator>();
        settings.Conversion = gltf::Handedness::NegateX;
        auto instance = Import(TriangleWith(material), settings);
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value, which does
        // not compile in a function that returns one.
        EXPECT_EQ(instance.Materials.size(), 1U);
        return instance.Materials.empty() ? nullptr : instance.Materials.front();
    }
};

// Sets a value for each property it reads back, so a swapped or dropped mapping shows up. Colours
// have three numbers in the JSON and come back with an alpha of 1; they are compared as linear
// values, so the factors must pass through without a colour space conversion.
TEST_F(ToonMaterials, TheExtensionsValuesBecomeTheToonShadersProperties)
{
    const auto material = Convert(R"({"name":"Skin","pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0.25,1]},
        "emissiveFactor":[0.1,0.2,0.3],
        "extensions":{"VRMC_materials_mtoon":{"specVersion":"1.0","shadeColorFactor":[0.5,0.25,0.125],
        "shadingShiftFactor":-0.2,"shadingToonyFactor":0.95,"giEqualizationFactor":0.5,"matcapFactor":[0.5,0.5,0.5],
        "parametricRimColorFactor":[0,1,0],"parametricRimFresnelPowerFactor":3,"parametricRimLiftFactor":0.1,
        "rimLightingMixFactor":0.25,"outlineWidthMode":"worldCoordinates","outlineWidthFactor":0.002,
        "outlineColorFactor":[0.1,0,0],"outlineLightingMixFactor":0.5,"uvAnimationScrollXSpeedFactor":0.5,
        "uvAnimationScrollYSpeedFactor":0.25,"uvAnimationRotationSpeedFactor":1,
        "shadingShiftTexture":{"index":0,"scale":0.5}}}})");
    ASSERT_TRUE(material);
    EXPECT_EQ(material->Shader()->Name, "Engine/Toon");
    EXPECT_EQ(material->Name, "Skin");
    EXPECT_EQ(material->GetColorLinear("_BaseColor"), glm::vec4(1, 0.5F, 0.25F, 1));
    EXPECT_EQ(material->GetColorLinear("_EmissionColor"), glm::vec4(0.1F, 0.2F, 0.3F, 1));
    EXPECT_EQ(material->GetColorLinear("_ShadeColor"), glm::vec4(0.5F, 0.25F, 0.125F, 1));
    EXPECT_FLOAT_EQ(material->GetFloat("_ShadingShift"), -0.2F);
    // Taken from inside the texture reference, unlike the shift itself, and kept although texture
    // 0 has no picture.
    EXPECT_FLOAT_EQ(material->GetFloat("_ShadingShiftMapScale"), 0.5F);
    EXPECT_FLOAT_EQ(material->GetFloat("_ShadingToony"), 0.95F);
    EXPECT_FLOAT_EQ(material->GetFloat("_GiEqualization"), 0.5F);
    EXPECT_EQ(material->GetColorLinear("_MatcapColor"), glm::vec4(0.5F, 0.5F, 0.5F, 1));
    EXPECT_EQ(material->GetColorLinear("_RimColor"), glm::vec4(0, 1, 0, 1));
    EXPECT_FLOAT_EQ(material->GetFloat("_RimFresnelPower"), 3);
    EXPECT_FLOAT_EQ(material->GetFloat("_RimLift"), 0.1F);
    EXPECT_FLOAT_EQ(material->GetFloat("_RimLightingMix"), 0.25F);
    // The mode is text in the file and a number in the shader: "worldCoordinates" becomes 1.
    EXPECT_FLOAT_EQ(material->GetFloat("_OutlineWidthMode"), 1);
    EXPECT_FLOAT_EQ(material->GetFloat("_OutlineWidth"), 0.002F);
    EXPECT_EQ(material->GetColorLinear("_OutlineColor"), glm::vec4(0.1F, 0, 0, 1));
    EXPECT_FLOAT_EQ(material->GetFloat("_OutlineLightingMix"), 0.5F);
    EXPECT_FLOAT_EQ(material->GetFloat("_UvAnimScrollX"), 0.5F);
    // glTF's v runs down, the engine's up.
    EXPECT_FLOAT_EQ(material->GetFloat("_UvAnimScrollY"), -0.25F);
    EXPECT_FLOAT_EQ(material->GetFloat("_UvAnimRotation"), 1);
    EXPECT_TRUE(material->GetShaderPassEnabled("Outline"));
}

// A material's JSON and the render state it must lead to. The flags are floats because they are
// compared with float shader properties: 0 is off and 1 is on.
struct ModeCase {
    const char* Name;
    const char* Material;
    // The final queue, with the file's offset already added and clamped.
    int Queue;
    float ZWrite;
    float AlphaClip;
    float Surface;
    float Cull;
};

class ToonAlphaModes : public ToonMaterials, public testing::WithParamInterface<ModeCase> {};

TEST_P(ToonAlphaModes, SetTheQueueBlendingDepthAndSides)
{
    const ModeCase& mode = GetParam();
    const auto material = Convert(mode.Material);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->Shader()->Name, "Engine/Toon");
    EXPECT_EQ(material->RenderQueue(), mode.Queue);
    EXPECT_EQ(material->GetFloat("_ZWrite"), mode.ZWrite);
    EXPECT_EQ(material->GetFloat("_AlphaClip"), mode.AlphaClip);
    EXPECT_EQ(material->GetFloat("_Surface"), mode.Surface);
    EXPECT_EQ(material->GetFloat("_Cull"), mode.Cull);
    // The keywords have to agree with the floats both ways, so the opaque cases also prove that
    // they are off.
    EXPECT_EQ(material->IsKeywordEnabled("_SURFACE_TYPE_TRANSPARENT"), mode.Surface > 0);
    EXPECT_EQ(material->IsKeywordEnabled("_ALPHATEST_ON"), mode.AlphaClip > 0);
}

constexpr float Back = RenderState::CullBack;

// The offset counts only for blended materials: the opaque case asks for 5 and stays at 2000.
// Without depth writing it may only lower the queue: 3000 - 2 is 2998, but 4 is clamped to 0 and
// leaves 3000. With depth writing it counts up from 2501, so 3 gives 2504. The names become test
// names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Modes, ToonAlphaModes,
    testing::Values(
        ModeCase{"Opaque", R"({"extensions":{"VRMC_materials_mtoon":{"renderQueueOffsetNumber":5}}})", 2000, 1, 0, 0,
                 Back},
        ModeCase{"Cutout", R"({"alphaMode":"MASK","alphaCutoff":0.3,"extensions":{"VRMC_materials_mtoon":{}}})", 2450,
                 1, 1, 0, Back},
        ModeCase{"Transparent",
                 R"({"alphaMode":"BLEND","extensions":{"VRMC_materials_mtoon":{"renderQueueOffsetNumber":-2}}})", 2998,
                 0, 0, 1, Back},
        ModeCase{"TransparentOffsetClamped",
                 R"({"alphaMode":"BLEND","extensions":{"VRMC_materials_mtoon":{"renderQueueOffsetNumber":4}}})", 3000,
                 0, 0, 1, Back},
        ModeCase{"TransparentWithZWrite", R"({"alphaMode":"BLEND","extensions":{"VRMC_materials_mtoon":
                 {"transparentWithZWrite":true,"renderQueueOffsetNumber":3}}})",
                 2504, 1, 0, 1, Back},
        ModeCase{"DoubleSided", R"({"doubleSided":true,"extensions":{"VRMC_materials_mtoon":{}}})", 2000, 1, 0, 0,
                 RenderState::CullOff}),
    [](const auto& info) { return std::string(info.param.Name); });

// The cutoff stands outside the extension, in the glTF material itself. The table above checks
// that clipping is on, but not at which value.
TEST_F(ToonMaterials, TheCutoffComesFromTheGltfMaterial)
{
    const auto material = Convert(R"({"alphaMode":"MASK","alphaCutoff":0.3,"extensions":{"VRMC_materials_mtoon":{}}})");
    ASSERT_TRUE(material);
    EXPECT_FLOAT_EQ(material->GetFloat("_Cutoff"), 0.3F);
}

TEST_F(ToonMaterials, MaterialsWithoutTheExtensionGoToTheGltfConverters)
{
    EXPECT_EQ(Convert(R"({"extensions":{"KHR_materials_unlit":{}}})")->Shader()->Name, "Engine/Unlit");
    EXPECT_EQ(Convert(R"({"pbrMetallicRoughness":{"metallicFactor":0.5}})")->Shader()->Name, "Engine/Lit");
}

// Extension is the raw JSON put in as the extension's value. It must be well formed, or the whole
// file would fail to parse before the toon settings were looked at.
struct BadCase {
    const char* Name;
    const char* Extension;
};

class ToonBadInput : public ToonMaterials, public testing::WithParamInterface<BadCase> {};

// One bad value gives up the toon settings as a whole, not the import: the material keeps its glTF
// base colour under the lit shader, and the warning names it by index.
TEST_P(ToonBadInput, FallsBackToTheGltfMaterialWithAWarning)
{
    // Doubled braces are literal ones to fmt, and the single pair takes the extension. The four
    // closing braces after it therefore print as two, which end "extensions" and the material.
    const auto material = Convert(fmt::format(
        R"({{"name":"Odd","pbrMetallicRoughness":{{"baseColorFactor":[0,1,0,1]}},"extensions":{{"VRMC_materials_mtoon":{}}}}})",
        GetParam().Extension));
    ASSERT_TRUE(material);
    EXPECT_EQ(material->Shader()->Name, "Engine/Lit");
    EXPECT_EQ(material->GetColorLinear("_BaseColor"), glm::vec4(0, 1, 0, 1));
    EXPECT_TRUE(Logged("[Vrm] the toon settings of material 0:"));
}

// 1e300 is a valid JSON number that a double holds and a float does not, so it tests the narrowing
// rather than the parser.
INSTANTIATE_TEST_SUITE_P(Inputs, ToonBadInput,
                         testing::Values(BadCase{"NotAnObject", "[1,2]"},
                                         BadCase{"ColourIsAString", R"({"shadeColorFactor":"red"})"},
                                         BadCase{"ColourTooShort", R"({"outlineColorFactor":[1,0]})"},
                                         BadCase{"NumberIsABool", R"({"shadingToonyFactor":true})"},
                                         BadCase{"NumberOutOfRange", R"({"outlineWidthFactor":1e300})"},
                                         BadCase{"TextureIndexOutOfRange", R"({"matcapTexture":{"index":7}})"},
                                         BadCase{"TextureIndexNegative", R"({"rimMultiplyTexture":{"index":-1}})"},
                                         BadCase{"TextureWithoutIndex", R"({"shadeMultiplyTexture":{}})"},
                                         BadCase{"UnknownOutlineMode", R"({"outlineWidthMode":"wide"})"},
                                         BadCase{"OffsetNotAnInteger", R"({"renderQueueOffsetNumber":1.5})"},
                                         BadCase{"FlagIsANumber", R"({"transparentWithZWrite":1})"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
