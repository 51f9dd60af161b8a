/*
 * Builds a small VRM 0.x model as JSON, packs it into a GLB and runs the migration to VRM 1.0 on
 * it. The first test checks the translated parts one after another. The spring tests add nodes of
 * their own and follow the tail that the migration puts at the end of each chain, partly by
 * importing both files and comparing positions. The last tests damage the model or its container
 * and look for the reason in the error's message.
 */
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

// The order is part of the tests: entry i becomes node i + 1, so hips is 1, spine 2, head 3 and
// leftUpperLeg 4.
constexpr std::array RequiredBones{"hips",         "spine",         "head",          "leftUpperLeg",  "leftLowerLeg",
                                   "leftFoot",     "rightUpperLeg", "rightLowerLeg", "rightFoot",     "leftUpperArm",
                                   "leftLowerArm", "leftHand",      "rightUpperArm", "rightLowerArm", "rightHand"};

/// The triangle with a bone node for each required bone (nodes 1 to 15, the spine's chain 2 -> 3 -> 4), a blink
/// and a custom expression, a spring on the spine's chain with one collider, and an MToon material.
json SmallVrm0()
{
    json gltf = json::parse(gltf_test::TriangleJson());
    json bones = json::array();
    // Node i + 1 is right only while TriangleJson brings exactly one node. Each bone gets an x of
    // its own, so no two nodes have the same translation.
    for (std::size_t i = 0; i < RequiredBones.size(); ++i) {
        gltf["nodes"].push_back({{"name", RequiredBones[i]}, {"translation", {0.1 * i, 1.0, 0.2}}});
        bones.push_back({{"bone", RequiredBones[i]}, {"node", i + 1}});
    }
    gltf["nodes"][2]["children"] = {3};
    gltf["nodes"][3]["children"] = {4};
    // Nodes 3 and 4 are missing because they now have parents, and a glTF scene lists only roots.
    gltf["scenes"][0]["nodes"] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    gltf["extensionsUsed"] = {"VRM"};
    // An index of -1 is how 0.x says "none", and "stiffiness" is the key as that format spells it.
    // The collider's offset leaves out y, which must come out as 0.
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

// The binary part stays the triangle's whatever the JSON says, so a test can make the two disagree
// by editing the JSON alone.
Bytes GlbOf(const json& gltf)
{
    return testing_support::MakeGlb(gltf.dump(), gltf_test::TriangleBin());
}

// Returns an empty string when the migration succeeds, so a search for a message then fails.
// Exceptions of other types pass through and fail the test.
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
    // A group with the preset "unknown" becomes a custom expression under its own name.
    EXPECT_EQ(vrm["expressions"]["custom"]["Wink"]["isBinary"], true);
    // 0.x names a mesh here and 1.0 a node: mesh 0 hangs on node 0.
    EXPECT_EQ(vrm["firstPerson"]["meshAnnotations"][0], json({{"node", 0}, {"type", "thirdPersonOnly"}}));
    // Here, as in the collider's offset below, x changes sign and z does not, while the node
    // translations further down have both turned. The F suffixes matter: the comparison is exact,
    // and 0.06F widened to double is not 0.06.
    EXPECT_EQ(vrm["lookAt"]["offsetFromHeadBone"], json({-0.01F, 0.06F, 0.1F}));

    const json& springs = out["extensions"]["VRMC_springBone"];
    ASSERT_EQ(springs["springs"].size(), 1U);
    // The chain's three bones and the new tail beyond its leaf.
    EXPECT_EQ(springs["springs"][0]["joints"].size(), 4U);
    // The model has nodes 0 to 15, so the first one added is 16.
    EXPECT_EQ(springs["springs"][0]["joints"][3]["node"], 16);
    EXPECT_EQ(springs["springs"][0]["joints"][0]["stiffness"], 2.0);
    EXPECT_EQ(springs["colliders"][0]["shape"]["sphere"]["offset"], json({-0.5F, 0.0F, 0.25F}));

    const json& material = out["materials"][0];
    // These follow from the MToon properties: _BlendMode 1 is a cutout with _Cutoff as its limit,
    // and _CullMode 0 draws both sides.
    EXPECT_EQ(material["alphaMode"], "MASK");
    EXPECT_FLOAT_EQ(material["alphaCutoff"].get<float>(), 0.3F);
    EXPECT_EQ(material["doubleSided"], true);
    EXPECT_TRUE(material["extensions"].contains("VRMC_materials_mtoon"));

    // Node 1 is the hips, at (0, 1, 0.2) before. The sign of the zero makes no difference to the
    // comparison.
    EXPECT_EQ(out["nodes"][1]["translation"], json({-0.0, 1.0, -0.2}));
    // The triangle's second corner, (1, 0, 0), turned half round about y.
    const auto bin = gltf::ReadGlbContainer(migrated).Bin;
    float x = 0;
    // A corner is three floats of 4 bytes, so the second one starts at byte 12. Copying avoids
    // reading a float through a pointer that may not be aligned for it.
    std::memcpy(&x, bin.data() + 12, sizeof x);
    EXPECT_EQ(x, -1.0F);
}

