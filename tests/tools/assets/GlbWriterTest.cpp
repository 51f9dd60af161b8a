/*
 * Builds small documents in memory, writes them as GLB and reads the bytes back with a plain JSON
 * parser and the container's fixed offsets, so the writer is not checked by code of its own. A
 * triangle with a lamp is the base; a second builder adds a skin, a morph target and extensions to
 * it. The last test damages that richer document in one place at a time and expects the writer to
 * throw. The tests address meshes, nodes and materials by number, so the order in which the
 * builders add them matters.
 */
#include "Glb/GlbWriter.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <stdexcept>

using namespace quamel::assets;
using nlohmann::json;

namespace {

// Each Add call returns the index by which later parts refer to the new one, so the material comes
// before its primitive, the mesh before its node and the parent before its child. The tests count
// on the result: node 0 carries the mesh, and node 1 is the lamp below it.
glb::Document Triangle()
{
    glb::Document document;
    const int material = document.AddMaterial({.Name = "red", .BaseColor = {1, 0, 0, 1}});
    glb::Primitive primitive;
    primitive.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    primitive.Normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    primitive.Uvs = {{0, 0}, {1, 0}, {0, 1}};
    primitive.Indices = {0, 1, 2};
    primitive.Material = material;
    const int mesh = document.AddMesh({"triangle", {primitive}});
    glb::Node node;
    node.Name = "[QUAMEL_mirror]_main";
    node.Mesh = mesh;
    node.Translation = {1, 2, 3};
    node.Extras = R"({"note":"kept"})";
    const int parent = document.AddNode(std::move(node));
    glb::Node lamp;
    lamp.Name = "lamp";
    lamp.Light = document.AddLight({.Name = "bulb", .Intensity = 5000, .Range = 6});
    document.AddNode(std::move(lamp), parent);
    return document;
}

// The JSON chunk's length sits at byte 12, after the 12-byte file header, and its text starts at
// byte 20, after the chunk's type. The length may take in padding spaces, which the parser skips.
json ReadJson(const std::vector<std::uint8_t>& glb)
{
    std::uint32_t length = 0;
    std::memcpy(&length, glb.data() + 12, 4);
    return json::parse(std::string(glb.begin() + 20, glb.begin() + 20 + length));
}

TEST(GlbWriterTest, WritesNodesMeshesMaterialsLightsAndExtrasThatReadBack)
{
    const auto glb = WriteGlb(Triangle());
    std::uint32_t total = 0;
    // Byte 8 of the header holds the length of the whole file, both chunks and their padding
    // included.
    std::memcpy(&total, glb.data() + 8, 4);
    EXPECT_EQ(total, glb.size());
    EXPECT_EQ(glb.size() % 4, 0U);
    const json gltf = ReadJson(glb);

    // The scene lists the root alone; the lamp is reached through the root's children.
    EXPECT_EQ(gltf["scenes"][0]["nodes"], json::array({0}));
    EXPECT_EQ(gltf["nodes"][0]["name"], "[QUAMEL_mirror]_main");
    EXPECT_EQ(gltf["nodes"][0]["translation"], json::array({1.0, 2.0, 3.0}));
    EXPECT_EQ(gltf["nodes"][0]["children"], json::array({1}));
    EXPECT_EQ(gltf["nodes"][0]["extras"]["note"], "kept");
    EXPECT_EQ(gltf["nodes"][1]["extensions"]["KHR_lights_punctual"]["light"], 0);
    EXPECT_EQ(gltf["extensions"]["KHR_lights_punctual"]["lights"][0]["range"], 6.0);
    EXPECT_EQ(gltf["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"], json::array({1.0, 0.0, 0.0, 1.0}));

    const auto& primitive = gltf["meshes"][0]["primitives"][0];
    const auto& position = gltf["accessors"][primitive["attributes"]["POSITION"].get<int>()];
    EXPECT_EQ(position["count"], 3);
    // The largest value on each axis over the corners (0,0,0), (1,0,0) and (0,1,0), which no
    // single corner has.
    EXPECT_EQ(position["max"], json::array({1.0, 1.0, 0.0}));
    const auto& indices = gltf["accessors"][primitive["indices"].get<int>()];
    EXPECT_EQ(indices["componentType"], 5123) << "16-bit indices where they fit";
    // Every view lies inside the binary chunk, on a four-byte boundary.
    std::uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    std::uint32_t binLength = 0;
    // The binary chunk's header follows the JSON directly and starts with the chunk's length.
    std::memcpy(&binLength, glb.data() + 20 + jsonLength, 4);
    for (const auto& view : gltf["bufferViews"]) {
        EXPECT_EQ(view["byteOffset"].get<std::size_t>() % 4, 0U);
        EXPECT_LE(view["byteOffset"].get<std::size_t>() + view["byteLength"].get<std::size_t>(), binLength);
    }
}

/// The triangle bent by two joints, with a morph target that lifts its tip and an extension on the file and on its
/// material.
glb::Document SkinnedTriangle()
{
    glb::Document document = Triangle();
    auto& primitive = document.Meshes[0].Primitives[0];
    // One entry per vertex. The numbers index the skin's joint list, not the document's nodes: the
    // first corner follows joint 0, the second joint 1, and the tip is shared half and half, its
    // weights adding up to 1.
    primitive.Joints = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    primitive.Weights = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0.5F, 0.5F, 0, 0}};
    // A target holds offsets, not positions: at full weight the tip rises from y = 1 to 1.25.
    // There must be one offset per vertex, even where it is zero.
    primitive.Targets = {{{{0, 0, 0}, {0, 0, 0}, {0, 0.25F, 0}}, {}}};
    document.Meshes[0].TargetNames = {"lift"};
    // The joints are nodes 0 and 1, with one inverse bind matrix for each. The second differs from
    // the identity so that the order of its numbers in the file can be checked.
    document.Nodes[0].Skin =
        document.AddSkin({"bones", {0, 1}, {glm::mat4(1), glm::translate(glm::mat4(1), glm::vec3(0, -2, 0))}, 0});
    // Extensions are given as JSON text, an object keyed by extension name; those keys turn up
    // again in the file's list of used extensions.
    document.Materials[0].Extensions = R"({"EXT_toon":{"shade":[0.5,0.5,0.5]}})";
    document.Extensions = R"({"EXT_avatar":{"name":"Tri"}})";
    return document;
}

