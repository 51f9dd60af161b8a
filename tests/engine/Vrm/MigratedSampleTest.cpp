/*
 * Migrates sample avatars from VRM 0.x to 1.0 and holds the result against the original. For each
 * sample, SetUp reads the file, migrates it and parses the JSON of both, from which the tests
 * compare the old extension with the new ones. Old nodes keep their index and the tails of the
 * springs come after them, so an index taken from the old file is good in both. Two tests go
 * further and import the avatar, one to see its spring bones swing and one to compare where nodes
 * and meshes stand.
 */
#include "VrmJsonOf.h"
#include "engine/Gltf/GltfFixture.h"

#include "Scene/Transform.h"
#include "Vrm/VrmImporter.h"
#include "Vrm/VrmMigration.h"
#include "Vrm/VrmVersion.h"

#include <gmock/gmock.h>

#include <map>
#include <set>

using namespace engine;
using nlohmann::json;
using vrm_test::JsonOf;

namespace {

constexpr std::array Vrm0Samples{"vrm0_godette.vrm", "vrm0_the_worm.vrm", "vrm0_cool_spaguetti.vrm", "vrm0_witch.vrm"};

constexpr std::array RequiredBones{"hips",         "spine",         "head",          "leftUpperLeg",  "leftLowerLeg",
                                   "leftFoot",     "rightUpperLeg", "rightLowerLeg", "rightFoot",     "leftUpperArm",
                                   "leftLowerArm", "leftHand",      "rightUpperArm", "rightLowerArm", "rightHand"};

class MigratedSample : public gltf_test::GltfFixture, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        // The base has to be set up first. When the samples are not there, the skip below keeps
        // the test's body from running on empty JSON.
        gltf_test::GltfFixture::SetUp();
        const auto path = testing_support::SamplePath(std::string("avatars/") + GetParam());
        if (!path)
            GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
        Original = ReadSample(*path);
        Migrated = vrm::MigrateVrm0ToVrm1(Original);
        Before = JsonOf(Original);
        After = JsonOf(Migrated);
        Vrm0 = Before["extensions"]["VRM"];
        Vrm1 = After["extensions"]["VRMC_vrm"];
    }

    // Returns -1 for a bone the avatar does not name, which callers use to pass over optional
    // bones.
    int NodeOfBone0(std::string_view bone) const
    {
        for (const json& entry : Vrm0["humanoid"]["humanBones"])
            if (entry.value("bone", "") == bone)
                return entry.value("node", -1);
        return -1;
    }

    // Nodes in glTF list their children but not their parent, so this searches the lists of all
    // nodes. A node at the top gives -1.
    int ParentOf(int node) const
    {
        for (std::size_t i = 0; i < Before["nodes"].size(); ++i)
            for (const json& child : Before["nodes"][i].value("children", json::array()))
                if (child == node)
                    return static_cast<int>(i);
        return -1;
    }

    /// Every node under the 0.x spring groups' roots, each once.
    std::set<int> SpringNodes0() const
    {
        std::set<int> nodes;
        for (const json& group : Vrm0["secondaryAnimation"]["boneGroups"]) {
            // The walk keeps its own stack of nodes still to visit, starting from the group's
            // roots.
            std::vector<int> open = group["bones"].get<std::vector<int>>();
            while (!open.empty()) {
                const int node = open.back();
                open.pop_back();
                // A root may lie below another root, or be named by two groups. Only the first
                // visit goes on to the children, so no branch is walked twice.
                if (nodes.insert(node).second)
                    for (const json& child :
                         Before["nodes"][static_cast<std::size_t>(node)].value("children", json::array()))
                        open.push_back(child.get<int>());
            }
        }
        return nodes;
    }

    // An avatar without springs gives an empty array, and loops over it do nothing.
    json Springs1() const
    {
        return After["extensions"].value("VRMC_springBone", json::object()).value("springs", json::array());
    }

    Bytes Original;
    Bytes Migrated;
    json Before;
    json After;
    json Vrm0;
    json Vrm1;
};

