/*
 * Checks the built default avatar through its bytes and its JSON, with no import into a scene. The
 * suite loads the file once, cuts the GLB container into its JSON text and the start of its binary
 * chunk, and keeps them in static fields that the tests share. Bone names lead through the
 * humanoid map to node indices, and rest positions and ancestry come from walking the node tree
 * from child to parent. On these the tests hold the file to its bones, expressions, hair spring,
 * metadata and portrait.
 */
#include "Render/Image.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// The directory must be a string literal, since it is joined to the file name by literal
// concatenation.
const char* const AvatarPath = QUAMEL_AVATARS_DIR "/ReziZizor.vrm";

// These 23 and the 30 names from FingerBones make up the 53 bones that the rig has to map.
const std::vector<std::string> RequiredBones = {
    "hips",          "spine",         "head",      "leftUpperArm", "leftLowerArm", "leftHand",
    "rightUpperArm", "rightLowerArm", "rightHand", "leftUpperLeg", "leftLowerLeg", "leftFoot",
    "rightUpperLeg", "rightLowerLeg", "rightFoot", "chest",        "neck",         "leftShoulder",
    "rightShoulder", "leftToes",      "rightToes", "leftEye",      "rightEye"};

// Each name serves twice: as the key of an expression preset and as the name of the morph target
// it binds.
const std::vector<std::string> Expressions = {"aa",         "ih",    "ou",    "ee",  "oh",      "blink",    "blinkLeft",
                                              "blinkRight", "happy", "angry", "sad", "relaxed", "surprised"};

// Puts side, finger and part together, as in "leftThumbMetacarpal" or "rightIndexDistal": 3 thumb
// and 4 x 3 finger bones a side, 30 in all. The thumb has its own loop because its parts are named
// differently.
std::vector<std::string> FingerBones()
{
    std::vector<std::string> bones;
    for (const char* side : {"left", "right"}) {
        for (const char* thumb : {"ThumbMetacarpal", "ThumbProximal", "ThumbDistal"})
            bones.push_back(std::string(side) + thumb);
        for (const char* finger : {"Index", "Middle", "Ring", "Little"})
            for (const char* part : {"Proximal", "Intermediate", "Distal"})
                bones.push_back(std::string(side) + finger + part);
    }
    return bones;
}

/// The file as the build wrote it, its JSON chunk, and the binary chunk's bytes.
class DefaultAvatarFile : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::ifstream file(AvatarPath, std::ios::binary);
        _bytes.assign(std::istreambuf_iterator<char>(file), {});
        // A file that could not be opened yields no bytes and stops here with its path. 28 is the
        // 12-byte GLB header plus the 8-byte headers of the JSON and binary chunks, so the length
        // read at byte 12 is sure to be there.
        ASSERT_GE(_bytes.size(), 28U) << AvatarPath;
        std::uint32_t length = 0;
        std::memcpy(&length, _bytes.data() + 12, 4);
        // The JSON and the chunk header after it must lie inside the file before the text is cut
        // out by that length.
        ASSERT_LE(20 + length + 8, _bytes.size());
        _text.assign(_bytes.begin() + 20, _bytes.begin() + 20 + length);
        _gltf = json::parse(_text);
        // Buffer view offsets count from the binary chunk's first data byte, which comes after the
        // JSON and 8 bytes of chunk header. A JSON chunk of 100 bytes puts it at 128.
        _bin = 20 + length + 8;
    }

    static const json& Vrm() { return _gltf["extensions"]["VRMC_vrm"]; }
    // The bone must be in the map: a const lookup does not cope with an absent key, so a test
    // checks `contains` first.
    static int NodeOf(const std::string& bone) { return Vrm()["humanoid"]["humanBones"][bone]["node"].get<int>(); }

    /// A node's place at rest: the sum of its and its ancestors' moves (no node of the rig turns or scales).
    static glm::vec3 RestPosition(int node)
    {
        // Parent gives -1 for a root, which ends the walk. A node without a translation adds zero,
        // the glTF default.
        glm::vec3 at(0);
        for (int current = node; current >= 0; current = Parent(current)) {
            const auto& translation = _gltf["nodes"][current].value("translation", json::array({0, 0, 0}));
            at += glm::vec3(translation[0].get<float>(), translation[1].get<float>(), translation[2].get<float>());
        }
        return at;
    }

    // glTF nodes list their children but not their parent, so this searches every child list for
    // the node; -1 means that it is a root.
    static int Parent(int node)
    {
        for (std::size_t i = 0; i < _gltf["nodes"].size(); ++i)
            for (const auto& child : _gltf["nodes"][i].value("children", json::array()))
                if (child.get<int>() == node)
                    return static_cast<int>(i);
        return -1;
    }

    // The walk starts at the parent, so a node does not count as below itself.
    static bool Below(int node, int ancestor)
    {
        for (int current = Parent(node); current >= 0; current = Parent(current))
            if (current == ancestor)
                return true;
        return false;
    }

    static std::vector<std::uint8_t> _bytes;
    static std::string _text;
    static json _gltf;
    static std::size_t _bin;
};

