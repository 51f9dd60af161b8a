#include "Worlds/Worlds.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

/// The members of a zip archive, read whole.
std::map<std::string, std::string> ReadArchive(const std::filesystem::path& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    std::map<std::string, std::string> members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        members[stat.name] = std::move(bytes);
    }
    zip_close(archive);
    return members;
}

std::uint32_t U32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

/// The JSON chunk of a binary glTF file, after checking the container.
json GlbJson(const std::string& glb)
{
    EXPECT_GE(glb.size(), 28U);
    EXPECT_EQ(glb.substr(0, 4), "glTF");
    EXPECT_EQ(U32(glb, 8), glb.size());
    const std::uint32_t length = U32(glb, 12);
    EXPECT_EQ(U32(glb, 16), 0x4E4F534AU);
    EXPECT_EQ(U32(glb, 20 + length + 4), 0x004E4942U);
    return json::parse(glb.substr(20, length));
}

struct WorldCase {
    const char* Path;
    const char* Name;
    bool Mirror;
    bool Screen;
};

const WorldCase Worlds[] = {
    {QUAMEL_HOME_WORLDS_DIR "/default-home.quamelworld", "Living Room", true, false},
    {QUAMEL_STANDIN_WORLDS_DIR "/cinema-lounge.quamelworld", "Cinema Lounge", false, true},
    {QUAMEL_STANDIN_WORLDS_DIR "/garden-cafe.quamelworld", "Garden Café", true, true},
};

std::vector<json> OfType(const json& manifest, const std::string& type)
{
    std::vector<json> found;
    for (const auto& element : manifest["interactables"])
        if (element["type"] == type)
            found.push_back(element);
    return found;
}

/// The box around every position accessor of the scene (the meshes are placed in world space, at identity nodes).
std::pair<glm::vec3, glm::vec3> SceneBounds(const json& gltf)
{
    glm::vec3 low(1e9F);
    glm::vec3 high(-1e9F);
    for (const auto& mesh : gltf["meshes"])
        for (const auto& primitive : mesh["primitives"]) {
            const auto& accessor = gltf["accessors"][primitive["attributes"]["POSITION"].get<int>()];
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], accessor["min"][i].get<float>());
                high[i] = std::max(high[i], accessor["max"][i].get<float>());
            }
        }
    return {low, high};
}

glm::vec3 Position(const json& element)
{
    return {element["pos"]["x"].get<float>(), element["pos"]["y"].get<float>(), element["pos"]["z"].get<float>()};
}

/// The way the element's front faces, in the file's space: into the room for a mirror or a screen.
glm::vec3 Facing(const json& element)
{
    const float yaw = glm::radians(element["rot_y"].get<float>());
    return {std::sin(yaw), 0, std::cos(yaw)};
}

class WorldArchiveTest : public testing::TestWithParam<WorldCase> {};

TEST_P(WorldArchiveTest, HoldsASceneAndAManifestThatNamesWhatTheWorldPromises)
{
    const auto members = ReadArchive(GetParam().Path);
    ASSERT_TRUE(members.count("scene.glb")) << GetParam().Path;
    ASSERT_TRUE(members.count("manifest.json"));
    const json gltf = GlbJson(members.at("scene.glb"));
    const json manifest = json::parse(members.at("manifest.json"));

    EXPECT_EQ(manifest["name"], GetParam().Name);
    EXPECT_EQ(OfType(manifest, "spawn").size(), 1U);
    EXPECT_EQ(OfType(manifest, "mirror").size(), GetParam().Mirror ? 1U : 0U);
    EXPECT_EQ(OfType(manifest, "screen").size(), GetParam().Screen ? 1U : 0U);
    EXPECT_GE(OfType(manifest, "sit").size(), 3U);
    EXPECT_TRUE(manifest["lighting"].contains("exposure_baseline"));
    // Every element's options are the text of a JSON object, with a size for mirrors and screens.
    for (const auto& element : manifest["interactables"]) {
        if (!element.contains("extra"))
            continue;
        const json extra = json::parse(element["extra"].get<std::string>());
        ASSERT_TRUE(extra.is_object());
        if (element["type"] == "mirror" || element["type"] == "screen") {
            EXPECT_GT(extra["width"].get<float>(), 0.5F);
            EXPECT_GT(extra["height"].get<float>(), 0.5F);
        }
    }
    // Lamps come as punctual lights, few enough for every surface to take them all, and bright enough not to be
    // floored by the importer's conversion (above 1000 cd).
    const auto& lights = gltf["extensions"]["KHR_lights_punctual"]["lights"];
    EXPECT_GE(lights.size(), 3U);
    EXPECT_LE(lights.size() + OfType(manifest, "light").size(), 8U);
    for (const auto& light : lights) {
        EXPECT_GT(light["intensity"].get<float>(), 1000.0F);
        EXPECT_LE(light["range"].get<float>(), 30.0F);
    }
}

