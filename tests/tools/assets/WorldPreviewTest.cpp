#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/RenderSettings.h"
#include "Render/Shader.h"
#include "Render/Volume.h"
#include "Worlds/Worlds.h"
#include "support/EngineFixture.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

using namespace quamel::assets;

namespace {

glm::vec3 ToEngine(glm::vec3 p)
{
    return {p.x, p.y, -p.z};
}

glm::vec4 ToSrgb(glm::vec3 linear)
{
    auto channel = [](float c) { return c <= 0.0031308F ? c * 12.92F : 1.055F * std::pow(c, 1 / 2.4F) - 0.055F; };
    return {channel(linear.r), channel(linear.g), channel(linear.b), 1};
}

/// Puts the world's scene into the engine the way a world import does (z negated, every surface double-sided,
/// lamps at the importer's converted strength) and lights it like a daylight room, so that a test can look at it
/// from where a user would stand.
class WorldPreviewTest : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    }

    void Show(const glb::Document& scene)
    {
        std::vector<std::shared_ptr<engine::Texture>> textures;
        for (const auto& texture : scene.Textures)
            textures.push_back(engine::Image::DecodeTexture(texture.Png));
        std::vector<std::shared_ptr<engine::Material>> materials;
        for (const auto& source : scene.Materials)
            materials.push_back(MaterialOf(source, textures));
        for (const auto& node : scene.Nodes) {
            if (node.Mesh >= 0)
                ShowMesh(scene.Meshes[static_cast<std::size_t>(node.Mesh)], materials);
            if (node.Light >= 0)
                ShowLamp(scene.Lights[static_cast<std::size_t>(node.Light)], node.Translation);
        }
        auto& sun = World().Create("Sun");
        sun.Transform.SetRotation(engine::Rotation::LookRotation(-glm::vec3(-0.04F, 0.95F, -0.32F)));
        auto& light = sun.AddComponent<engine::Light>();
        light.Type = engine::LightType::Directional;
        light.Intensity = 2.86F;
        light.Color = {1, 0.97F, 0.92F, 1};
        engine::RenderSettings::SetAmbientMode(engine::AmbientMode::Flat);
        engine::RenderSettings::SetAmbientLight(glm::vec4(0.59F, 0.6F, 0.64F, 1));
        auto& volume = World().Create("Tonemap").AddComponent<engine::Volume>();
        volume.Profile.Tonemapping = engine::TonemapMode::Neutral;
    }

    engine::ImagePixels Look(glm::vec3 spawn, float rotY, const std::string& name, float turn = 0)
    {
        const float yaw = glm::radians(180.0F - rotY + turn);
        auto& object = World().Create("Eye");
        object.Transform.SetPositionAndRotation(ToEngine(spawn) + glm::vec3(0, 1.6F, 0),
                                                engine::Rotation::LookRotation({std::sin(yaw), -0.05F, std::cos(yaw)}));
        auto& camera = object.AddComponent<engine::Camera>();
        camera.FieldOfView = 70;
        camera.PostProcessing = true;
        camera.AllowMsaa = false;
        const auto png = engine::Image::CaptureCameraPngNow(camera, 480, 270, false);
        if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"); folder && *folder)
            engine::Image::WriteFile(std::filesystem::path(folder) / (name + ".png"), png);
        return engine::Image::Decode(png);
    }