TEST_P(MigratedSample, IsAVrm1FileWithoutTheOldExtension)
{
    EXPECT_EQ(vrm::SniffVrmVersion(Original), vrm::VrmVersion::Vrm0X);
    EXPECT_EQ(vrm::SniffVrmVersion(Migrated), vrm::VrmVersion::Vrm10);
    // The chunks of a GLB file are padded to four bytes, so its whole length divides by four.
    EXPECT_EQ(Migrated.size() % 4, 0U);
    EXPECT_FALSE(After["extensions"].contains("VRM"));
    EXPECT_THAT(After["extensionsUsed"].get<std::vector<std::string>>(),
                testing::AllOf(testing::Contains("VRMC_vrm"), testing::Not(testing::Contains("VRM"))));
    // Other parts of the file refer to images and accessors by index, so equal arrays keep those
    // references good.
    EXPECT_EQ(After["images"], Before["images"]);
    EXPECT_EQ(After["accessors"], Before["accessors"]);
}

TEST_P(MigratedSample, NamesEveryRequiredBoneAndTheThumbByTheirNewNames)
{
    const json& bones = Vrm1["humanoid"]["humanBones"];
    for (const char* bone : RequiredBones)
        EXPECT_TRUE(bones.contains(bone)) << bone;
    EXPECT_EQ(bones["hips"]["node"], NodeOfBone0("hips"));
    for (const char* side : {"left", "right"}) {
        // VRM 1.0 names the thumb's joints from one bone nearer the wrist: the old proximal is now
        // the metacarpal and the old intermediate the proximal, while the distal keeps its name.
        const std::string thumb = std::string(side) + "Thumb";
        if (NodeOfBone0(thumb + "Proximal") < 0)
            continue;
        EXPECT_EQ(bones[thumb + "Metacarpal"]["node"], NodeOfBone0(thumb + "Proximal"));
        EXPECT_EQ(bones[thumb + "Proximal"]["node"], NodeOfBone0(thumb + "Intermediate"));
        EXPECT_EQ(bones[thumb + "Distal"]["node"], NodeOfBone0(thumb + "Distal"));
        EXPECT_FALSE(bones.contains(thumb + "Intermediate"));
    }
}

TEST_P(MigratedSample, KeepsEveryExpressionWithWeightsFromZeroToOne)
{
    const json& groups = Vrm0["blendShapeMaster"]["blendShapeGroups"];
    const json& expressions = Vrm1["expressions"];
    // Equal totals mean that no group was dropped and no two ended up under one name.
    EXPECT_EQ(expressions["preset"].size() + expressions["custom"].size(), groups.size());
    for (const char* mouth : {"aa", "ih", "ou", "ee", "oh"})
        EXPECT_TRUE(expressions["preset"].contains(mouth)) << mouth;
    // Weights run to 100 in the old format and to 1 in the new one, so 75 becomes 0.75. The first
    // bind of the "a" group stands for the rest.
    for (const json& group : groups)
        if (group["presetName"] == "a" && !group["binds"].empty())
            EXPECT_FLOAT_EQ(expressions["preset"]["aa"]["morphTargetBinds"][0]["weight"].get<float>(),
                            group["binds"][0]["weight"].get<float>() / 100);
}

TEST_P(MigratedSample, EveryOldSpringBoneTurnsAsAJointBeforeItsSpringsNewTail)
{
    const std::size_t nodes0 = Before["nodes"].size();
    std::set<int> turning;
    std::size_t turningCount = 0;
    const json springs = Springs1();
    for (const json& spring : springs) {
        const json& joints = spring["joints"];
        ASSERT_GE(joints.size(), 2U);
        // The last joint of a spring is only the end its neighbour points at, so it is left out.
        // With joints 4, 5 and 90, nodes 4 and 5 turn and 90 is the tail.
        for (std::size_t i = 0; i + 1 < joints.size(); ++i, ++turningCount)
            turning.insert(joints[i]["node"].get<int>());
        const int tail = joints.back()["node"].get<int>();
        // An index at or past the old node count belongs to a node the migration added.
        EXPECT_GE(tail, nodes0);
        // The tail has to hang from the last turning joint, or it would not move with it.
        EXPECT_THAT(After["nodes"][joints[joints.size() - 2]["node"].get<std::size_t>()]["children"],
                    testing::Contains(tail));
        EXPECT_EQ(joints.back()["stiffness"], joints.front()["stiffness"]);
    }
    EXPECT_EQ(turning, SpringNodes0());
    // The set drops repeats and the count does not, so equal sizes mean that no node turns in two
    // springs.
    EXPECT_EQ(turningCount, turning.size());
    // Each spring adds one node, its tail, and nothing else does.
    EXPECT_EQ(After["nodes"].size(), nodes0 + springs.size());
}

