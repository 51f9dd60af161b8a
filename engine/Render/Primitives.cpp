/*
 * Builds the six stock shapes as vertex and index lists, and sets up objects and materials that
 * use them. Flat faces go through one quad builder, round sides through one surface-of-revolution
 * builder driven by a profile function, and the cylinder adds two discs. A shape is built at its
 * first request, given tangents and bounds, and kept in a slot of the current context, so later
 * requests there return the same mesh. Creating an object fetches that shared mesh but pairs it
 * with a material of its own.
 */
#include "Render/Primitives.h"

#include "Core/Context.h"
#include "Render/MeshRenderer.h"
#include "Scene/World.h"

#include <glm/gtc/constants.hpp>

#include <array>
#include <cmath>

namespace engine {

namespace {

constexpr int Segments = 24;
constexpr int Rings = 16;

// `right` and `up` are half the side lengths, so a unit quad passes 0.5. The normal is stored as
// given, not derived: it must point along cross(up, right), or lighting and winding disagree about
// which side is the front.
void AddQuad(Mesh& mesh, glm::vec3 center, glm::vec3 right, glm::vec3 up, glm::vec3 normal)
{
    // Taken before the corners are added, so a mesh can gather several quads: a cube's second face
    // has base 4 and indices 4, 7, 6, 4, 6, 5.
    const auto base = static_cast<std::uint32_t>(mesh.Positions.size());
    const glm::vec3 corners[] = {center - right - up, center + right - up, center + right + up, center - right + up};
    const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        mesh.Positions.push_back(corners[i]);
        mesh.Normals.push_back(normal);
        mesh.Uv0.push_back(uvs[i]);
    }
    // Clockwise seen from the front (left-handed): bottom-left, top-left, top-right, then bottom-right.
    const std::uint32_t order[] = {0, 3, 2, 0, 2, 1};
    for (std::uint32_t i : order)
        mesh.Indices.push_back(base + i);
}

std::shared_ptr<Mesh> MakeQuad()
{
    auto mesh = std::make_shared<Mesh>();
    AddQuad(*mesh, glm::vec3(0), glm::vec3(0.5F, 0, 0), glm::vec3(0, 0.5F, 0), glm::vec3(0, 0, -1));
    return mesh;
}

std::shared_ptr<Mesh> MakePlane()
{
    auto mesh = std::make_shared<Mesh>();
    // Seen from above (+y) with +z up the picture, right is +x.
    AddQuad(*mesh, glm::vec3(0), glm::vec3(5, 0, 0), glm::vec3(0, 0, 5), glm::vec3(0, 1, 0));
    return mesh;
}

// Faces share no vertices, since each corner needs a different normal and UV per face: 6 x 4 = 24
// vertices, 36 indices.
std::shared_ptr<Mesh> MakeCube()
{
    auto mesh = std::make_shared<Mesh>();
    const float h = 0.5F;
    // Each face seen from outside: right and up as the viewer sees them.
    AddQuad(*mesh, {0, 0, -h}, {h, 0, 0}, {0, h, 0}, {0, 0, -1});
    AddQuad(*mesh, {0, 0, h}, {-h, 0, 0}, {0, h, 0}, {0, 0, 1});
    AddQuad(*mesh, {h, 0, 0}, {0, 0, h}, {0, h, 0}, {1, 0, 0});
    AddQuad(*mesh, {-h, 0, 0}, {0, 0, -h}, {0, h, 0}, {-1, 0, 0});
    AddQuad(*mesh, {0, h, 0}, {h, 0, 0}, {0, 0, h}, {0, 1, 0});
    AddQuad(*mesh, {0, -h, 0}, {h, 0, 0}, {0, 0, -h}, {0, -1, 0});
    return mesh;
}

/// A surface of revolution around y: `profile(t)` gives (radius, height) for t from 0 (bottom) to 1 (top).
template <class Profile>
void AddRevolution(Mesh& mesh, int rings, Profile profile, bool smoothNormals)
{
    // Each ring has Segments + 1 vertices: the last repeats the first one's position with u = 1
    // instead of 0, so that the texture does not run backwards across the seam. A sphere takes 17
    // x 25 = 425 vertices.
    const auto base = static_cast<std::uint32_t>(mesh.Positions.size());
    for (int ring = 0; ring <= rings; ++ring) {
        const float t = static_cast<float>(ring) / static_cast<float>(rings);
        const auto [radius, height, ny] = profile(t);
        for (int segment = 0; segment <= Segments; ++segment) {
            const float u = static_cast<float>(segment) / Segments;
            const float angle = u * glm::two_pi<float>();
            // Angle 0 points to +z and grows towards +x.
            const glm::vec3 around(std::sin(angle), 0, std::cos(angle));
            mesh.Positions.push_back(around * radius + glm::vec3(0, height, 0));
            // The profile gives only the normal's y; the horizontal part follows from unit length.
            // The clamp keeps rounding near the poles from putting a negative number under the
            // root, which would give NaN. Without smooth normals the profile's y is ignored and
            // the normal is purely horizontal.
            const glm::vec3 n =
                smoothNormals ? glm::normalize(around * std::sqrt(std::max(0.0F, 1 - ny * ny)) + glm::vec3(0, ny, 0))
                              : around;
            mesh.Normals.push_back(n);
            mesh.Uv0.push_back({u, t});
        }
    }
    const std::uint32_t stride = Segments + 1;
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < Segments; ++segment) {
            // a and b lie on this ring, c and d above them on the next. Ring 1, segment 2 of a
            // fresh mesh gives a = 27, b = 28, c = 52, d = 53.
            const std::uint32_t a =
                base + static_cast<std::uint32_t>(ring) * stride + static_cast<std::uint32_t>(segment);
            const std::uint32_t b = a + 1;
            const std::uint32_t c = a + stride;
            const std::uint32_t d = c + 1;
            // Outward-facing and clockwise from outside (left-handed).
            const std::uint32_t tri[] = {a, d, c, a, b, d};
            mesh.Indices.insert(mesh.Indices.end(), std::begin(tri), std::end(tri));
        }
}

