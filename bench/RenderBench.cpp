// Frame times of the renderer on scenes of a few sizes: the main thread's time per frame, the part of it spent
// inside GL calls (the driver, and waiting for the GPU at the end of the frame), the rest, and the draw calls.
#include "Core/Context.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Light.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/RenderSettings.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Render/Volume.h"
#include "Scene/Engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Measures each scene in an engine of its own and prints a table once all are done. Measure starts
// the engine and the GPU, has Stage set up camera, lights and floor, lets a callback add the
// content, then runs frames through one lambda for both warm-up and measurement. That lambda
// animates, steps the engine and waits for the GPU, so the wall time of a frame includes its
// drawing.
constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int WarmupFrames = 5;
constexpr int MeasuredFrames = 40;

// The counts are those of the last measured frame, while the two times are medians taken
// separately and may belong to different frames.
struct Row {
    std::string Scene;
    int Triangles = 0;
    int DrawCalls = 0;
    double FrameMs = 0;
    double GlMs = 0;
};

void Stage(World& world, bool msaa)
{
    auto& cameraObject = world.Create("Camera");
    cameraObject.Transform.SetPositionAndRotation({0, 3, -12}, Rotation::LookRotation({0, -0.2F, 1}));
    auto& camera = cameraObject.AddComponent<Camera>();
    camera.PostProcessing = true;
    camera.AllowMsaa = msaa;
    RenderTextureDesc desc;
    desc.Width = Width;
    desc.Height = Height;
    desc.Samples = msaa ? 4 : 1;
    // Drawing goes to a texture of fixed size, so the pixel count is the same for each scene. With
    // MSAA both the camera's permission and the four samples above are set.
    camera.TargetTexture = std::make_shared<RenderTexture>(desc);
    auto& sun = world.Create("Sun");
    sun.Transform.SetRotation(Rotation::LookRotation({0.3F, -1, 0.4F}));
    auto& light = sun.AddComponent<Light>();
    light.Type = LightType::Directional;
    light.Shadows = LightShadows::Soft;
    // Four lamps stand at x = -6, -2, 2 and 6; with a range of 6 their light overlaps in the
    // middle.
    for (int i = 0; i < 4; ++i) {
        auto& lamp = world.Create("Lamp");
        lamp.Transform.SetPosition({static_cast<float>(i * 4 - 6), 2, 0});
        lamp.AddComponent<Light>().Range = 6;
    }
    auto& volume = world.Create("Volume").AddComponent<Volume>();
    volume.Profile.Tonemapping = TonemapMode::Neutral;
    volume.Profile.BloomIntensity = 0.12F;
    volume.Profile.BloomThreshold = 1.2F;
    // The skybox has to be in place before the environment is refreshed from it.
    RenderSettings::SetSkybox(std::make_shared<Material>(Shader::Find("Engine/Skybox/Procedural")));
    RenderSettings::RefreshEnvironment();
    Primitives::Create(PrimitiveType::Plane).Transform.SetLocalScale(glm::vec3(3));
}

void Spheres(World& /*world*/, int count)
{
    // The side of the smallest square that holds the count: 300 gives 17.3, rounded up to 18.
    // Sphere 299 then sits in column 11 of row 16, at x = 11 - 9 = 2 and z = 16 - 9 + 4 = 11.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    for (int i = 0; i < count; ++i) {
        auto& sphere = Primitives::Create(PrimitiveType::Sphere);
        sphere.Transform.SetPosition(
            {static_cast<float>(i % side) - side * 0.5F, 0.5F, static_cast<float>(i / side) - side * 0.5F + 4});
        sphere.GetComponent<MeshRenderer>()->SetMaterial(
            Primitives::LitMaterial({0.3F + 0.7F * static_cast<float>(i % 7) / 7.0F, 0.5F, 0.8F, 1}));
    }
}