TEST(GlbWriterTest, WritesSkinsNamedMorphTargetsAndExtensionsAsGiven)
{
    const auto glb = WriteGlb(SkinnedTriangle());
    const json gltf = ReadJson(glb);
    std::uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    // Past the JSON and the 8-byte header of the binary chunk, where buffer view offsets start
    // counting.
    const std::uint8_t* bin = glb.data() + 20 + jsonLength + 8;
    // Reads an accessor's whole buffer view as floats from the view's first byte. It therefore
    // suits accessors that have a tightly packed float view to themselves, as the matrices and
    // weights read below do.
    auto floatsOf = [&](int accessor) {
        const auto& view = gltf["bufferViews"][gltf["accessors"][accessor]["bufferView"].get<int>()];
        std::vector<float> values(view["byteLength"].get<std::size_t>() / 4);
        std::memcpy(values.data(), bin + view["byteOffset"].get<std::size_t>(), values.size() * 4);
        return values;
    };

    EXPECT_EQ(gltf["nodes"][0]["skin"], 0);
    const auto& skin = gltf["skins"][0];
    EXPECT_EQ(skin["joints"], json::array({0, 1}));
    EXPECT_EQ(skin["skeleton"], 0);
    EXPECT_EQ(gltf["accessors"][skin["inverseBindMatrices"].get<int>()]["type"], "MAT4");
    // The second matrix starts at float 16, and the y of its translation is column 3, row 1, so 3
    // x 4 + 1 = 13. Written row by row, the -2 would land at 16 + 7 instead.
    EXPECT_EQ(floatsOf(skin["inverseBindMatrices"].get<int>())[16 + 13], -2.0F)
        << "column by column, as the file reads";

    const auto& mesh = gltf["meshes"][0];
    EXPECT_EQ(mesh["extras"]["targetNames"], json::array({"lift"}));
    // One starting weight per target; 0 leaves the mesh in its base shape.
    EXPECT_EQ(mesh["weights"], json::array({0.0}));
    const auto& primitive = mesh["primitives"][0];
    const auto& joints = gltf["accessors"][primitive["attributes"]["JOINTS_0"].get<int>()];
    EXPECT_EQ(joints["componentType"], 5123);
    EXPECT_EQ(joints["type"], "VEC4");
    // Four weights per vertex put the tip's second weight at 2 x 4 + 1 = 9.
    EXPECT_EQ(floatsOf(primitive["attributes"]["WEIGHTS_0"].get<int>())[9], 0.5F);
    const auto& lift = gltf["accessors"][primitive["targets"][0]["POSITION"].get<int>()];
    EXPECT_EQ(lift["max"], json::array({0.0, 0.25, 0.0})) << "a target's positions carry their bounds";

    EXPECT_EQ(gltf["materials"][0]["extensions"]["EXT_toon"]["shade"][0], 0.5);
    EXPECT_EQ(gltf["extensions"]["EXT_avatar"]["name"], "Tri");
    EXPECT_EQ(gltf["extensions"]["KHR_lights_punctual"]["lights"].size(), 1U) << "kept beside the given ones";
    // Array comparison heeds order, so the names must come out sorted, each once, gathered from
    // the file, its material and the light.
    EXPECT_EQ(gltf["extensionsUsed"], json::array({"EXT_avatar", "EXT_toon", "KHR_lights_punctual"}));
}