private:
    std::shared_ptr<engine::Material> MaterialOf(const glb::Material& source,
                                                 const std::vector<std::shared_ptr<engine::Texture>>& textures)
    {
        auto material = engine::Primitives::LitMaterial();
        material->SetColorLinear("_BaseColor", source.BaseColor);
        if (source.BaseColorTexture >= 0)
            material->SetTexture("_BaseMap", textures[static_cast<std::size_t>(source.BaseColorTexture)]);
        material->SetFloat("_Smoothness", 1 - source.Roughness);
        material->SetFloat("_Cull", 0);
        if (source.Emissive != glm::vec3(0)) {
            material->SetColorLinear("_EmissionColor", glm::vec4(source.Emissive, 1));
            if (source.EmissiveTexture >= 0)
                material->SetTexture("_EmissionMap", textures[static_cast<std::size_t>(source.EmissiveTexture)]);
        }
        return material;
    }

    void ShowMesh(const glb::Mesh& source, const std::vector<std::shared_ptr<engine::Material>>& materials)
    {
        auto mesh = std::make_shared<engine::Mesh>();
        auto& object = World().Create(source.Name);
        auto& renderer = object.AddComponent<engine::MeshRenderer>();
        for (const auto& primitive : source.Primitives) {
            const auto base = static_cast<std::uint32_t>(mesh->Positions.size());
            const auto start = static_cast<std::uint32_t>(mesh->Indices.size());
            for (std::size_t i = 0; i < primitive.Positions.size(); ++i) {
                mesh->Positions.push_back(ToEngine(primitive.Positions[i]));
                mesh->Normals.push_back(ToEngine(primitive.Normals[i]));
                mesh->Uv0.emplace_back(primitive.Uvs[i].x, 1 - primitive.Uvs[i].y);
            }
            for (std::size_t i = 0; i < primitive.Indices.size(); i += 3) {
                mesh->Indices.push_back(base + primitive.Indices[i]);
                mesh->Indices.push_back(base + primitive.Indices[i + 2]);
                mesh->Indices.push_back(base + primitive.Indices[i + 1]);
            }
            mesh->SubMeshes.push_back({start, static_cast<std::uint32_t>(primitive.Indices.size())});
            renderer.Materials.push_back(materials[static_cast<std::size_t>(primitive.Material)]);
        }
        mesh->RecalculateBounds();
        renderer.Mesh = mesh;
    }

    void ShowLamp(const glb::Light& source, glm::vec3 position)
    {
        auto& object = World().Create(source.Name);
        object.Transform.SetPosition(ToEngine(position));
        auto& light = object.AddComponent<engine::Light>();
        light.Type = engine::LightType::Point;
        light.Color = ToSrgb(source.Color);
        light.Intensity = glm::clamp(3 * std::log10(source.Intensity / 1000), 0.3F, 8.0F);
        light.Range = glm::clamp(source.Range, 1.0F, 30.0F);
    }
};

/// Mean brightness and how many distinct colours a sparse sample of the picture holds.
std::pair<float, int> Survey(const engine::ImagePixels& pixels)
{
    long sum = 0;
    int samples = 0;
    std::set<int> colours;
    for (std::size_t i = 0; i + 3 < pixels.Rgba.size(); i += 4 * 53) {
        sum += pixels.Rgba[i] + pixels.Rgba[i + 1] + pixels.Rgba[i + 2];
        colours.insert((pixels.Rgba[i] >> 3) << 10 | (pixels.Rgba[i + 1] >> 3) << 5 | (pixels.Rgba[i + 2] >> 3));
        ++samples;
    }
    return {static_cast<float>(sum) / static_cast<float>(samples * 3), static_cast<int>(colours.size())};
}

struct PreviewCase {
    const char* Name;
    std::function<WorldFile()> Build;
};

class WorldPreviewCases : public WorldPreviewTest, public testing::WithParamInterface<PreviewCase> {};

TEST_P(WorldPreviewCases, IsALitFurnishedPlaceFromWhereTheUserArrives)
{
    const WorldFile world = GetParam().Build();
    Show(world.Scene);
    const auto manifest = nlohmann::json::parse(world.Manifest);
    for (const auto& element : manifest["interactables"]) {
        if (element["type"] != "spawn")
            continue;
        const glm::vec3 at{element["pos"]["x"].get<float>(), element["pos"]["y"].get<float>(),
                           element["pos"]["z"].get<float>()};
        for (const auto& [turn, view] :
             {std::pair{0.0F, "ahead"}, std::pair{180.0F, "behind"}, std::pair{90.0F, "right"}}) {
            const auto [brightness, colours] =
                Survey(Look(at, element["rot_y"].get<float>(), std::string(GetParam().Name) + "-" + view, turn));
            EXPECT_GT(brightness, 40) << view << ": not a dark box";
            EXPECT_LT(brightness, 215) << view << ": not washed out";
            EXPECT_GT(colours, 60) << view << ": textured and furnished, not flat walls";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Worlds, WorldPreviewCases,
                         testing::Values(PreviewCase{"home", BuildHomeWorld}, PreviewCase{"cinema", BuildCinemaLounge},
                                         PreviewCase{"cafe", BuildGardenCafe}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
