/*
 * Checks that punctual lights declared in a GLB's JSON end up as light components on the objects
 * of an imported scene, and that lamp ranges are stretched to suit the size of that world. The
 * tests write the JSON as text, wrap it with MakeGlb and pair it with a hand-made instance. Both
 * steps work on that instance: the first adds components through its node list, the second
 * measures and scales what hangs below its root. Bad input shows up in the result's counts or in
 * the log.
 */
#include "Worlds/GlbLightImporter.h"

#include "Gltf/GltfImporter.h"
#include "Render/Light.h"
#include "WorldScene.h"
#include "support/EngineFixture.h"
#include "support/GlbBytes.h"

#include <fmt/format.h>

#include <cmath>

using namespace quamel;

namespace {

class GlbLightImporterTest : public testing_support::EngineFixture {
protected:
    /// A root with one node object per glTF node, as the importer would leave it.
    engine::gltf::ImportedInstance MakeInstance(int nodes)
    {
        engine::gltf::ImportedInstance instance;
        engine::Object& root = World().Create("Scene");
        instance.Root = &root;
        // Position i in Nodes answers to glTF node i; the root is not part of the list.
        for (int i = 0; i < nodes; ++i)
            instance.Nodes.emplace_back(&World().Create(fmt::format("Node{}", i), &root.Transform));
        return instance;
    }
};

// One light as JSON and the component values expected from it. Cones are half angles in radians in
// the file and full angles in degrees on the component, so 0.5 becomes 57.29578.
struct LightCase {
    const char* Light;
    engine::LightType Type;
    float Intensity;
    float Range;
    float SpotAngle;
    float InnerSpotAngle;
};

// Ranges and angles of directional lights stay at the engine's defaults.
const LightCase LightCases[] = {
    {R"({"type":"point","intensity":1000,"range":0.5})", engine::LightType::Point, 0.3F, 1, 30, 21.8F},
    {R"({"type":"point","intensity":1000000})", engine::LightType::Point, 8, 15, 30, 21.8F},
    {R"({"type":"POINT","intensity":10000,"range":100})", engine::LightType::Point, 3, 30, 30, 21.8F},
    {R"({"type":"point","intensity":-5,"range":4})", engine::LightType::Point, 0, 4, 30, 21.8F},
    {R"({"type":"directional","intensity":100})", engine::LightType::Directional, 2, 10, 30, 21.8F},
    {R"({"type":"directional","intensity":100000})", engine::LightType::Directional, 3, 10, 30, 21.8F},
    {R"({"type":"directional"})", engine::LightType::Directional, 0.2F, 10, 30, 21.8F},
    {R"({"type":"spot","intensity":3162.28})", engine::LightType::Spot, 1.5F, 15, 57.29578F, 0},
    {R"({"type":"spot","spot":{"innerConeAngle":0.6,"outerConeAngle":0.5}})", engine::LightType::Spot, 0.3F, 15,
     57.29578F, 56.79578F},
    {R"({"type":"spot","spot":{"outerConeAngle":1.6}})", engine::LightType::Spot, 0.3F, 15, 179, 0},
    {R"({"type":"spot","spot":{"outerConeAngle":0.001}})", engine::LightType::Spot, 0.3F, 15, 1, 0},
};

// For point and spot lights, ranges are held between 1 and 30, with 15 when the file gives none.
// Full cone angles are held between 1 and 179 degrees: 1.6 would give about 183 and 0.001 about
// 0.11. An inner cone wider than the outer one ends half a degree below it, at 56.79578 against
// 57.29578. A negative intensity becomes 0, and POINT in capitals is still a point light.
TEST_F(GlbLightImporterTest, PunctualLightsBecomeEngineLightsWithClampedIntensityRangeAndCone)
{
    std::string lights;
    std::string nodes;
    for (std::size_t i = 0; i < std::size(LightCases); ++i) {
        lights += (i ? "," : "") + std::string(LightCases[i].Light);
        // Node i uses light i, so the case, the light and the object it lands on share one index.
        // Doubled braces are how fmt writes a literal one.
        nodes += fmt::format(R"({}{{"name":"n{}","extensions":{{"KHR_lights_punctual":{{"light":{}}}}}}})",
                             i ? "," : "", i, i);
    }
    const std::string json =
        fmt::format(R"({{"nodes":[{}],"extensions":{{"KHR_lights_punctual":{{"lights":[{}]}}}}}})", nodes, lights);
    auto instance = MakeInstance(static_cast<int>(std::size(LightCases)));

    const auto result = GlbLightImporter::ImportLights(testing_support::MakeGlb(json), instance);

    EXPECT_TRUE(result.DeclaresKhrLights);
    EXPECT_EQ(result.LightsImported, static_cast<int>(std::size(LightCases)));
    for (std::size_t i = 0; i < std::size(LightCases); ++i) {
        SCOPED_TRACE(LightCases[i].Light);
        const auto* light = instance.Nodes[i]->GetComponent<engine::Light>();
        // A missing component has to end the test here, since the checks below read through the
        // pointer.
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->Type, LightCases[i].Type);
        EXPECT_NEAR(light->Intensity, LightCases[i].Intensity, 1e-3);
        EXPECT_NEAR(light->Range, LightCases[i].Range, 1e-3);
        EXPECT_NEAR(light->SpotAngle, LightCases[i].SpotAngle, 1e-3);
        EXPECT_NEAR(light->InnerSpotAngle, LightCases[i].InnerSpotAngle, 1e-3);
        EXPECT_EQ(light->Shadows, engine::LightShadows::None);
    }
}