TEST(GlbWriterTest, RefusesADocumentWhoseIndicesNameNothing)
{
    // Each entry pairs a label for the failure message with a change that breaks one rule: an
    // index past its list (vertex 3 where 0 to 2 exist), a list whose length no longer matches its
    // partner, or JSON text that is not an object.
    const std::vector<std::pair<const char*, std::function<void(glb::Document&)>>> faults = {
        {"material", [](glb::Document& d) { d.Meshes[0].Primitives[0].Material = 4; }},
        {"vertex", [](glb::Document& d) { d.Meshes[0].Primitives[0].Indices[2] = 3; }},
        {"normals", [](glb::Document& d) { d.Meshes[0].Primitives[0].Normals.pop_back(); }},
        {"mesh", [](glb::Document& d) { d.Nodes[0].Mesh = 9; }},
        {"light", [](glb::Document& d) { d.Nodes[1].Light = 2; }},
        {"texture", [](glb::Document& d) { d.Materials[0].BaseColorTexture = 0; }},
        {"extras", [](glb::Document& d) { d.Nodes[0].Extras = "[1, 2]"; }},
        {"skin", [](glb::Document& d) { d.Nodes[0].Skin = 1; }},
        {"joint", [](glb::Document& d) { d.Skins[0].Joints[1] = 5; }},
        {"bind matrices", [](glb::Document& d) { d.Skins[0].InverseBindMatrices.pop_back(); }},
        {"weights", [](glb::Document& d) { d.Meshes[0].Primitives[0].Weights.pop_back(); }},
        {"target", [](glb::Document& d) { d.Meshes[0].Primitives[0].Targets[0].Positions.pop_back(); }},
        {"target names", [](glb::Document& d) { d.Meshes[0].TargetNames.push_back("drop"); }},
        {"extensions", [](glb::Document& d) { d.Extensions = "\"toon\""; }},
    };
    for (const auto& [name, fault] : faults) {
        // A fresh document for each fault keeps faults from adding up. Undamaged, this same
        // document is written without complaint in the test above, so a throw here comes from the
        // fault.
        glb::Document document = SkinnedTriangle();
        fault(document);
        EXPECT_THROW(WriteGlb(document), std::invalid_argument) << name;
    }
}

} // namespace