/// The small model with springs of its own: a braid of two bones hanging from the hips, an ear on the head and a bow
/// at the same place as its parent, each leaf turned or scaled in its own way.
class SpringTailMigration : public gltf_test::GltfFixture {
protected:
    // These follow the small model's nodes 0 to 15 and must match the order in which
    // Vrm0WithSprings appends. The migration's own nodes start at FirstAdded.
    static constexpr int Braid = 16;
    static constexpr int BraidTip = 17;
    static constexpr int Ear = 18;
    static constexpr int Bow = 19;
    static constexpr int FirstAdded = 20;

    static json Vrm0WithSprings(const json& boneGroups)
    {
        json gltf = SmallVrm0();
        json& nodes = gltf["nodes"];
        // Turned 30 degrees about z; the tip adds 40 degrees about x and a scale of 2, the ear 90
        // degrees about y and a halved height. A tail placed without undoing these would land in
        // the wrong spot.
        nodes.push_back({{"name", "braid"},
                         {"translation", {0.05, -0.1, -0.1}},
                         {"rotation", {0, 0, 0.258819, 0.965926}},
                         {"children", {BraidTip}}});
        nodes.push_back({{"name", "braidTip"},
                         {"translation", {0.02, -0.12, -0.05}},
                         {"rotation", {0.34202, 0, 0, 0.939693}},
                         {"scale", {2, 2, 2}}});
        nodes.push_back({{"name", "ear"},
                         {"translation", {0.1, 0.05, 0.02}},
                         {"rotation", {0, 0.707107, 0, 0.707107}},
                         {"scale", {1, 0.5, 1}}});
        nodes.push_back({{"name", "bow"}, {"scale", {0.5, 0.5, 0.5}}});
        // The hips and node 5 have no children yet and get a new list. The head already has node
        // 4, so the ear is added to its list.
        nodes[1]["children"] = {Braid};
        nodes[3]["children"].push_back(Ear);
        nodes[5]["children"] = {Bow};
        // Replaces the small model's own group, so only the springs given by the test are left.
        gltf["extensions"]["VRM"]["secondaryAnimation"]["boneGroups"] = boneGroups;
        return gltf;
    }

    /// The world positions of the imported nodes, in the engine's space.
    std::vector<glm::vec3> PositionsOf(Bytes glb)
    {
        gltf::ImportSettings settings;
        // Both the old and the new file are imported with the same conversion, which makes their
        // positions comparable. The result is indexed like the file's nodes.
        settings.Conversion = gltf::Handedness::NegateX;
        std::vector<glm::vec3> positions;
        for (const auto& node : Import(std::move(glb), settings).Nodes)
            positions.push_back(node->Transform.Position());
        return positions;
    }

    static std::vector<int> JointsOf(const json& spring)
    {
        std::vector<int> nodes;
        for (const json& joint : spring["joints"])
            nodes.push_back(joint["node"].get<int>());
        return nodes;
    }

    // Half a turn about y: (1, 2, 3) becomes (-1, 2, -3). Mirroring x beforehand does not change
    // this rule, so it also holds for imported positions.
    static glm::vec3 Turned(glm::vec3 p) { return {-p.x, p.y, -p.z}; }
};

