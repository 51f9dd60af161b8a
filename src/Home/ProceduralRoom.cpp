/*
 * Builds a small furnished room from a table of primitives, then lights it and sets the sky. Each
 * table row becomes a primitive with its own place, size and look under the one room object, and
 * the two lights hang there as well. The skybox and ambient light are global render settings, so
 * hiding the room object does not take them back.
 */
#include "Home/ProceduralRoom.h"

#include "Physics/PrimitiveColliders.h"
#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/RenderSettings.h"
#include "Render/Shader.h"
#include "Scene/Transform.h"

namespace quamel {

namespace {

constexpr float WallHeight = 3;
constexpr float WallThickness = 0.1F;

// Position and Scale are local to the room object. Position is the block's centre, so a cube that
// stands on the floor has half its height as y.
struct Block {
    const char* Name;
    engine::PrimitiveType Shape;
    glm::vec3 Position;
    glm::vec3 Scale;
    glm::vec4 Colour; // sRGB
    float Smoothness;
};

// The room as a table: what varies is only where each block stands and how it looks.
constexpr float H = ProceduralRoomHalfSize;
const Block Blocks[] = {
    {"Floor", engine::PrimitiveType::Cube, {0, -0.05F, 0}, {2 * H, 0.1F, 2 * H}, {0.46F, 0.44F, 0.42F, 1}, 0.2F},
    {"WallNorth",
     engine::PrimitiveType::Cube,
     {0, WallHeight / 2, H},
     {2 * H, WallHeight, WallThickness},
     {0.78F, 0.74F, 0.68F, 1},
     0.1F},
    {"WallSouth",
     engine::PrimitiveType::Cube,
     {0, WallHeight / 2, -H},
     {2 * H, WallHeight, WallThickness},
     {0.78F, 0.74F, 0.68F, 1},
     0.1F},
    {"WallEast",
     engine::PrimitiveType::Cube,
     {H, WallHeight / 2, 0},
     {WallThickness, WallHeight, 2 * H},
     {0.62F, 0.70F, 0.76F, 1},
     0.1F},
    {"WallWest",
     engine::PrimitiveType::Cube,
     {-H, WallHeight / 2, 0},
     {WallThickness, WallHeight, 2 * H},
     {0.62F, 0.70F, 0.76F, 1},
     0.1F},
    {"Table", engine::PrimitiveType::Cylinder, {0, 0.375F, 2}, {1.2F, 0.375F, 1.2F}, {0.55F, 0.36F, 0.22F, 1}, 0.5F},
    {"Ball", engine::PrimitiveType::Sphere, {0.25F, 0.9F, 2}, {0.3F, 0.3F, 0.3F}, {0.85F, 0.25F, 0.2F, 1}, 0.8F},
    {"Crate", engine::PrimitiveType::Cube, {-2.4F, 0.4F, 2.6F}, {0.8F, 0.8F, 0.8F}, {0.32F, 0.52F, 0.38F, 1}, 0.3F},
    {"Pillar", engine::PrimitiveType::Capsule, {2.6F, 1, 2.6F}, {0.5F, 1, 0.5F}, {0.86F, 0.82F, 0.72F, 1}, 0.4F},
};

} // namespace

engine::Object& BuildProceduralRoom(engine::World& world)
{
    engine::Object& room = world.Create("ProceduralRoom");
    for (const Block& block : Blocks) {
        engine::Object& part = engine::PrimitiveColliders::Create(block.Shape, block.Name);
        // Parented without keeping the world position, and only then placed, so that the table's
        // numbers count from the room.
        part.Transform.SetParent(&room.Transform, false);
        part.Transform.SetLocalPosition(block.Position);
        part.Transform.SetLocalScale(block.Scale);
        auto material = engine::Primitives::LitMaterial(block.Colour);
        material->SetFloat("_Smoothness", block.Smoothness);
        part.GetComponent<engine::MeshRenderer>()->SetMaterial(material);
    }

    // The scene's own sun, by the name the light rig looks for: once the rig lights the scene, it switches this off.
    engine::Object& sun = world.Create("InRoom Sun Light", &room.Transform);
    // Tilted 50 degrees, so the light falls steeply and from one side.
    sun.Transform.SetRotation(engine::Rotation::Euler({50, -30, 0}));
    auto& light = sun.AddComponent<engine::Light>();
    light.Type = engine::LightType::Directional;
    light.Color = {1, 0.96F, 0.9F, 1};
    light.Intensity = 1.1F;
    light.Shadows = engine::LightShadows::Soft;

    engine::Object& lamp = world.Create("Lamp", &room.Transform);
    // Hangs below the 3 m wall tops. Its range of 6 reaches the middle of each wall, about 4 m
    // away, but stops just short of the floor corners at about 6.2 m.
    lamp.Transform.SetPosition({0, 2.6F, 0});
    auto& bulb = lamp.AddComponent<engine::Light>();
    bulb.Type = engine::LightType::Point;
    bulb.Color = {1, 0.85F, 0.65F, 1};
    bulb.Intensity = 3;
    bulb.Range = 6;

    // The room has no ceiling: a sky with the sun where the light comes from.
    auto sky = std::make_shared<engine::Material>(engine::Shader::Find("Engine/Skybox/Procedural"), "FallbackSky");
    // The light's forward is the way it shines, so the direction towards the sun is its opposite.
    // Derived from the sun's transform, it follows when the angle above is changed.
    sky->SetVector("_SunDirection", glm::vec4(-sun.Transform.Forward(), 0));
    engine::RenderSettings::SetSkybox(sky);
    engine::RenderSettings::SetAmbientMode(engine::AmbientMode::Trilight);
    engine::RenderSettings::SetAmbientTrilight({0.42F, 0.5F, 0.62F, 1}, {0.36F, 0.34F, 0.32F, 1},
                                               {0.2F, 0.18F, 0.16F, 1});
    return room;
}

} // namespace quamel