// Four of the five nodes yield no light, yet the skipped count is 2, so that count is not simply
// the number of nodes left unlit.
TEST_F(GlbLightImporterTest, UnknownTypesMissingNodeObjectsAndBadIndicesAreNotLit)
{
    // Node 0: an area light; node 1: a light index past the list; node 2: fine, but its object is gone; node 3:
    // a linear orange point light; node 4 is beyond the importer's objects.
    const std::string json = R"({"nodes":[
        {"extensions":{"KHR_lights_punctual":{"light":0}}},
        {"extensions":{"KHR_lights_punctual":{"light":7}}},
        {"extensions":{"KHR_lights_punctual":{"light":1}}},
        {"extensions":{"KHR_lights_punctual":{"light":1}}},
        {"extensions":{"KHR_lights_punctual":{"light":1}}}],
      "extensions":{"KHR_lights_punctual":{"lights":[{"type":"area"},{"type":"point","color":[1,0.2140,0]}]}}})";
    auto instance = MakeInstance(4);
    instance.Nodes[2] = nullptr;

    const auto result = GlbLightImporter::ImportLights(testing_support::MakeGlb(json), instance);

    EXPECT_EQ(result.LightsImported, 1);
    EXPECT_EQ(result.LightsSkipped, 2);
    EXPECT_EQ(instance.Nodes[0]->GetComponent<engine::Light>(), nullptr);
    EXPECT_EQ(instance.Nodes[1]->GetComponent<engine::Light>(), nullptr);
    // Linear 0.214 is about 0.5 in sRGB, since ((0.5 + 0.055) / 1.055) to the power 2.4 is 0.214.
    // Without the conversion green would stay at 0.214 and fail.
    const auto* orange = instance.Nodes[3]->GetComponent<engine::Light>();
    ASSERT_NE(orange, nullptr);
    // The file's colour is linear; the light's is as code writes colours.
    EXPECT_NEAR(orange->Color.g, 0.5F, 0.01F);
    EXPECT_EQ(orange->Color.a, 1);
    EXPECT_TRUE(Logged("[GlbLightImporter] KHR_lights_punctual: defined=2 attached=1 skipped=2 (scene has 1 runtime "
                       "light(s) now)."));
}

// The other extension carries a light index too, so the index alone must not be enough to create a
// light. Such a file also leaves no log line from the importer.
TEST_F(GlbLightImporterTest, AFileWithoutTheExtensionTextAddsNoLights)
{
    auto instance = MakeInstance(1);
    const auto result = GlbLightImporter::ImportLights(
        testing_support::MakeGlb(R"({"nodes":[{"extensions":{"EXT_other":{"light":0}}}]})"), instance);
    EXPECT_FALSE(result.DeclaresKhrLights);
    EXPECT_EQ(result.LightsImported + result.LightsSkipped, 0);
    EXPECT_EQ(instance.Nodes[0]->GetComponent<engine::Light>(), nullptr);
    EXPECT_FALSE(Logged("[GlbLightImporter]"));
}

