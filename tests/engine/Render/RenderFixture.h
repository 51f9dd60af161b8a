#pragma once

#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Render/Layers.h"
#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/ReflectionProbe.h"
#include "Render/RenderSettings.h"
#include "support/EngineFixture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace render_test {

/// An engine with a running GPU device, small cameras and calls that read the picture back. With
/// `QUAMEL_TEST_PICTURES` set to a folder, every picture a test reads is also written there as PNG to look at.
class RenderFixture : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
        engine::RenderSettings::SetAmbientMode(engine::AmbientMode::Flat);
        engine::RenderSettings::SetAmbientLight(glm::vec4(0, 0, 0, 1));
    }

    /// A camera at `position` looking along `forward`, clearing to black.
    engine::Camera& MakeCamera(glm::vec3 position = {0, 0, -2}, glm::vec3 forward = {0, 0, 1}, float fov = 60)
    {
        auto& object = engine::World::Current().Create("Camera");
        object.Transform.SetPositionAndRotation(position, engine::Rotation::LookRotation(forward));
        auto& camera = object.AddComponent<engine::Camera>();
        camera.ClearFlags = engine::CameraClear::Color;
        camera.BackgroundColor = {0, 0, 0, 1};
        camera.FieldOfView = fov;
        camera.AllowMsaa = false;
        return camera;
    }

    /// A quad of an unlit colour, facing -z, at a place and scale.
    engine::MeshRenderer& MakeQuad(glm::vec3 position, glm::vec4 srgb, float scale = 1, int layer = 0)
    {
        auto& object = engine::Primitives::Create(engine::PrimitiveType::Quad);
        object.Transform.SetPosition(position);
        object.Transform.SetLocalScale(glm::vec3(scale));
        object.SetLayer(layer);
        auto* renderer = object.GetComponent<engine::MeshRenderer>();
        renderer->SetMaterial(engine::Primitives::UnlitMaterial(srgb));
        return *renderer;
    }

    engine::ReadbackResult Render(engine::Camera& camera, const std::string& sample, int width = 64, int height = 64,
                                  int samples = 1)
    {
        engine::RenderTextureDesc desc;
        desc.Width = width;
        desc.Height = height;
        desc.Samples = samples;
        engine::RenderTexture target(desc);
        engine::Graphics::DrawCamera(camera, target);
        auto pixels = engine::Graphics::ReadPixels(target);
        EXPECT_TRUE(pixels.Ok) << pixels.Error;
        Save(pixels, sample);
        return pixels;
    }

    static glm::ivec4 Pixel(const engine::ReadbackResult& pixels, int x, int y)
    {
        const auto at =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.Width) + static_cast<std::size_t>(x)) * 4;
        return {pixels.Rgba[at], pixels.Rgba[at + 1], pixels.Rgba[at + 2], pixels.Rgba[at + 3]};
    }
    static glm::ivec4 Center(const engine::ReadbackResult& pixels)
    {
        return Pixel(pixels, pixels.Width / 2, pixels.Height / 2);
    }

    static void Save(const engine::ReadbackResult& pixels, const std::string& sample)
    {
        const char* folder = std::getenv("QUAMEL_TEST_PICTURES");
        if (!folder || !*folder || sample.empty() || !pixels.Ok)
            return;
        engine::Image::WriteFile(std::filesystem::path(folder) / (sample + ".png"),
                                 engine::Image::EncodePng(pixels.Width, pixels.Height, pixels.Rgba));
    }
};

/// Near enough for colours that pass through a GPU: within a few steps of 255.
MATCHER_P2(RgbNear, expected, tolerance, "")
{
    return std::abs(arg.r - expected.r) <= tolerance && std::abs(arg.g - expected.g) <= tolerance
           && std::abs(arg.b - expected.b) <= tolerance;
}

} // namespace render_test