TEST_P(MigratedSample, EveryOldSpringBoneSwingsWhenTheImportedAvatarTurns)
{
    const vrm::ImportedVrm imported = Await(vrm::ImportVrm(Migrated, {}), 60);
    std::map<std::string, Transform*> byName;
    // Walks the imported hierarchy to find nodes by name; of two nodes with the same name, emplace
    // keeps the first.
    for (std::vector<Transform*> open{&imported.Root->Transform}; !open.empty();) {
        Transform* node = open.back();
        open.pop_back();
        byName.emplace(node->Owner().Name, node);
        open.insert(open.end(), node->Children().begin(), node->Children().end());
    }
    std::vector<Transform*> bones;
    for (const int node : SpringNodes0()) {
        const std::string name = After["nodes"][static_cast<std::size_t>(node)].value("name", "");
        ASSERT_TRUE(byName.contains(name)) << name;
        bones.push_back(byName[name]);
    }

    // Settled, then swayed from side to side while turning to and fro: upright chains swing at the sway, hanging
    // ones at the turn too.
    constexpr float FrameSeconds = 1.0F / 72;
    // 144 frames at 72 a second give the springs two seconds to settle, so that the later swing is
    // not their first fall into place.
    Step(FrameSeconds, 144);
    std::vector<glm::quat> rest;
    for (const Transform* bone : bones)
        rest.push_back(bone->LocalRotation());
    std::vector<float> swing(bones.size(), 0);
    for (int frame = 0; frame < 108; ++frame) {
        // The phase runs between -1 and 1 at 1.4 sways a second, so the 108 frames, 1.5 seconds,
        // hold about two full sways. It moves the root by up to 0.15 and turns it by up to 30
        // degrees to either side.
        const float phase = std::sin(2 * glm::pi<float>() * 1.4F * static_cast<float>(frame) * FrameSeconds);
        imported.Root->Transform.SetPosition({0.15F * phase, 0, 0});
        imported.Root->Transform.SetRotation(glm::angleAxis(glm::radians(30 * phase), glm::vec3(0, 1, 0)));
        Step(FrameSeconds);
        // Keeps the largest angle from the settled pose, because a bone may be passing through
        // rest in the last frame. Local rotations leave out the turn of the avatar itself.
        for (std::size_t i = 0; i < bones.size(); ++i)
            swing[i] = std::max(swing[i], glm::degrees(glm::angle(glm::inverse(rest[i]) * bones[i]->LocalRotation())));
    }
    for (std::size_t i = 0; i < bones.size(); ++i)
        EXPECT_GT(swing[i], 1) << bones[i]->Owner().Name << " stands still";
}

TEST_P(MigratedSample, MetaCarriesTheThumbnailAndTheTitle)
{
    const json& meta0 = Vrm0["meta"];
    EXPECT_EQ(Vrm1["meta"]["name"], meta0.value("title", ""));
    EXPECT_FALSE(Vrm1["meta"]["authors"].empty());
    const int texture = meta0.value("texture", -1);
    // The old format names a texture and the new one an image, so the expected value is looked up
    // through the texture's source. Without a thumbnail, the new key has to be absent.
    if (texture < 0)
        EXPECT_FALSE(Vrm1["meta"].contains("thumbnailImage"));
    else
        EXPECT_EQ(Vrm1["meta"]["thumbnailImage"], Before["textures"][static_cast<std::size_t>(texture)]["source"]);
}

TEST_P(MigratedSample, MtoonMaterialsGetTheNewExtension)
{
    std::size_t mtoon0 = 0;
    for (const json& properties : Vrm0["materialProperties"])
        mtoon0 += properties.value("shader", "") == "VRM/MToon" ? 1 : 0;
    std::size_t mtoon1 = 0;
    for (const json& material : After["materials"])
        mtoon1 += material.value("extensions", json::object()).contains("VRMC_materials_mtoon") ? 1 : 0;
    EXPECT_EQ(mtoon1, mtoon0);
    // Without this, a sample with no such material would pass on 0 == 0.
    EXPECT_GT(mtoon1, 0U);
}