// The first file breaks off inside the light's type; the second is well-formed JSON with text
// where a number belongs. Both count as parse failures, and DeclaresKhrLights is still true, so it
// does not depend on the JSON being readable.
TEST_F(GlbLightImporterTest, MalformedJsonIsAWarningAndNoLights)
{
    auto instance = MakeInstance(1);
    const auto broken = testing_support::MakeGlb(R"({"extensions":{"KHR_lights_punctual":{"lights":[{"type":)");
    const auto mistyped =
        testing_support::MakeGlb(R"({"extensions":{"KHR_lights_punctual":{"lights":[{"intensity":"bright"}]}}})");
    for (const auto& file : {broken, mistyped}) {
        const auto result = GlbLightImporter::ImportLights(file, instance);
        EXPECT_TRUE(result.DeclaresKhrLights);
        EXPECT_EQ(result.LightsImported, 0);
    }
    EXPECT_EQ(CountLogged("[GlbLightImporter] JSON parse failed: "), 2);
    EXPECT_EQ(instance.Nodes[0]->GetComponent<engine::Light>(), nullptr);
}

// The factor is the square root of diagonal / 20: 80 gives 2 and 45 gives 1.5. The margin's end,
// 22.05, is where it reaches 1.05.
struct RangeCase {
    float Diagonal;
    float RangeBefore;
    float RangeAfter;
};

TEST_F(GlbLightImporterTest, LampRangesGrowWithWorldsLargerThanARoom)
{
    const RangeCase cases[] = {
        {80, 10, 20},    // twice as far for four times the size
        {80, 20, 30},    // never past the longest range
        {20, 10, 10},    // a room
        {22, 10, 10},    // within the margin (up to 22.05 m)
        {45, 10, 15},    // 1.5 times
        {45, 30, 30},    // already the longest
        {0.05F, 10, 10}, // a speck
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Diagonal);
        auto instance = MakeInstance(0);
        // A cube of side s has a diagonal of s * sqrt(3).
        const float side = c.Diagonal / std::sqrt(3.0F);
        auto& cube = engine::Primitives::Create(engine::PrimitiveType::Cube);
        cube.Transform.SetParent(&instance.Root->Transform);
        cube.Transform.SetLocalScale(glm::vec3(side));
        // Hidden parts of the world neither count towards its size nor escape the scaling.
        auto& hidden = engine::Primitives::Create(engine::PrimitiveType::Cube);
        hidden.Transform.SetParent(&instance.Root->Transform);
        // If it were counted, this cube alone would give a diagonal of about 1732 and a factor
        // above 9.
        hidden.Transform.SetLocalScale(glm::vec3(1000));
        hidden.SetActive(false);
        auto& lamp = World().Create("Lamp", &hidden.Transform).AddComponent<engine::Light>();
        lamp.Range = c.RangeBefore;
        auto& sun = World().Create("Sun", &instance.Root->Transform).AddComponent<engine::Light>();
        sun.Type = engine::LightType::Directional;

        GlbLightImporter::ScaleLampRangesByWorldBounds(instance);

        EXPECT_NEAR(lamp.Range, c.RangeAfter, 1e-3);
        // Directional lights are left out of the scaling; otherwise the default of 10 would become
        // 20 at factor 2.
        EXPECT_EQ(sun.Range, 10);
        // The root is destroyed and a frame run before the next round builds its own world.
        engine::Destroy(instance.Root.Get());
        Step();
    }
    // Only the rounds 80/10, 80/20 and 45/10 change a range. A pass that changes none, such as
    // 45/30, does not log a diagonal.
    EXPECT_EQ(CountLogged("[GlbLightImporter] world diagonal="), 3);
    EXPECT_TRUE(Logged("[GlbLightImporter] world diagonal=80.0m → scaled 1 point/spot lamp range(s) by ×2.00."));
}

} // namespace