TEST_F(SpringTailMigration, EndsEachChainInANewNodeSevenCentimetresBeyondItsLeaf)
{
    // A group with two bones makes two springs, so these two groups give three. The added nodes
    // are numbered in the order of the springs.
    const json groups = {{{"bones", {Braid, Ear}}, {"stiffiness", 1.5}, {"colliderGroups", {0}}},
                         {{"bones", {Bow}}, {"dragForce", 0.2}}};
    const Bytes original = GlbOf(Vrm0WithSprings(groups));
    const Bytes migrated = vrm::MigrateVrm0ToVrm1(original);
    const json out = vrm_test::JsonOf(migrated);

    const json& springs = out["extensions"]["VRMC_springBone"]["springs"];
    ASSERT_EQ(springs.size(), 3U);
    EXPECT_EQ(JointsOf(springs[0]), std::vector<int>({Braid, BraidTip, FirstAdded}));
    EXPECT_EQ(JointsOf(springs[1]), std::vector<int>({Ear, FirstAdded + 1}));
    EXPECT_EQ(JointsOf(springs[2]), std::vector<int>({Bow, FirstAdded + 2}));
    // The tail joint carries its group's settings too, not only the joints that were there before.
    EXPECT_EQ(springs[1]["joints"][1]["stiffness"], 1.5);
    EXPECT_FLOAT_EQ(springs[2]["joints"][1]["dragForce"].get<float>(), 0.2F);
    EXPECT_EQ(springs[0]["colliderGroups"], json::array({0}));

    ASSERT_EQ(out["nodes"].size(), FirstAdded + 3U);
    EXPECT_EQ(out["nodes"][FirstAdded]["name"], "braidTip_end");
    EXPECT_EQ(out["nodes"][BraidTip]["children"], json::array({FirstAdded}));
    // The ear's tail hangs below the ear, so the head's list of children stays as it was.
    EXPECT_EQ(out["nodes"][3]["children"], json({4, Ear}));
    EXPECT_EQ(out["nodes"][Ear]["children"], json::array({FirstAdded + 1}));
    // The bow sits on its parent, so its tail goes up its own y, which its scale of 0.5 halves.
    const auto bowTail = out["nodes"][FirstAdded + 2]["translation"].get<std::vector<float>>();
    EXPECT_NEAR(bowTail[0], 0, 1e-6);
    // 0.07 / 0.5 = 0.14 in the bow's own units.
    EXPECT_NEAR(bowTail[1], 0.14, 1e-6);
    EXPECT_NEAR(bowTail[2], 0, 1e-6);

    // The tails lie where 0.x aimed each leaf, turned with the model: the file's own nodes stand where they did.
    const std::vector<glm::vec3> before = PositionsOf(original);
    const std::vector<glm::vec3> after = PositionsOf(migrated);
    ASSERT_EQ(after.size(), FirstAdded + 3U);
    // The bow is not in this list: it lies on its parent, so there is no direction from parent to
    // leaf to normalize. It is checked separately below.
    const struct {
        int Leaf;
        int Parent;
        int Tail;
    } leaves[] = {{BraidTip, Braid, FirstAdded}, {Ear, 3, FirstAdded + 1}};
    for (const auto& leaf : leaves) {
        // The expected place is worked out in the old file, 0.07 onwards along the line from
        // parent to leaf, and then turned.
        const glm::vec3 beyond = before[leaf.Leaf] + 0.07F * glm::normalize(before[leaf.Leaf] - before[leaf.Parent]);
        EXPECT_NEAR(glm::distance(after[leaf.Tail], Turned(beyond)), 0, 1e-5) << "leaf " << leaf.Leaf;
        EXPECT_NEAR(glm::distance(after[leaf.Leaf], Turned(before[leaf.Leaf])), 0, 1e-5) << "leaf " << leaf.Leaf;
    }
    // Neither the bow nor its parent is rotated, so the bow's own y is the world's y.
    EXPECT_NEAR(glm::distance(after[FirstAdded + 2], after[Bow] + glm::vec3(0, 0.07F, 0)), 0, 1e-5);
}

TEST_F(SpringTailMigration, EndsAChainStoppedByAnotherSpringAtTheChildItsLastBoneAimsAt)
{
    // The tip's own group comes first and takes it, so the braid's chain stops at the braid.
    const json groups = {{{"bones", {BraidTip}}}, {{"bones", {Braid}}}};
    const Bytes migrated = vrm::MigrateVrm0ToVrm1(GlbOf(Vrm0WithSprings(groups)));
    const json out = vrm_test::JsonOf(migrated);

    const json& springs = out["extensions"]["VRMC_springBone"]["springs"];
    ASSERT_EQ(springs.size(), 2U);
    // Tails are numbered by spring, so the tip's comes first although the tip lies deeper in the
    // tree.
    EXPECT_EQ(JointsOf(springs[0]), std::vector<int>({BraidTip, FirstAdded}));
    EXPECT_EQ(JointsOf(springs[1]), std::vector<int>({Braid, FirstAdded + 1}));
    // The braid keeps its real child, and the new node is added beside it.
    EXPECT_EQ(out["nodes"][Braid]["children"], json({BraidTip, FirstAdded + 1}));
    const std::vector<glm::vec3> after = PositionsOf(migrated);
    // The new node lies exactly on the tip, so the braid goes on aiming at its real child without
    // sharing a joint with the other spring.
    EXPECT_NEAR(glm::distance(after[FirstAdded + 1], after[BraidTip]), 0, 1e-6);
}

