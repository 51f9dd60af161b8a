/*
 * Renders each bundled world from the user's arrival point and judges the picture by simple
 * statistics, not by a reference image. A test loads the archive through `Load`, converts each
 * spawn point to engine space, and has `Look` photograph the view ahead and the view behind.
 * `SurveyOf` reduces each picture to a mean brightness and a count of coarse colours, which the
 * test holds to limits. `SetUp` has to start the graphics first, since the camera capture depends
 * on it.
 */
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Worlds/WorldLoader.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr float EyeHeight = 1.6F;
constexpr int Width = 480;
constexpr int Height = 270;

/// Loads a world that the build wrote through the loader, importer, fix-ups and light rig, as a user gets it, and
/// looks at it from where the user arrives.
class WorldPreviewTest : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
        Step();
    }

    // Turns the loader's callback into a blocking call by running the engine until the callback
    // has set `done`. That flag is separate from the result, so a callback that brings no manifest
    // ends the wait too.
    std::optional<quamel::WorldLoader::WorldManifest> Load(const fs::path& archive)
    {
        auto& loader = World().Create("WorldLoader").AddComponent<quamel::WorldLoader>();
        bool done = false;
        std::optional<quamel::WorldLoader::WorldManifest> loaded;
        loader.LoadFromLocalPath(archive.string(), archive.stem().string(), [&](auto manifest, engine::Object*) {
            loaded = std::move(manifest);
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; }, 60));
        return loaded;
    }

    engine::ImagePixels Look(glm::vec3 at, float yaw, const std::string& name)
    {
        // The camera is made on the first call and then only moved, so both views of a world share
        // one set of settings.
        if (!_camera) {
            auto& object = World().Create("Eye");
            _camera = &object.AddComponent<engine::Camera>();
            _camera->PostProcessing = true;
            _camera->FarClip = 200;
        }
        _camera->Transform().SetPosition(at + glm::vec3(0, EyeHeight, 0));
        _camera->Transform().SetRotation(engine::Rotation::Yaw(yaw));
        Step();
        const auto png = engine::Image::CaptureCameraPngNow(*_camera, Width, Height, false);
        // Pictures are written only when the variable names a folder; unset or empty means none.
        // The checks below use the same PNG bytes.
        if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"); folder && *folder) {
            fs::create_directories(folder);
            engine::Image::WriteFile(fs::path(folder) / ("world-" + name + ".png"), png);
        }
        return engine::Image::Decode(png);
    }

    engine::Camera* _camera = nullptr;
};

struct Survey {
    float Brightness = 0;
    int Colours = 0;
};

// Samples every 53rd pixel. A row of 480 is not a multiple of 53, so the sampled columns shift
// from row to row instead of forming stripes. An empty image gives 0/0, a NaN that fails both
// brightness limits.
Survey SurveyOf(const engine::ImagePixels& pixels)
{
    std::set<int> colours;
    long sum = 0;
    long samples = 0;
    for (std::size_t i = 0; i + 3 < pixels.Rgba.size(); i += 4 * 53) {
        sum += pixels.Rgba[i] + pixels.Rgba[i + 1] + pixels.Rgba[i + 2];
        // Keeps the top five bits of each channel, so 200 and 207 count as one colour and slight
        // noise does not raise the count.
        colours.insert((pixels.Rgba[i] >> 3) << 10 | (pixels.Rgba[i + 1] >> 3) << 5 | (pixels.Rgba[i + 2] >> 3));
        ++samples;
    }
    return {static_cast<float>(sum) / static_cast<float>(samples * 3), static_cast<int>(colours.size())};
}

class WorldPreviewCases : public WorldPreviewTest, public testing::WithParamInterface<const char*> {};

TEST_P(WorldPreviewCases, IsALitFurnishedPlaceFromWhereTheUserArrives)
{
    const auto manifest = Load(GetParam());
    ASSERT_TRUE(manifest) << "the world loads";
    ASSERT_TRUE(manifest->interactables);
    const std::string name = fs::path(GetParam()).stem().string();
    for (const auto& element : *manifest->interactables) {
        if (element.type != "spawn" || !element.pos)
            continue;
        // The manifest's z runs opposite to the engine's. Mirroring it turns a heading r into 180
        // - r, so a `rot_y` of 30 looks ahead at 150 and behind at 330.
        const glm::vec3 at{element.pos->x, element.pos->y, -element.pos->z};
        for (const auto& [turn, view] : {std::pair{0.0F, "ahead"}, std::pair{180.0F, "behind"}}) {
            const Survey survey = SurveyOf(Look(at, 180 - element.rot_y + turn, name + "-" + view));
            EXPECT_GT(survey.Brightness, 40) << view << ": not a dark box";
            EXPECT_LT(survey.Brightness, 215) << view << ": not washed out";
            EXPECT_GT(survey.Colours, 60) << view << ": textured and furnished, not flat walls";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Worlds, WorldPreviewCases,
                         testing::Values(QUAMEL_HOME_WORLDS_DIR "/default-home.quamelworld",
                                         QUAMEL_STANDIN_WORLDS_DIR "/cinema-lounge.quamelworld",
                                         QUAMEL_STANDIN_WORLDS_DIR "/garden-cafe.quamelworld"),
                         [](const auto& info) {
                             std::string name = fs::path(info.param).stem().string();
                             // GoogleTest allows no dashes in parameter names, so "default-home"
                             // becomes "defaulthome".
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