/// World positions of the imported nodes, and the bounds of the meshes, in the engine's space.
struct Pose {
    std::vector<glm::vec3> Nodes;
    std::vector<Bounds> Meshes;
};

TEST_P(MigratedSample, ImportsTurnedAboutYToFaceForward)
{
    // Takes the bytes by value, so that the import can consume a copy while the fixture keeps its
    // own. Only plain positions and bounds are handed back.
    auto pose = [&](Bytes bytes) {
        gltf::ImportSettings settings;
        // Both files are imported with the same conversion, so a difference between the poses
        // comes from the migration.
        settings.Conversion = gltf::Handedness::NegateX;
        const auto instance = Import(std::move(bytes), settings);
        Pose out;
        for (const auto& node : instance.Nodes)
            out.Nodes.push_back(node->Transform.Position());
        for (const auto& mesh : instance.Meshes)
            out.Meshes.push_back(mesh->Bounds());
        return out;
    };
    const Pose before = pose(Original);
    const Pose after = pose(Migrated);

    ASSERT_EQ(after.Nodes.size(), After["nodes"].size());
    // Goes over the old nodes only; the tails added after them have no counterpart and are checked
    // further down.
    for (std::size_t node = 0; node < before.Nodes.size(); ++node) {
        // A half turn about y flips x and z and keeps the height: (0.3, 1.2, -0.1) goes to (-0.3,
        // 1.2, 0.1).
        const glm::vec3 turned{-before.Nodes[node].x, before.Nodes[node].y, -before.Nodes[node].z};
        EXPECT_NEAR(glm::distance(after.Nodes[node], turned), 0, 1e-4) << "node " << node;
    }
    ASSERT_EQ(after.Meshes.size(), before.Meshes.size());
    for (std::size_t mesh = 0; mesh < before.Meshes.size(); ++mesh) {
        const glm::vec3 c = before.Meshes[mesh].Center;
        EXPECT_NEAR(glm::distance(after.Meshes[mesh].Center, glm::vec3(-c.x, c.y, -c.z)), 0, 1e-4) << "mesh " << mesh;
    }
    // Facing +z, an avatar has its left side at -x.
    const auto left = static_cast<std::size_t>(NodeOfBone0("leftUpperArm"));
    const auto right = static_cast<std::size_t>(NodeOfBone0("rightUpperArm"));
    EXPECT_LT(after.Nodes[left].x, after.Nodes[right].x);
    // The eyes are ahead of the head's bone.
    EXPECT_GE(Vrm1["lookAt"]["offsetFromHeadBone"][2].get<float>(), 0);

    // Every chain of these avatars ends in a leaf, whose tail lies 7 cm on along the line from its parent.
    for (const json& spring : Springs1()) {
        const json& joints = spring["joints"];
        const auto tail = joints.back()["node"].get<std::size_t>();
        const auto leaf = joints[joints.size() - 2]["node"].get<std::size_t>();
        const int parent = ParentOf(static_cast<int>(leaf));
        // Without a parent there is no line to follow, and the -1 would turn into a huge index
        // below.
        ASSERT_GE(parent, 0) << "leaf " << leaf;
        // The line runs from the parent to the leaf. With the parent at height 1.1 and the leaf
        // straight below at 1.0, the tail belongs at 0.93.
        const glm::vec3 line = glm::normalize(after.Nodes[leaf] - after.Nodes[static_cast<std::size_t>(parent)]);
        EXPECT_NEAR(glm::distance(after.Nodes[tail], after.Nodes[leaf] + 0.07F * line), 0, 1e-4) << "tail " << tail;
    }
}

// Test names may not contain a dot, so the ending is cut off, and the underscores go too:
// "vrm0_the_worm.vrm" becomes "vrm0theworm".
INSTANTIATE_TEST_SUITE_P(Vrm0, MigratedSample, testing::ValuesIn(Vrm0Samples), [](const auto& info) {
    std::string name = info.param;
    name = name.substr(0, name.find('.'));
    std::erase(name, '_');
    return name;
});

} // namespace