TEST_F(SpringTailMigration, GivesALeafWithoutAUsableSpaceAShortTailUpwards)
{
    // In each case the leaf's transform has no inverse that a float can hold. The matrix is listed
    // by columns, and its second, the y axis, is all zero. For the last case 1 / 1e-40 is 1e40,
    // beyond a float's limit of about 3.4e38.
    const struct {
        const char* Name;
        json Leaf;
    } cases[] = {
        {"zero scale", {{"name", "flat"}, {"scale", {0, 0, 0}}}},
        {"a matrix that flattens y", {{"name", "flat"}, {"matrix", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}}},
        {"a scale so small that its inverse overflows a float", {{"name", "flat"}, {"scale", {1e-40, 1e-40, 1e-40}}}},
    };
    for (const auto& c : cases) {
        json gltf = Vrm0WithSprings({{{"bones", {BraidTip}}}});
        // Replaces the whole node, so its translation goes too and the leaf lies on its parent. It
        // stays the braid's child, because that link is kept in the braid.
        gltf["nodes"][BraidTip] = c.Leaf;
        const Bytes migrated = vrm::MigrateVrm0ToVrm1(GlbOf(gltf));
        // The result must also import. An infinite or undefined number in the tail would be
        // written to the JSON as null.
        EXPECT_EQ(ImportFailure(migrated), "") << c.Name;
        const json tail = vrm_test::JsonOf(migrated)["nodes"][FirstAdded];
        // With no usable space to convert into, the 0.07 is written unscaled, straight up the
        // leaf's own y.
        EXPECT_EQ(tail["translation"], json({-0.0F, 0.07F, -0.0F})) << c.Name;
    }
}

TEST(VrmMigration, RefusesBrokenFilesSayingWhatIsWrong)
{
    struct Case {
        // Break damages one thing in a sound model, and Message is a part of the error expected
        // for it.
        const char* Name;
        std::function<void(json&)> Break;
        const char* Message;
    };
    // The entries rely on the small model's order: the first human bone is hips on node 1, the
    // second spine, which therefore clashes when it is moved to node 1 as well.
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
             // The model has only mesh 0.
             g["extensions"]["VRM"]["blendShapeMaster"]["blendShapeGroups"][0]["binds"] = {{{"mesh", 4}, {"index", 0}}};
         },
         "names mesh 4"},
        {"a morph target the mesh lacks",
         [](json& g) {
             // This mesh is there but has no morph targets, so even index 0 is too high.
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
             // A number, but not a whole one, so it fails as an index before any mesh is looked
             // up.
             g["extensions"]["VRM"]["blendShapeMaster"]["blendShapeGroups"][0]["binds"] = {{{"mesh", 0.5}}};
         },
         "not an index"},
        {"an accessor past its buffer", [](json& g) { g["accessors"][0]["count"] = 300; }, "accessor"},
    };
    for (const auto& c : cases) {
        // A fresh model for each case, so the damage does not add up.
        json gltf = SmallVrm0();
        c.Break(gltf);
        EXPECT_THAT(MigrationFailure(GlbOf(gltf)), HasSubstr(c.Message)) << c.Name;
    }
}

TEST(VrmMigration, RefusesWhatIsNoWholeGlb)
{
    const Bytes whole = GlbOf(SmallVrm0());
    // The header survives in the first half and still gives the full length, so the file is seen
    // to end early.
    EXPECT_THAT(MigrationFailure(Bytes(whole.begin(), whole.begin() + whole.size() / 2)), HasSubstr("truncated"));
    // Ten bytes are fewer than the 12 of a GLB header.
    EXPECT_THAT(MigrationFailure(Bytes(whole.begin(), whole.begin() + 10)), HasSubstr("not a binary glTF"));
    // Here the container is whole and only the JSON inside it is broken off.
    EXPECT_THAT(MigrationFailure(testing_support::MakeGlb("[1, 2")), HasSubstr("JSON"));
}

} // namespace
