#pragma once

#include "Render/Material.h"
#include "Render/Mesh.h"

#include <memory>
#include <string>

namespace engine {

class Object;
class World;

enum class PrimitiveType { Cube, Sphere, Capsule, Cylinder, Quad, Plane };

/// The built-in shapes, made once per engine and shared. All are centred on the origin: the cube 1 m a side,
/// the sphere 1 m across, the capsule and cylinder 2 m tall and 1 m across along y, the quad 1 x 1 in XY facing
/// -z (u along +x, v up, v = 0 at the bottom), the plane 10 x 10 in XZ facing +y.
class Primitives {
public:
    static std::shared_ptr<Mesh> Get(PrimitiveType type);
    /// An object with a mesh renderer of the shape and a default lit material. Colliders are the physics
    /// library's to add.
    static Object& Create(PrimitiveType type, std::string name = {});
    /// A new lit material of that sRGB colour.
    static std::shared_ptr<Material> LitMaterial(glm::vec4 srgb = glm::vec4(1));
    static std::shared_ptr<Material> UnlitMaterial(glm::vec4 srgb = glm::vec4(1));
};

} // namespace engine