struct Ring {
    float Radius, Height, NormalY;
};

std::shared_ptr<Mesh> MakeSphere()
{
    auto mesh = std::make_shared<Mesh>();
    AddRevolution(
        *mesh, Rings,
        [](float t) {
            // Latitude from -90 to 90 degrees: t = 0 gives radius 0 and height -0.5, t = 0.5 the
            // equator with radius 0.5.
            const float phi = (t - 0.5F) * glm::pi<float>();
            return Ring{0.5F * std::cos(phi), 0.5F * std::sin(phi), std::sin(phi)};
        },
        true);
    return mesh;
}

std::shared_ptr<Mesh> MakeCapsule()
{
    auto mesh = std::make_shared<Mesh>();
    AddRevolution(
        *mesh, Rings,
        [](float t) {
            const float phi = (t - 0.5F) * glm::pi<float>();
            // A sphere's halves moved apart by 1, so the ends reach -0.5 - 0.5 = -1 and 0.5 + 0.5
            // = 1. The jump between rings 7 and 8 makes the straight side from a single band of
            // triangles.
            const float offset = t < 0.5F ? -0.5F : 0.5F;
            return Ring{0.5F * std::cos(phi), 0.5F * std::sin(phi) + offset, std::sin(phi)};
        },
        true);
    return mesh;
}

// A disc of fixed radius 0.5, matching the cylinder's side. It has its own rim vertices because
// its normals point along y; `ny` is 1 or -1 and also picks the winding, so that either cap faces
// outward.
void AddCap(Mesh& mesh, float height, float ny)
{
    const auto center = static_cast<std::uint32_t>(mesh.Positions.size());
    mesh.Positions.push_back({0, height, 0});
    mesh.Normals.push_back({0, ny, 0});
    mesh.Uv0.push_back({0.5F, 0.5F});
    for (int segment = 0; segment <= Segments; ++segment) {
        const float angle = static_cast<float>(segment) / Segments * glm::two_pi<float>();
        mesh.Positions.push_back({0.5F * std::sin(angle), height, 0.5F * std::cos(angle)});
        mesh.Normals.push_back({0, ny, 0});
        mesh.Uv0.push_back({0.5F + 0.5F * std::sin(angle), 0.5F + 0.5F * std::cos(angle)});
    }
    for (int segment = 0; segment < Segments; ++segment) {
        const std::uint32_t a = center + 1 + static_cast<std::uint32_t>(segment);
        if (ny > 0)
            mesh.Indices.insert(mesh.Indices.end(), {center, a, a + 1});
        else
            mesh.Indices.insert(mesh.Indices.end(), {center, a + 1, a});
    }
}

std::shared_ptr<Mesh> MakeCylinder()
{
    auto mesh = std::make_shared<Mesh>();
    AddRevolution(*mesh, 1, [](float t) { return Ring{0.5F, t * 2 - 1, 0}; }, false);
    AddCap(*mesh, 1, 1);
    AddCap(*mesh, -1, -1);
    return mesh;
}

// Indexed by the value of `PrimitiveType`; a new shape needs a larger array, a case in `Get` and a
// name in `Create`.
struct Shapes {
    std::array<std::shared_ptr<Mesh>, 6> Meshes;
};

} // namespace

std::shared_ptr<Mesh> Primitives::Get(PrimitiveType type)
{
    auto& shapes = Context::Current().Slot<Shapes>();
    // A reference into the slot, so the assignments below fill the cache. Callers share the
    // result: editing it changes every user of the shape, so clone it first.
    auto& mesh = shapes.Meshes[static_cast<std::size_t>(type)];
    if (mesh)
        return mesh;
    switch (type) {
    case PrimitiveType::Cube:
        mesh = MakeCube();
        break;
    case PrimitiveType::Sphere:
        mesh = MakeSphere();
        break;
    case PrimitiveType::Capsule:
        mesh = MakeCapsule();
        break;
    case PrimitiveType::Cylinder:
        mesh = MakeCylinder();
        break;
    case PrimitiveType::Quad:
        mesh = MakeQuad();
        break;
    case PrimitiveType::Plane:
        mesh = MakePlane();
        break;
    }
    // Runs after the shape is complete, since tangents need its UVs and bounds its positions.
    mesh->RecalculateTangents();
    mesh->RecalculateBounds();
    return mesh;
}

Object& Primitives::Create(PrimitiveType type, std::string name)
{
    // In the order of the enum, whose value is the index.
    static constexpr const char* names[] = {"Cube", "Sphere", "Capsule", "Cylinder", "Quad", "Plane"};
    Object& object = World::Current().Create(name.empty() ? names[static_cast<int>(type)] : std::move(name));
    auto& renderer = object.AddComponent<MeshRenderer>();
    renderer.Mesh = Get(type);
    renderer.SetMaterial(LitMaterial());
    return object;
}

std::shared_ptr<Material> Primitives::LitMaterial(glm::vec4 srgb)
{
    auto material = std::make_shared<Material>(Shader::Find("Engine/Lit"), "Lit");
    material->SetColor("_BaseColor", srgb);
    return material;
}

// A new material on each call, so recolouring one leaves the others alone.
std::shared_ptr<Material> Primitives::UnlitMaterial(glm::vec4 srgb)
{
    auto material = std::make_shared<Material>(Shader::Find("Engine/Unlit"), "Unlit");
    material->SetColor("_BaseColor", srgb);
    return material;
}

} // namespace engine