/// A grid of vertices on two bones with blend shapes over all of them, like a face.
void Avatar(World& world, int gridSide, int morphs, std::size_t verticesPerMorph)
{
    auto mesh = std::make_shared<Mesh>();
    // The bounds are inclusive, so a side of 100 gives 101 * 101 = 10,201 vertices and 20,000
    // triangles.
    for (int y = 0; y <= gridSide; ++y)
        for (int x = 0; x <= gridSide; ++x) {
            const float u = static_cast<float>(x) / gridSide;
            const float v = static_cast<float>(y) / gridSide;
            mesh->Positions.push_back({u * 2 - 1, v * 2, 0});
            mesh->Uv0.push_back({u, v});
            mesh->Joints.push_back({0, 1, 0, 0});
            // The two weights add up to 1 at each height: the bottom edge follows bone 0, the top
            // edge bone 1, and the middle is shared half and half.
            mesh->Weights.push_back({1 - v, v, 0, 0});
        }
    for (int y = 0; y < gridSide; ++y)
        for (int x = 0; x < gridSide; ++x) {
            const auto a = static_cast<std::uint32_t>(y * (gridSide + 1) + x);
            const auto c = a + static_cast<std::uint32_t>(gridSide + 1);
            mesh->Indices.insert(mesh->Indices.end(), {a, c, c + 1, a, c + 1, a + 1});
        }
    // Needs the indices filled in above, since normals are worked out from the triangles.
    mesh->RecalculateNormals();
    const std::size_t count = mesh->Positions.size();
    for (int m = 0; m < morphs; ++m) {
        MorphTarget morph{fmt::format("Shape{}", m), std::vector<glm::vec3>(count), std::vector<glm::vec3>(count)};
        // Each shape starts 97 vertices after the one before, so shapes of 400 vertices overlap
        // their neighbours: shape 1 covers 97 to 496, shape 2 covers 194 to 593.
        const std::size_t first = (static_cast<std::size_t>(m) * 97) % count;
        // The minimum turns a request for 1 << 20 vertices into all 10,201, each visited once; the
        // modulo wraps a range that starts late back to vertex 0.
        for (std::size_t i = 0; i < std::min(verticesPerMorph, count); ++i)
            morph.PositionDeltas[(first + i) % count] = glm::vec3(0, 0, 0.01F);
        mesh->Morphs.push_back(std::move(morph));
    }
    mesh->RecalculateBounds();
    auto& body = world.Create("Avatar");
    auto& hips = world.Create("Hips", &body.Transform);
    auto& head = world.Create("Head", &hips.Transform);
    head.Transform.SetLocalPosition({0, 1, 0});
    auto& skinned = body.AddComponent<SkinnedMeshRenderer>();
    skinned.SharedMesh = mesh;
    skinned.Bones = {&hips.Transform, &head.Transform};
    // The hips rest at the origin, so their bind pose is the identity. The head's is the inverse
    // of its place at rest, which is why it is read after the head is positioned and before
    // Animate turns it.
    skinned.BindPoses = {glm::mat4(1), glm::inverse(head.Transform.LocalToWorld())};
    skinned.SetMaterial(Primitives::LitMaterial());
    for (int m = 0; m < morphs; ++m)
        skinned.SetBlendShapeWeight(static_cast<std::size_t>(m), 0.3F);
}

/// Moves the avatar's head and changes every weight, as a talking avatar would each frame.
void Animate(World& world, int frame)
{
    // The sphere scenes have no skinned mesh and leave here.
    auto* skinned = world.FindFirst<SkinnedMeshRenderer>();
    if (!skinned)
        return;
    const float phase = static_cast<float>(frame) * 0.1F;
    // Weights swing between 0 and 1, each shape one radian ahead of the one before, so they do not
    // move in step.
    for (std::size_t m = 0; m < skinned->SharedMesh->Morphs.size(); ++m)
        skinned->SetBlendShapeWeight(m, 0.5F + 0.5F * std::sin(phase + static_cast<float>(m)));
    skinned->Bones[1]->SetLocalRotation(Rotation::Euler({0, 0, 10 * std::sin(phase)}));
}

Row Measure(const std::string& name, bool msaa, const std::function<void(World&)>& build)
{
    ContextConfig config;
    config.DataDirectory = std::filesystem::temp_directory_path() / "render-bench";
    config.ManualClock = true;
    config.InheritProcessEnvironment = false;
    Engine engine(std::move(config));
    std::string error;
    if (!Graphics::Start(&error)) {
        std::fprintf(stderr, "no GPU: %s\n", error.c_str());
        std::exit(1);
    }
    Stage(engine.World(), msaa);
    build(engine.World());
    int frames = 0;
    const auto frame = [&] {
        Animate(engine.World(), frames++);
        // A fixed step under the manual clock keeps the simulated time the same however long a
        // frame takes.
        engine.Frame(1.0 / 72);
        Graphics::Finish();
    };
    // The first frames run unmeasured so that one-time work does not weigh on the results.
    for (int i = 0; i < WarmupFrames; ++i)
        frame();
    std::vector<double> frameMs;
    std::vector<double> glMs;
    for (int i = 0; i < MeasuredFrames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        glMs.push_back(Graphics::LastFrameGlMicros() / 1000.0);
    }
    // Takes a copy, so sorting leaves the caller's order alone. For 40 values it picks index 20,
    // the upper of the two middle ones.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const FrameStats& stats = Graphics::LastFrame();
    return {name, stats.Triangles, stats.DrawCalls, median(frameMs), median(glMs)};
}

} // namespace

int main()
{
    std::vector<Row> rows;
    rows.push_back(Measure("small: 6 spheres", false, [](World& w) { Spheres(w, 6); }));
    rows.push_back(Measure("small, 4x MSAA", true, [](World& w) { Spheres(w, 6); }));
    rows.push_back(Measure("large: 300 spheres", false, [](World& w) { Spheres(w, 300); }));
    rows.push_back(
        Measure("avatar: 10k vertices, 60 whole-body morphs", false, [](World& w) { Avatar(w, 100, 60, 1U << 20); }));
    rows.push_back(Measure("avatar: 10k vertices, 60 face morphs", false, [](World& w) { Avatar(w, 100, 60, 400); }));
    std::printf("%d x %d, median of %d frames; GL is the time inside GL calls, including the wait for the GPU\n\n",
                Width, Height, MeasuredFrames);
    std::printf("%-44s %10s %6s %10s %10s %14s\n", "scene", "triangles", "draws", "frame ms", "GL ms", "outside GL ms");
    // The difference of two separate medians can fall below zero, so it is held at 0.
    for (const Row& row : rows)
        std::printf("%-44s %10d %6d %10.2f %10.2f %14.2f\n", row.Scene.c_str(), row.Triangles, row.DrawCalls,
                    row.FrameMs, row.GlMs, std::max(0.0, row.FrameMs - row.GlMs));
    return 0;
}
