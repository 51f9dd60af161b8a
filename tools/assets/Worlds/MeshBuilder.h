#pragma once

#include "Glb/GlbWriter.h"

#include <glm/glm.hpp>

#include <map>
#include <span>
#include <string>

namespace quamel::assets {

/// Puts one piece of furniture or building together from simple shapes, in the file's space (metres, +y up),
/// one primitive per material. Texture coordinates are laid out in metres divided by the current material's
/// repeat, so a plank or a brick keeps its size whatever the shape; v grows downwards as the file expects, so a
/// picture on a quad stands upright.
class MeshBuilder {
public:
    explicit MeshBuilder(std::string name)
        : _name(std::move(name))
    {
    }

    /// The material of the shapes that follow, and how many metres one repeat of its texture covers.
    MeshBuilder& Use(int material, float textureMetres = 1);
    /// Where the shapes that follow go: a turn about +y in degrees, then a move.
    MeshBuilder& At(glm::vec3 position, float yawDegrees = 0);
    MeshBuilder& At(const glm::mat4& transform);

    void Box(glm::vec3 center, glm::vec3 size);
    /// A box whose edges are cut at 45 degrees by `bevel` metres: soft highlights on every edge for 44 triangles.
    void BevelBox(glm::vec3 center, glm::vec3 size, float bevel);
    /// A shape turned about the vertical axis through `base`; `profile` holds (radius, height) from the bottom up.
    /// Corners sharper than 45 degrees stay hard.
    void Lathe(glm::vec3 base, std::span<const glm::vec2> profile, int segments = 20);
    void Cylinder(glm::vec3 base, float radius, float height, int segments = 16);
    void Sphere(glm::vec3 center, glm::vec3 radii, int segments = 12);
    /// A flat outline in the XY plane (counter-clockwise, star-shaped about its centroid) pulled along z from
    /// -depth/2 to depth/2, with flat or smooth sides.
    void Extrude(std::span<const glm::vec2> outline, float depth, bool smoothSides = false);
    /// A rectangle from `origin` along `u` and `v`; its front faces along u x v. The whole texture spans it once
    /// when `stretch` is set, else it repeats by the metres of the material.
    void Quad(glm::vec3 origin, glm::vec3 u, glm::vec3 v, bool stretch = false);
    /// An upright, smoothly bent sheet along a path of (x, z) points from height `y0` to `y1`; its front faces
    /// to the right of the path when seen from above with +z down the page (along path x up).
    void Sheet(std::span<const glm::vec2> path, float y0, float y1);

    std::size_t TriangleCount() const;
    glb::Mesh Build() const;

private:
    struct Vertex {
        glm::vec3 Position;
        glm::vec3 Normal;
        glm::vec2 Uv;
    };

    void Triangle(Vertex a, Vertex b, Vertex c);
    /// A flat polygon (a fan) facing along `normal`, texture-mapped by its dominant axis.
    void Polygon(std::span<const glm::vec3> points, glm::vec3 normal);
    glm::vec2 BoxUv(glm::vec3 local, glm::vec3 normal) const;

    std::string _name;
    std::map<int, glb::Primitive> _primitives;
    int _material = -1;
    float _repeat = 1;
    glm::mat4 _transform{1};
};

} // namespace quamel::assets
