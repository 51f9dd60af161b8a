#pragma once

#include "Render/Image.h"
#include "engine/Gltf/GltfFixture.h"
#include "support/GlbBytes.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace vrm_test {

/// Ordered, so that a fixture lists its custom expressions as it adds them.
using json = nlohmann::ordered_json;

/// The bone of each node of the small avatar, in node order after the triangle (node 0, the face): a humanoid
/// that stands as an avatar does, hips at a metre and the head above, each bone under the one before it.
struct SmallBone {
    const char* Name;
    int Parent;
    float X, Y, Z;
};

constexpr std::array<SmallBone, 15> SmallBones{{
    {"hips", -1, 0, 1, 0},
    {"spine", 1, 0, 0.15F, 0},
    {"head", 2, 0, 0.5F, 0},
    {"leftUpperLeg", 1, 0.1F, -0.05F, 0},
    {"leftLowerLeg", 4, 0, -0.45F, 0},
    {"leftFoot", 5, 0, -0.45F, 0},
    {"rightUpperLeg", 1, -0.1F, -0.05F, 0},
    {"rightLowerLeg", 7, 0, -0.45F, 0},
    {"rightFoot", 8, 0, -0.45F, 0},
    {"leftUpperArm", 2, 0.2F, 0.3F, 0},
    {"leftLowerArm", 10, 0.25F, 0, 0},
    {"leftHand", 11, 0.25F, 0, 0},
    {"rightUpperArm", 2, -0.2F, 0.3F, 0},
    {"rightLowerArm", 13, -0.25F, 0, 0},
    {"rightHand", 14, -0.25F, 0, 0},
}};

/// Nodes past the bones: a hair chain under the head and a loose node at the top of the scene.
constexpr int HairRoot = 16;
constexpr int HairMiddle = 17;
constexpr int HairTip = 18;
constexpr int LooseNode = 19;

/// A small PNG, 4 x 2, for the thumbnail.
inline engine::Bytes ThumbnailPng()
{
    std::vector<std::uint8_t> rgba(4 * 2 * 4, 255);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgba[i + 1] = static_cast<std::uint8_t>(i * 8);
    const auto png = engine::Image::EncodePng(4, 2, rgba);
    return engine::Bytes(png.begin(), png.end());
}

/// The triangle of the glTF tests (its node the face, with two morph targets), a skeleton of the 15 required bones,
/// a hair spring of three joints with a sphere and a capsule collider, two preset expressions given out of order,
/// two custom ones, first person, look-at and a thumbnail.
inline json SmallVrm1()
{
    json gltf = json::parse(gltf_test::TriangleJson());
    gltf["meshes"][0]["primitives"][0]["targets"] = {{{"POSITION", 1}}, {{"POSITION", 1}}};
    json bones = json::object();
    for (std::size_t i = 0; i < SmallBones.size(); ++i) {
        const SmallBone& bone = SmallBones[i];
        gltf["nodes"].push_back({{"name", bone.Name}, {"translation", {bone.X, bone.Y, bone.Z}}});
        bones[bone.Name] = {{"node", i + 1}};
        if (bone.Parent >= 0)
            gltf["nodes"][static_cast<std::size_t>(bone.Parent)]["children"].push_back(i + 1);
    }
    for (const char* name : {"HairRoot", "HairMiddle", "HairTip"})
        gltf["nodes"].push_back({{"name", name}, {"translation", {0, 0.05, -0.1}}});
    gltf["nodes"][3]["children"].push_back(HairRoot);
    gltf["nodes"][3]["children"].push_back(0);
    gltf["nodes"][HairRoot]["children"] = {HairMiddle};
    gltf["nodes"][HairMiddle]["children"] = {HairTip};
    gltf["nodes"].push_back({{"name", "Loose"}});
    gltf["scenes"][0]["nodes"] = {1, LooseNode};
    gltf["images"] = {{{"bufferView", 3}, {"mimeType", "image/png"}}};
    gltf["extensionsUsed"] = {"VRMC_vrm", "VRMC_springBone"};
    auto morph = [](int index) { return json{{"morphTargetBinds", {{{"node", 0}, {"index", index}, {"weight", 1}}}}}; };
    json happy = morph(0);
    happy["materialColorBinds"] = {{{"material", 0}, {"type", "color"}, {"targetValue", {1, 0.5, 0.5, 1}}}};
    happy["overrideBlink"] = "block";
    json blink = morph(1);
    blink["isBinary"] = true;
    json custom = json::object();
    custom["zeta"] = {{"textureTransformBinds", {{{"material", 0}, {"scale", {2, 1}}, {"offset", {0.5, 0}}}}}};
    custom["alpha"] = morph(1);
    gltf["extensions"]["VRMC_vrm"] = {
        {"specVersion", "1.0"},
        {"meta",
         {{"name", "Small"},
          {"version", "2"},
          {"authors", {"Someone", "Someone Else"}},
          {"licenseUrl", "https://example.invalid/licence"},
          {"thumbnailImage", 0},
          {"avatarPermission", "everyone"},
          {"commercialUsage", "corporation"},
          {"allowRedistribution", true},
          {"modification", "allowModification"}}},
        {"humanoid", {{"humanBones", bones}}},
        {"expressions", {{"preset", {{"happy", happy}, {"blink", blink}}}, {"custom", custom}}},
        {"firstPerson", {{"meshAnnotations", {{{"node", 0}, {"type", "thirdPersonOnly"}}}}}},
        {"lookAt",
         {{"type", "bone"},
          {"offsetFromHeadBone", {0.01, 0.06, 0.1}},
          {"rangeMapHorizontalInner", {{"inputMaxValue", 90}, {"outputScale", 8}}}}}};
    const json sphere = {{"sphere", {{"offset", {0.5, 0, 0.25}}, {"radius", 0.1}}}};
    const json capsule = {{"capsule", {{"offset", {0.1, 0, 0}}, {"radius", 0.2}, {"tail", {0.1, 0.3, 0}}}}};
    const json joints =
        json::array({{{"node", HairRoot}, {"hitRadius", 0.02}, {"stiffness", 0.8}, {"gravityDir", {1, 0, 0}}},
                     {{"node", HairMiddle}},
                     {{"node", HairTip}}});
    json spring = {{"name", "Hair"}, {"joints", joints}, {"colliderGroups", {1}}};
    gltf["extensions"]["VRMC_springBone"] = {
        {"specVersion", "1.0"},
        {"colliders", json::array({{{"node", 3}, {"shape", sphere}}, {{"node", 2}, {"shape", capsule}}})},
        {"colliderGroups",
         json::array({{{"name", "Head"}, {"colliders", {0}}}, {{"name", "Body"}, {"colliders", {0, 1}}}})},
        {"springs", json::array({spring})}};
    return gltf;
}

/// The GLB of the JSON: the triangle's binary chunk with the thumbnail after it, as buffer view 3.
inline engine::Bytes GlbOf(json gltf, std::string_view replace = {}, std::string_view with = {})
{
    engine::Bytes bin = gltf_test::TriangleBin();
    const engine::Bytes png = ThumbnailPng();
    const std::size_t offset = bin.size();
    bin.insert(bin.end(), png.begin(), png.end());
    gltf["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", png.size()}});
    gltf["buffers"][0]["byteLength"] = bin.size();
    std::string text = gltf.dump();
    // Some faults, such as numbers beyond any float, cannot be written by the JSON library: swap them in as text.
    if (!replace.empty())
        if (const auto at = text.find(replace); at != std::string::npos)
            text.replace(at, replace.size(), with);
    return testing_support::MakeGlb(text, bin);
}

} // namespace vrm_test
