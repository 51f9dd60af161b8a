#pragma once

#include "Glb/GlbWriter.h"
#include "Worlds/MeshBuilder.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quamel::assets {

/// A world as its archive holds it: the scene and the text of its manifest.
struct WorldFile {
    std::string Id;
    glb::Document Scene;
    std::string Manifest;
};

/// How a surface looks. Colours are sRGB, as written by hand; the file gets them linear.
struct Look {
    glm::vec3 Color{1};
    int Texture = -1;
    float Roughness = 0.8F;
    /// sRGB light the surface gives off on its own (lamp shades, a window's view).
    glm::vec3 Glow{0};
};

/// Puts a world together: its materials, its pieces placed in the scene, its lamps and the elements of its
/// manifest. Positions and yaws are in the file's space, which is also the manifest's; a yaw turns a piece whose
/// front faces +z so that it faces (sin yaw, 0, cos yaw), and an element's `rot_y` is that same yaw: a mirror or a
/// screen faces into the room with it, as the mirror's normal and the screen's picture expect.
class WorldBuilder {
public:
    explicit WorldBuilder(std::string id);

    int Texture(glb::Texture texture);
    int Material(const std::string& name, const Look& look);
    /// Adds the piece as a node of its own, at the origin (the piece was built in place).
    void Place(const MeshBuilder& piece);
    /// A point light of the punctual-lights extension; `candela` is the file's unit.
    void Lamp(const std::string& name, glm::vec3 position, glm::vec3 srgb, float candela, float range);
    /// An element of the manifest; `extra` becomes the text of its options.
    void Element(const std::string& type, const std::string& id, glm::vec3 position, float rotY,
                 const nlohmann::json& extra = nullptr);

    nlohmann::json Manifest;
    WorldFile Finish();

private:
    WorldFile _file;
};

/// The linear value of an sRGB colour, as glTF factors are.
glm::vec3 Linear(glm::vec3 srgb);

} // namespace quamel::assets
