#include "VrmJsonOf.h"
#include "engine/Gltf/GltfFixture.h"

#include "Vrm/VrmMigration.h"
#include "Vrm/VrmVersion.h"
#include "support/GlbBytes.h"

#include <gmock/gmock.h>

#include <functional>

using namespace engine;
using nlohmann::json;
using testing::HasSubstr;

namespace {

constexpr std::array RequiredBones{"hips",         "spine",         "head",          "leftUpperLeg",  "leftLowerLeg",
                                   "leftFoot",     "rightUpperLeg", "rightLowerLeg", "rightFoot",     "leftUpperArm",
                                   "leftLowerArm", "leftHand",      "rightUpperArm", "rightLowerArm", "rightHand"};

/// The triangle with a bone node for each required bone (nodes 1 to 15, the spine's chain 2 -> 3 -> 4), a blink
/// and a custom expression, a spring on the spine's chain with one collider, and an MToon material.
json SmallVrm0()
{
    json gltf = json::parse(gltf_test::TriangleJson());
    json bones = json::array();
    for (std::size_t i = 0; i < RequiredBones.size(); ++i) {
        gltf["nodes"].push_back({{"name", RequiredBones[i]}, {"translation", {0.1 * i, 1.0, 0.2}}});
        bones.push_back({{"bone", RequiredBones[i]}, {"node", i + 1}});
    }
    gltf["nodes"][2]["children"] = {3};
    gltf["nodes"][3]["children"] = {4};
    gltf["scenes"][0]["nodes"] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    gltf["extensionsUsed"] = {"VRM"};
    gltf["extensions"]["VRM"] = {
        {"meta", {{"title", "Small"}, {"author", "Someone"}, {"licenseName", "CC_BY_NC"}, {"texture", -1}}},
        {"humanoid", {{"humanBones", bones}}},
        {"blendShapeMaster",
         {{"blendShapeGroups",
           {{{"name", "Blink"}, {"presetName", "blink"}, {"binds", json::array()}},
            {{"name", "Wink"}, {"presetName", "unknown"}, {"binds", json::array()}, {"isBinary", true}}}}}},
        {"firstPerson",
         {{"firstPersonBoneOffset", {{"x", 0.01}, {"y", 0.06}, {"z", 0.1}}},
          {"meshAnnotations", {{{"mesh", 0}, {"firstPersonFlag", "ThirdPersonOnly"}}}}}},
        {"secondaryAnimation",
         {{"boneGroups", {{{"bones", {2}}, {"stiffiness", 2.0}, {"colliderGroups", {0}}, {"center", -1}}}},
          {"colliderGroups",
           {{{"node", 3}, {"colliders", {{{"radius", 0.1}, {"offset", {{"x", 0.5}, {"z", 0.25}}}}}}}}}}},
        {"materialProperties",
         {{{"name", "Red"},
           {"shader", "VRM/MToon"},
           {"floatProperties", {{"_BlendMode", 1}, {"_Cutoff", 0.3}, {"_CullMode", 0}}}}}}};
    return gltf;
}

Bytes GlbOf(const json& gltf)
{
    return testing_support::MakeGlb(gltf.dump(), gltf_test::TriangleBin());
}

std::string MigrationFailure(const Bytes& glb)
{
    try {
        vrm::MigrateVrm0ToVrm1(glb);
        return "";
    } catch (const vrm::MigrationError& error) {
        return error.what();
    }
}

TEST(VrmMigration, MigratesASmallModelPartByPart)
{
    const Bytes migrated = vrm::MigrateVrm0ToVrm1(GlbOf(SmallVrm0()));
    const json out = vrm_test::JsonOf(migrated);
    const json& vrm = out["extensions"]["VRMC_vrm"];
    EXPECT_EQ(vrm["meta"]["commercialUsage"], "personalNonProfit");
    EXPECT_EQ(vrm["meta"]["authors"], json::array({"Someone"}));
    EXPECT_TRUE(vrm["expressions"]["preset"].contains("blink"));
    EXPECT_EQ(vrm["expressions"]["custom"]["Wink"]["isBinary"], true);
    EXPECT_EQ(vrm["firstPerson"]["meshAnnotations"][0], json({{"node", 0}, {"type", "thirdPersonOnly"}}));
    EXPECT_EQ(vrm["lookAt"]["offsetFromHeadBone"], json({-0.01F, 0.06F, 0.1F}));

    const json& springs = out["extensions"]["VRMC_springBone"];
    ASSERT_EQ(springs["springs"].size(), 1U);
    EXPECT_EQ(springs["springs"][0]["joints"].size(), 3U);
    EXPECT_EQ(springs["springs"][0]["joints"][0]["stiffness"], 2.0);
    EXPECT_EQ(springs["colliders"][0]["shape"]["sphere"]["offset"], json({-0.5F, 0.0F, 0.25F}));

    const json& material = out["materials"][0];
    EXPECT_EQ(material["alphaMode"], "MASK");
    EXPECT_FLOAT_EQ(material["alphaCutoff"].get<float>(), 0.3F);
    EXPECT_EQ(material["doubleSided"], true);
    EXPECT_TRUE(material["extensions"].contains("VRMC_materials_mtoon"));

    EXPECT_EQ(out["nodes"][1]["translation"], json({-0.0, 1.0, -0.2}));
    // The triangle's second corner, (1, 0, 0), turned half round about y.
    const auto bin = gltf::ReadGlbContainer(migrated).Bin;
    float x = 0;
    std::memcpy(&x, bin.data() + 12, sizeof x);
    EXPECT_EQ(x, -1.0F);
}

TEST(VrmMigration, RefusesBrokenFilesSayingWhatIsWrong)
{
    struct Case {
        const char* Name;
        std::function<void(json&)> Break;
        const char* Message;
    };
    const Case cases[] = {
        {"no VRM extension", [](json& g) { g["extensions"].erase("VRM"); }, "no VRM 0.x extension"},
        {"a bone on a node that is not there",
         [](json& g) { g["extensions"]["VRM"]["humanoid"]["humanBones"][0]["node"] = 99; }, "names node 99"},
        {"a missing required bone", [](json& g) { g["extensions"]["VRM"]["humanoid"]["humanBones"].erase(0); },
         "has no hips bone"},
        {"one node as two bones", [](json& g) { g["extensions"]["VRM"]["humanoid"]["humanBones"][1]["node"] = 1; },
         "more than one"},
        {"an index that is text", [](json& g) { g["extensions"]["VRM"]["humanoid"]["humanBones"][0]["node"] = "1"; },
         "not an index"},
        {"a blend shape of a mesh that is not there",
         [](json& g) {
             g["extensions"]["VRM"]["blendShapeMaster"]["blendShapeGroups"][0]["binds"] = {{{"mesh", 4}, {"index", 0}}};
         },
         "names mesh 4"},
        {"a morph target the mesh lacks",
         [](json& g) {
             g["extensions"]["VRM"]["blendShapeMaster"]["blendShapeGroups"][0]["binds"] = {{{"mesh", 0}, {"index", 0}}};
         },
         "morph target of mesh 0"},
        {"a thumbnail texture that is not there", [](json& g) { g["extensions"]["VRM"]["meta"]["texture"] = 3; },
         "names texture 3"},
        {"a spring bone that is not there",
         [](json& g) { g["extensions"]["VRM"]["secondaryAnimation"]["boneGroups"][0]["bones"] = {40}; },
         "names node 40"},
        {"a collider group that is not there",
         [](json& g) { g["extensions"]["VRM"]["secondaryAnimation"]["boneGroups"][0]["colliderGroups"] = {5}; },
         "names collider group 5"},
        {"a humanoid that is no object", [](json& g) { g["extensions"]["VRM"]["humanoid"] = "hips"; },
         "\"humanoid\" is not an object"},
        {"bones that are no list", [](json& g) { g["extensions"]["VRM"]["humanoid"]["humanBones"] = 7; },
         "\"humanBones\" is not an array"},
        {"a blend shape that is a number",
         [](json& g) { g["extensions"]["VRM"]["blendShapeMaster"]["blendShapeGroups"][0] = 5; },
         "an entry of \"blendShapeGroups\" is not an object"},
        {"an extension part of the wrong type",
         [](json& g) {
             g["extensions"]["VRM"]["blendShapeMaster"]["blendShapeGroups"][0]["binds"] = {{{"mesh", 0.5}}};
         },
         "not an index"},
        {"an accessor past its buffer", [](json& g) { g["accessors"][0]["count"] = 300; }, "accessor"},
    };
    for (const auto& c : cases) {
        json gltf = SmallVrm0();
        c.Break(gltf);
        EXPECT_THAT(MigrationFailure(GlbOf(gltf)), HasSubstr(c.Message)) << c.Name;
    }
}

TEST(VrmMigration, RefusesWhatIsNoWholeGlb)
{
    const Bytes whole = GlbOf(SmallVrm0());
    EXPECT_THAT(MigrationFailure(Bytes(whole.begin(), whole.begin() + whole.size() / 2)), HasSubstr("truncated"));
    EXPECT_THAT(MigrationFailure(Bytes(whole.begin(), whole.begin() + 10)), HasSubstr("not a binary glTF"));
    EXPECT_THAT(MigrationFailure(testing_support::MakeGlb("[1, 2")), HasSubstr("JSON"));
}

} // namespace
