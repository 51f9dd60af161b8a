/*
 * Builds small scenes of materials, mirrors, lights and an avatar and checks the text that the
 * matdump and dumpstate verbs write about them. Run sends a command through the debug channel and
 * returns its result lines. matdump looks at the world last handed to
 * WorldLoader::ApplyAlbedoFloor, so LoadedWorld must come before it, and Renderer hangs the
 * materials below that root. dumpstate works without a loaded world. Whole lines are compared in
 * places, so a changed number format in a verb fails here.
 */
#include "../Avatar/TinyVrmAvatar.h"
#include "Core/Files.h"
#include "Core/Text.h"
#include "Physics/BoxCollider.h"
#include "Render/Camera.h"
#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Shader.h"
#include "SelfAudit/DebugControlChannel.h"
#include "VerbResults.h"
#include "Worlds/PlanarReflections.h"
#include "Worlds/WorldLoader.h"
#include "support/EngineFixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace quamel;

namespace {

using engine::Shader;
namespace ShaderProperty = engine::ShaderProperty;

std::shared_ptr<Shader> LitShader()
{
    auto number = [](std::string_view name, float value) {
        return Shader::Property{ShaderProperty::Id(name), Shader::PropertyType::Float, glm::vec4(value)};
    };
    static const auto shader = std::make_shared<Shader>(
        "Test/Lit", engine::ShaderKind::Lit,
        std::vector{number("_Surface", 0), number("_AlphaClip", 0), number("_Cutoff", 0.5F), number("_ZWrite", 1),
                    number("_Cull", 2), number("_Metallic", 0), number("_Smoothness", 0.5F),
                    Shader::Property{ShaderProperty::Id("_MetallicGlossMap"), Shader::PropertyType::Texture}},
        2000);
    return shader;
}

/// A shader that declares none of the blend properties; the dump reads each as -1.
std::shared_ptr<Shader> BareShader()
{
    static const auto shader =
        std::make_shared<Shader>("Test/Bare", engine::ShaderKind::Unlit, std::vector<Shader::Property>{}, 2000);
    return shader;
}

// _AlphaClip is set whatever the shader is; on one that does not declare it the dump still shows
// -1, as the 'plastic' case proves.
std::shared_ptr<engine::Material> Material(std::string name, int queue, float alphaClip = 0,
                                           std::shared_ptr<Shader> shader = LitShader())
{
    auto material = std::make_shared<engine::Material>(std::move(shader), std::move(name));
    material->SetRenderQueue(queue);
    material->SetFloat("_AlphaClip", alphaClip);
    return material;
}

/// The debug channel and a world root; the verbs are run straight, as the poll would run them.
class InspectionVerbsTest : public testing_support::EngineFixture {
protected:
    DebugControlChannel& Debug = World().Create("DebugControlChannel").AddComponent<DebugControlChannel>();

    std::vector<std::string> Run(const std::string& command) { return verb_testing::RunVerb(Debug, command); }

    // Handing the root to ApplyAlbedoFloor is what makes it the loaded world for matdump. A later
    // call replaces the earlier root, which the test of long lists relies on.
    engine::Object& LoadedWorld()
    {
        engine::Object& root = World().Create("WorldRoot");
        WorldLoader::ApplyAlbedoFloor(&root);
        return root;
    }