TEST_P(WorldArchiveTest, PlacesItsElementsInsideTheRoomFacingIntoIt)
{
    const auto members = ReadArchive(GetParam().Path);
    const json gltf = GlbJson(members.at("scene.glb"));
    const json manifest = json::parse(members.at("manifest.json"));
    const auto [low, high] = SceneBounds(gltf);
    EXPECT_NEAR(low.y, 0.0F, 1e-4F) << "the floor is the lowest thing, so Home stands the user on it";

    auto inside = [&](glm::vec3 p) {
        return glm::all(glm::greaterThanEqual(p, low)) && glm::all(glm::lessThan(p, high));
    };
    for (const auto& element : manifest["interactables"]) {
        const glm::vec3 at = Position(element);
        EXPECT_TRUE(inside(at)) << element.dump();
        if (element["type"] != "mirror" && element["type"] != "screen")
            continue;
        // Hung on a wall: 25 cm behind it is outside the room's inner space, 1 m in front of it is open room.
        const glm::vec3 facing = Facing(element);
        const glm::vec3 behind = at - facing * 0.25F;
        EXPECT_TRUE(std::abs(behind.x) > high.x - 0.2F || std::abs(behind.z) > high.z - 0.2F) << element.dump();
        EXPECT_TRUE(inside(at + facing * 1.0F)) << element.dump();
        const json extra = json::parse(element["extra"].get<std::string>());
        EXPECT_GT(at.y - extra["height"].get<float>() * 0.5F, 0.0F) << "its foot stays above the floor";
    }
}

INSTANTIATE_TEST_SUITE_P(Worlds, WorldArchiveTest, testing::ValuesIn(Worlds), [](const auto& info) {
    std::string name = std::filesystem::path(info.param.Path).stem().string();
    std::erase(name, '-');
    return name;
});

TEST(HomeWorldTest, StandsTheUserInTheOpenMiddleOfTheRoomFacingTheMirror)
{
    const auto members = ReadArchive(Worlds[0].Path);
    const json gltf = GlbJson(members.at("scene.glb"));
    const json manifest = json::parse(members.at("manifest.json"));
    const auto [low, high] = SceneBounds(gltf);
    const glm::vec3 centre = (low + high) * 0.5F;
    const glm::vec3 mirror = Position(OfType(manifest, "mirror").front());
    // Home puts the user at the middle of the bounds on the floor and turns them towards the mirror.
    EXPECT_NEAR(centre.x, 0, 0.05F);
    EXPECT_NEAR(centre.z, 0, 0.05F);
    EXPECT_GT(glm::length(glm::vec2(mirror.x - centre.x, mirror.z - centre.z)), 2.0F);
    EXPECT_LT(glm::length(glm::vec2(mirror.x - centre.x, mirror.z - centre.z)), 4.0F);
    const json extra = json::parse(OfType(manifest, "mirror").front()["extra"].get<std::string>());
    EXPECT_GE(extra["height"].get<float>(), 1.9F) << "full height";
    const json spawn = OfType(manifest, "spawn").front();
    const glm::vec3 toMirror = glm::normalize(mirror - Position(spawn));
    EXPECT_GT(glm::dot(glm::vec3(toMirror.x, 0, toMirror.z), Facing(spawn)), 0.95F);
}

} // namespace