std::vector<std::uint8_t> DefaultAvatarFile::_bytes;
std::string DefaultAvatarFile::_text;
json DefaultAvatarFile::_gltf;
std::size_t DefaultAvatarFile::_bin = 0;

TEST_F(DefaultAvatarFile, SniffsAsVrm10)
{
    EXPECT_EQ(std::string(_bytes.begin(), _bytes.begin() + 4), "glTF");
    EXPECT_EQ(std::string(_bytes.begin() + 16, _bytes.begin() + 20), "JSON");
    // The closing quote belongs to the search, so a longer name that merely starts with VRMC_vrm
    // does not match.
    EXPECT_NE(_text.find("\"VRMC_vrm\""), std::string::npos);
    EXPECT_EQ(Vrm()["specVersion"], "1.0");
    const auto used = _gltf["extensionsUsed"].get<std::set<std::string>>();
    for (const char* extension : {"VRMC_vrm", "VRMC_springBone", "VRMC_materials_mtoon"})
        EXPECT_TRUE(used.contains(extension)) << extension;
}

TEST_F(DefaultAvatarFile, MapsEveryHumanoidAndFingerBoneToANodeOfANormalisedRestPose)
{
    auto bones = RequiredBones;
    for (const auto& finger : FingerBones())
        bones.push_back(finger);
    const std::size_t nodes = _gltf["nodes"].size();
    for (const auto& bone : bones) {
        ASSERT_TRUE(Vrm()["humanoid"]["humanBones"].contains(bone)) << bone;
        const int node = NodeOf(bone);
        // The cast turns a negative index into a huge one, so this one comparison rejects both
        // ends of the range.
        ASSERT_LT(static_cast<std::size_t>(node), nodes) << bone;
        const auto& record = _gltf["nodes"][node];
        EXPECT_FALSE(record.contains("rotation") || record.contains("scale") || record.contains("matrix"))
            << bone << " must rest unturned";
    }
    // This takes in every bone the file maps, including those beyond the names listed above. Two
    // bones on one node would leave the set smaller than the map.
    const auto mapped = Vrm()["humanoid"]["humanBones"];
    std::set<int> distinct;
    for (const auto& [name, bone] : mapped.items())
        distinct.insert(bone["node"].get<int>());
    EXPECT_EQ(distinct.size(), mapped.size()) << "no node serves two bones";

    // It faces +z with its left at +x, and its fingers lie beyond its wrists in a T-pose.
    EXPECT_GT(RestPosition(NodeOf("leftEye")).z, RestPosition(NodeOf("head")).z);
    // Positions are in metres, so each hand rests more than 40 cm from the middle, on its own
    // side.
    EXPECT_GT(RestPosition(NodeOf("leftHand")).x, 0.4F);
    EXPECT_LT(RestPosition(NodeOf("rightHand")).x, -0.4F);
    EXPECT_GT(RestPosition(NodeOf("leftMiddleDistal")).x, RestPosition(NodeOf("leftHand")).x);
    // Arms held level put the hand within 1 cm of the upper arm's height; hanging or slanted arms
    // would fail.
    EXPECT_NEAR(RestPosition(NodeOf("leftHand")).y, RestPosition(NodeOf("leftUpperArm")).y, 0.01F);
    EXPECT_NEAR(RestPosition(NodeOf("leftEye")).y, 1.4F, 0.1F) << "about 1.6 m tall";
}

