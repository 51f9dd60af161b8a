/*
 * Gathers a scene and its manifest side by side until Finish hands both over as one WorldFile.
 * Textures, materials, meshes and lights go into the scene and are referred to by the number that
 * adding them returned, so a texture has to be added before the material that uses it.
 * Hand-written colours turn from sRGB to linear on the way in.
 */
#include "Worlds/WorldBuilder.h"

#include <cmath>

namespace quamel::assets {

glm::vec3 Linear(glm::vec3 srgb)
{
    // 0.5 in sRGB comes out near 0.214; below the threshold the curve is a straight line, so 0.04
    // gives about 0.0031.
    auto channel = [](float c) { return c <= 0.04045F ? c / 12.92F : std::pow((c + 0.055F) / 1.055F, 2.4F); };
    return {channel(srgb.r), channel(srgb.g), channel(srgb.b)};
}

WorldBuilder::WorldBuilder(std::string id)
{
    _file.Id = std::move(id);
    Manifest = {{"spec_version", "1"}, {"interactables", nlohmann::json::array()}};
}

int WorldBuilder::Texture(glb::Texture texture)
{
    return _file.Scene.AddTexture(std::move(texture));
}

int WorldBuilder::Material(const std::string& name, const Look& look)
{
    glb::Material material;
    material.Name = name;
    material.BaseColor = glm::vec4(Linear(look.Color), 1);
    material.BaseColorTexture = look.Texture;
    material.Roughness = look.Roughness;
    material.Emissive = Linear(look.Glow);
    // glTF multiplies the emissive factor by the texture, so a glowing surface shines with its own
    // picture.
    if (look.Glow != glm::vec3(0))
        material.EmissiveTexture = look.Texture;
    return _file.Scene.AddMaterial(std::move(material));
}

void WorldBuilder::Place(const MeshBuilder& piece)
{
    glb::Mesh mesh = piece.Build();
    if (mesh.Primitives.empty())
        return;
    glb::Node node;
    node.Name = mesh.Name;
    node.Mesh = _file.Scene.AddMesh(std::move(mesh));
    _file.Scene.AddNode(std::move(node));
}

void WorldBuilder::Lamp(const std::string& name, glm::vec3 position, glm::vec3 srgb, float candela, float range)
{
    glb::Light light;
    light.Name = name;
    light.Color = Linear(srgb);
    light.Intensity = candela;
    light.Range = range;
    glb::Node node;
    node.Name = name;
    node.Translation = position;
    node.Light = _file.Scene.AddLight(std::move(light));
    _file.Scene.AddNode(std::move(node));
}

void WorldBuilder::Element(const std::string& type, const std::string& id, glm::vec3 position, float rotY,
                           const nlohmann::json& extra)
{
    nlohmann::json entry = {{"id", id},
                            {"type", type},
                            {"pos", {{"x", position.x}, {"y", position.y}, {"z", position.z}}},
                            {"rot_y", rotY}};
    // The options are stored as a string that holds JSON, not as a nested object; a null `extra`
    // leaves the key out.
    if (!extra.is_null())
        entry["extra"] = extra.dump();
    Manifest["interactables"].push_back(std::move(entry));
}

WorldFile WorldBuilder::Finish()
{
    _file.Scene.SceneExtras = nlohmann::json({{"world", _file.Id}}).dump();
    _file.Manifest = Manifest.dump(2);
    // Moves the file out, so the builder is spent after this call.
    return std::move(_file);
}

} // namespace quamel::assets