    engine::MeshRenderer& Renderer(engine::Object& parent, const std::string& name,
                                   std::vector<std::shared_ptr<engine::Material>> materials)
    {
        auto& renderer = World().Create(name, &parent.Transform).AddComponent<engine::MeshRenderer>();
        renderer.Materials = std::move(materials);
        return renderer;
    }
};

TEST_F(InspectionVerbsTest, MaterialsAreClassedByQueueAndAlphaClipAndListedOnce)
{
    // No root has been handed over yet, so the verb must answer with a single line.
    EXPECT_EQ(Run("matdump"), std::vector<std::string>{"matdump: no loaded world"});

    engine::Object& world = LoadedWorld();
    // Queue 2450 with alpha clip is the lowest cutout here: the bark at 2449 clips too and still
    // counts as opaque, and the water at 3000 counts as transparent despite its clip of 1.
    const auto cutout = Material("leaves", 2450, 1);
    Renderer(world, "tree", {cutout, Material("bark", 2449, 1), cutout});
    // The null slot must be skipped, and the cutout, now in its third slot over two renderers,
    // must still give one line.
    Renderer(world, "pond", {Material("water", 3000, 1), nullptr, cutout});
    auto& hidden = Renderer(world, "sign", {Material("plastic", 3100, 0, BareShader())});
    // An inactive object is still searched, so 'plastic' stays in the expected list.
    hidden.Object().SetActive(false);

    const std::vector<std::string> expected = {
        "matdump 'leaves' CUTOUT queue=2450 surf=0 alphaClip=1 cutoff=0.50 zwrite=1 cull=2 kTrans=False kClip=False",
        "matdump 'bark' OPAQUE queue=2449 surf=0 alphaClip=1 cutoff=0.50 zwrite=1 cull=2 kTrans=False kClip=False",
        "matdump 'water' TRANSPARENT queue=3000 surf=0 alphaClip=1 cutoff=0.50 zwrite=1 cull=2 kTrans=False "
        "kClip=False",
        "matdump 'plastic' TRANSPARENT queue=3100 surf=-1 alphaClip=-1 cutoff=-1.00 zwrite=-1 cull=-1 kTrans=False "
        "kClip=False",
        "matdump SUMMARY materials=4 opaque=1 transparent=2 cutout=1",
    };
    EXPECT_EQ(Run("matdump"), expected);

    // kClip follows the shader keyword and not the _AlphaClip float, which was already 1 while
    // kClip read False.
    cutout->EnableKeyword("_ALPHATEST_ON");
    EXPECT_NE(Run("matdump").front().find("kClip=True"), std::string::npos);
}

TEST_F(InspectionVerbsTest, AFilterKeepsMatchingNamesInAnyCaseAndALongListIsCutAt24)
{
    engine::Object& world = LoadedWorld();
    Renderer(world, "windows",
             {Material("Glass_Clear", 3000), Material("wood", 2000), Material("stained GLASS", 3000)});
    // 'wood' drops out of the lines and of the summary alike, so the total is 2 and not 3.
    const std::vector<std::string> glass = Run("matdump GlAsS");
    ASSERT_EQ(glass.size(), 3U);
    EXPECT_NE(glass[0].find("'Glass_Clear'"), std::string::npos);
    EXPECT_NE(glass[1].find("'stained GLASS'"), std::string::npos);
    EXPECT_EQ(glass[2], "matdump SUMMARY materials=2 opaque=0 transparent=2 cutout=0");

    // 24 is the longest list shown whole. Both counts give 24 lines plus the summary, 25 in all,
    // but with 30 the summary still counts 30 and adds the note.
    for (const int count : {24, 30}) {
        engine::Object& big = LoadedWorld();
        std::vector<std::shared_ptr<engine::Material>> many;
        for (int i = 0; i < count; ++i)
            many.push_back(Material(fmt::format("m{}", i), 2000));
        Renderer(big, "many", many);
        const std::vector<std::string> lines = Run("matdump");
        ASSERT_EQ(lines.size(), 25U) << count;
        EXPECT_EQ(lines.back(), fmt::format("matdump SUMMARY materials={} opaque={} transparent=0 cutout=0{}", count,
                                            count, count > 24 ? " (list truncated at 24)" : ""));
    }
}

TEST_F(InspectionVerbsTest, WithoutACameraTheStateStillReportsLightingMirrorsAndAvatars)
{
    const std::vector<std::string> lines = Run("dumpstate");
    ASSERT_EQ(lines.size(), 7U);
    EXPECT_EQ(lines[0], "STATE scene=" + World().ActiveSceneName() + " | cam=NULL");
    EXPECT_TRUE(engine::StartsWith(lines[1], "STATE ambientMode=")) << lines[1];
    EXPECT_EQ(lines[2], "STATE directionals=0 brightest=(none)@0.00");
    EXPECT_EQ(lines[3], "STATE planar-mirrors=0 mainCamPostFX=False");
    EXPECT_EQ(lines[4], "STATE forwardHit=none");
    EXPECT_EQ(lines[5], "STATE hearing left=0.0000 right=0.0000 (rms of the last 4096 samples)");
    EXPECT_EQ(lines[6], "STATE avatars: none found");
}

TEST_F(InspectionVerbsTest, TheStateShowsTheCameraItsHitTheMirrorsLayersAndTheAvatars)
{
    auto& eye = World().Create("eye");
    eye.Tag = engine::Camera::MainTag;
    // Eye and wall share the height 1.6, so the forward ray meets the box. Its centre is at z =
    // 2.5 and its near face half a unit closer, which gives the dist=2.0 expected below.
    eye.Transform.SetPosition({0, 1.6F, 0});
    eye.AddComponent<engine::Camera>();
    auto& wall = World().Create("wall");
    wall.Transform.SetPosition({0, 1.6F, 2.5F});
    wall.AddComponent<engine::BoxCollider>();
    wall.AddComponent<engine::MeshRenderer>().SetMaterial(Material("plaster", 2000));
    // Two lights tie at 1.5; the report must name the one created first.
    for (const auto& [name, intensity] : {std::pair{"moon", 0.2F}, {"sun", 1.5F}, {"second sun", 1.5F}}) {
        auto& light = World().Create(name).AddComponent<engine::Light>();
        light.Type = engine::LightType::Directional;
        light.Intensity = intensity;
    }
    for (const int layer : {0, 11}) {
        auto& mirror = World().Create(fmt::format("mirror{}", layer));
        mirror.SetLayer(layer);
        mirror.Transform.SetPosition({static_cast<float>(layer), 1, 3});
        mirror.AddComponent<engine::MeshRenderer>().SetMaterial(Material("glass", 3000));
        // 0x7FF has bits 0 to 10 set, so layer 11, where one mirror and the avatar are placed, is
        // left out of the mask.
        mirror.AddComponent<PlanarReflections>().m_settings.m_ReflectLayers = 0x7FFU;
    }
    const avatar_test::TinyVrmAvatar avatar =
        avatar_test::TinyVrmAvatar::Make(World(), {{engine::vrm::ExpressionPreset::Aa}});
    avatar.Root->SetLayerRecursively(11);
    avatar.Root->Transform.SetPosition({0, 0, 1});
    // Speech opens the mouth through the vowel shapes.
    avatar.Vrm->Runtime()->Expressions().SetWeight(
        engine::vrm::ExpressionKey::CreateFromPreset(engine::vrm::ExpressionPreset::Aa), 0.375F);
    Step();

    const std::vector<std::string> lines = Run("dumpstate");
    // The seven lines of the empty scene grow by one for each of the two mirrors; the avatar's
    // line takes the place of 'none found'.
    ASSERT_EQ(lines.size(), 9U);
    EXPECT_EQ(lines[0], "STATE scene=" + World().ActiveSceneName()
                            + " | cam=eye clear=Skybox bg=RGBA(0.190, 0.300, 0.470, 1.000) cullMask=0xFFFFFFFF "
                              "pos=(0.00, 1.60, 0.00) fwd=(0.00, 0.00, 1.00)");
    EXPECT_EQ(lines[2], "STATE directionals=3 brightest=sun@1.50");
    EXPECT_EQ(lines[3], "STATE planar-mirrors=2 mainCamPostFX=False");
    EXPECT_EQ(lines[4], "STATE  mirror 'mirror0' active=True shader=Test/Lit surfaceLayer=0(NOT-after-post!) "
                        "globalRT_L=False globalRT_R=False reflectLayers=0x000007FF pos=(0.00, 1.00, 3.00)");
    EXPECT_EQ(lines[5], "STATE  mirror 'mirror11' active=True shader=Test/Lit surfaceLayer=11(AfterPostFX) "
                        "globalRT_L=False globalRT_R=False reflectLayers=0x000007FF pos=(11.00, 1.00, 3.00)");
    EXPECT_EQ(lines[6], "STATE forwardHit=wall dist=2.0 shader=Test/Lit lightProbe=BlendProbes reflProbe=BlendProbes "
                        "lmIndex=-1 metallic=0.00 smoothness=0.50 metMap=False");
    // The weight 0.375 appears as 0.38 because the verb prints two decimals.
    EXPECT_EQ(lines[8],
              "STATE avatar[0] VRM name='avatar' parent='<root>' pos=(0.00, 0.00, 1.00) layer=11(AfterPostFX) "
              "active=True renderers=1/1 mouth=0.38");
}

} // namespace