TEST_F(DefaultAvatarFile, BindsEveryExpressionToAMorphTargetOfThatNameThatMovesTheFace)
{
    const auto& presets = Vrm()["expressions"]["preset"];
    for (const auto& name : Expressions) {
        ASSERT_TRUE(presets.contains(name)) << name;
        const auto& expression = presets[name];
        EXPECT_FALSE(expression["isBinary"].get<bool>()) << name;
        ASSERT_EQ(expression["morphTargetBinds"].size(), 1U) << name;
        const auto& bind = expression["morphTargetBinds"][0];
        const auto& node = _gltf["nodes"][bind["node"].get<int>()];
        ASSERT_TRUE(node.contains("mesh") && node.contains("skin")) << name;
        const auto& mesh = _gltf["meshes"][node["mesh"].get<int>()];
        const auto index = bind["index"].get<std::size_t>();
        ASSERT_LT(index, mesh["extras"]["targetNames"].size()) << name;
        EXPECT_EQ(mesh["extras"]["targetNames"][index], name);
        // The accessor's bounds give the spread of the target's offsets along an axis. Offsets
        // from -0.01 to 0 in y reach 0.01 and pass, while a target that moves nothing has equal
        // bounds and a reach of 0. The widest axis of any primitive counts.
        float reach = 0;
        for (const auto& primitive : mesh["primitives"]) {
            const auto& accessor = _gltf["accessors"][primitive["targets"][index]["POSITION"].get<int>()];
            for (int axis = 0; axis < 3; ++axis)
                reach = std::max(reach, accessor["max"][axis].get<float>() - accessor["min"][axis].get<float>());
        }
        EXPECT_GT(reach, 0.005F) << name << " moves the face visibly";
    }
    EXPECT_EQ(presets["happy"]["overrideBlink"], "block") << "a smile's squint is not blinked over";
    EXPECT_EQ(presets["blink"]["overrideBlink"], "none");
}

TEST_F(DefaultAvatarFile, SwingsAPonytailFromTheHeadPastHeadAndChestColliders)
{
    const auto& springs = _gltf["extensions"]["VRMC_springBone"];
    ASSERT_EQ(springs["springs"].size(), 1U);
    const auto& spring = springs["springs"][0];
    ASSERT_GE(spring["joints"].size(), 3U);
    // Below leaves out the head itself, so each joint has to be a true descendant of it.
    for (const auto& joint : spring["joints"])
        EXPECT_TRUE(Below(joint["node"].get<int>(), NodeOf("head"))) << joint["node"];
    // The spring names groups, groups name colliders, and colliders name nodes. The set folds
    // several colliders on one bone together, and the equality also rules out colliders on other
    // bones.
    std::set<int> colliderNodes;
    for (const int group : spring["colliderGroups"].get<std::vector<int>>())
        for (const int collider : springs["colliderGroups"][group]["colliders"].get<std::vector<int>>())
            colliderNodes.insert(springs["colliders"][collider]["node"].get<int>());
    EXPECT_EQ(colliderNodes, (std::set<int>{NodeOf("head"), NodeOf("chest")}));
}

TEST_F(DefaultAvatarFile, CarriesItsMetaToonMaterialsAndASquarePortrait)
{
    const auto& meta = Vrm()["meta"];
    EXPECT_EQ(meta["name"], "ReziZizor");
    EXPECT_EQ(meta["avatarPermission"], "everyone");
    EXPECT_TRUE(meta["allowRedistribution"].get<bool>());
    EXPECT_FALSE(meta["licenseUrl"].get<std::string>().empty());
    for (const auto& material : _gltf["materials"])
        EXPECT_TRUE(material["extensions"].contains("VRMC_materials_mtoon")) << material["name"];

    // The portrait is embedded: the metadata gives an image index, the image a buffer view, and
    // the view a byte range counted from `_bin`.
    const auto& image = _gltf["images"][meta["thumbnailImage"].get<int>()];
    EXPECT_EQ(image["mimeType"], "image/png");
    const auto& view = _gltf["bufferViews"][image["bufferView"].get<int>()];
    const std::span<const std::uint8_t> png(_bytes.data() + _bin + view["byteOffset"].get<std::size_t>(),
                                            view["byteLength"].get<std::size_t>());
    // Decoding the bytes shows the real size, which the JSON does not state.
    const auto pixels = engine::Image::Decode(png);
    EXPECT_EQ(pixels.Width, 512);
    EXPECT_EQ(pixels.Height, 512);
}

} // namespace
