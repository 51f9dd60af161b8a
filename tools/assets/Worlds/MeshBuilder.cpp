/*
 * Turns simple solids and sheets into triangles, grouped into one primitive per material. Use and
 * At set the current material, texture repeat and transform, which stay in force for the shapes
 * that follow until they are set again. Every shape works in local coordinates and ends in
 * Triangle, which drops slivers, fixes the winding, applies the transform and appends the
 * vertices. Box goes through BevelBox, while Cylinder and Sphere are profiles handed to Lathe.
 * Build then copies the collected primitives into a named mesh.
 */
#include "Worlds/MeshBuilder.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <vector>

namespace quamel::assets {

namespace {

// Cosine of 45 degrees, compared with the dot product of two unit normals. The 90 degree rim of a
// cylinder gives 0, which is below it, and so stays a hard edge.
constexpr float HardEdgeCosine = 0.7071F;

// Falls back to straight up for a vector of almost no length, where a division would put NaN into
// the mesh.
glm::vec3 Normalised(glm::vec3 v)
{
    const float length = glm::length(v);
    return length > 1e-8F ? v / length : glm::vec3(0, 1, 0);
}

} // namespace

MeshBuilder& MeshBuilder::Use(int material, float textureMetres)
{
    _material = material;
    // The repeat is a divisor in the texture coordinates, so zero or a negative value becomes 1.
    _repeat = textureMetres > 0 ? textureMetres : 1;
    return *this;
}

MeshBuilder& MeshBuilder::At(glm::vec3 position, float yawDegrees)
{
    // The product is translation times rotation, so a point is turned first and moved second: with
    // position (1, 0, 0) and yaw 90, the local point (1, 0, 0) ends at (1, 0, -1). The result
    // replaces the previous transform and is not combined with it.
    _transform = glm::rotate(glm::translate(glm::mat4(1), position), glm::radians(yawDegrees), glm::vec3(0, 1, 0));
    return *this;
}

MeshBuilder& MeshBuilder::At(const glm::mat4& transform)
{
    _transform = transform;
    return *this;
}

// The single place where geometry is added. The vertices arrive by value in local space, so
// swapping two of them does not touch the caller's copies.
void MeshBuilder::Triangle(Vertex a, Vertex b, Vertex c)
{
    const glm::vec3 face = glm::cross(b.Position - a.Position, c.Position - a.Position);
    // The cross product is twice the area, so this drops triangles below about 5e-8 square units,
    // measured before the transform. Lathe counts on it where a ring shrinks to a point on the
    // axis. Returning before the map lookup also keeps materials without geometry out of the mesh.
    if (glm::dot(face, face) < 1e-14F)
        return;
    // Winding follows the given normals, so shapes may list their corners in either direction. The
    // test runs in local space and therefore expects a transform that does not mirror.
    if (glm::dot(face, a.Normal + b.Normal + c.Normal) < 0)
        std::swap(b, c);
    // The inverse transpose keeps normals perpendicular to the surface under uneven scaling, which
    // Sphere uses for its radii.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(_transform)));
    auto& primitive = _primitives[_material];
    primitive.Material = _material;
    for (const Vertex* vertex : {&a, &b, &c}) {
        // The index is the number of positions so far, so it has to be taken before the position
        // is pushed. Vertices are not shared between triangles, which lets neighbours differ in
        // normal and texture coordinates.
        primitive.Indices.push_back(static_cast<std::uint32_t>(primitive.Positions.size()));
        primitive.Positions.push_back(glm::vec3(_transform * glm::vec4(vertex->Position, 1)));
        primitive.Normals.push_back(Normalised(normalMatrix * vertex->Normal));
        primitive.Uvs.push_back(vertex->Uv);
    }
}

glm::vec2 MeshBuilder::BoxUv(glm::vec3 local, glm::vec3 normal) const
{
    const glm::vec3 n = glm::abs(normal);
    glm::vec2 metres;
    // Projects along the largest axis of the normal. Ties go to y first, then x, so a chamfer
    // facing (1, 1, 0) is mapped from above. With a repeat of 1.5, the point x = 3, y = 1.5 on a
    // face towards z gets (2, -1).
    if (n.y >= n.x && n.y >= n.z)
        metres = {local.x, local.z};
    else if (n.x >= n.z)
        metres = {local.z, local.y};
    else
        metres = {local.x, local.y};
    return {metres.x / _repeat, -metres.y / _repeat};
}

void MeshBuilder::Polygon(std::span<const glm::vec3> points, glm::vec3 normal)
{
    // Fans out from the first point, so the outline must be convex, and fewer than three points
    // add nothing.
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        Triangle({points[0], normal, BoxUv(points[0], normal)}, {points[i], normal, BoxUv(points[i], normal)},
                 {points[i + 1], normal, BoxUv(points[i + 1], normal)});
}

void MeshBuilder::Box(glm::vec3 center, glm::vec3 size)
{
    BevelBox(center, size, 0);
}

void MeshBuilder::BevelBox(glm::vec3 center, glm::vec3 size, float bevel)
{
    const glm::vec3 h = size * 0.5F;
    // The bevel is held to 90% of the smallest half size, so opposite cuts never meet and the
    // faces keep some area. A box 0.14 m thick with a bevel of 0.07 gets 0.063.
    const float b = glm::min(bevel, glm::min(h.x, glm::min(h.y, h.z)) * 0.9F);
    // Each corner gives three points, one on each of the faces that meet there, set in from the edges.
    auto point = [&](int axis, glm::vec3 s) {
        // Pulls all three coordinates in by the bevel, then puts the chosen axis back on its face.
        // For a 2 m cube with a bevel of 0.1, axis x and signs (1, 1, 1) give (1, 0.9, 0.9) from
        // the centre.
        glm::vec3 p = s * (h - glm::vec3(b));
        p[axis] = s[axis] * h[axis];
        return center + p;
    };
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0F, 1.0F}) {
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            std::array<glm::vec3, 4> face;
            const std::array<glm::vec2, 4> corners = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
            for (std::size_t i = 0; i < 4; ++i) {
                glm::vec3 s(0);
                s[axis] = side;
                s[u] = corners[i].x;
                s[v] = corners[i].y;
                face[i] = point(axis, s);
            }
            glm::vec3 normal(0);
            normal[axis] = side;
            Polygon(face, normal);
        }
    // Without a bevel the three points of a corner coincide, so edges and corners would have no
    // area.
    if (b <= 0)
        return;
    // The chamfer along each edge joins the two faces beside it.
    for (int along = 0; along < 3; ++along) {
        const int a1 = (along + 1) % 3;
        const int a2 = (along + 2) % 3;
        for (float s1 : {-1.0F, 1.0F})
            for (float s2 : {-1.0F, 1.0F}) {
                glm::vec3 low(0);
                low[a1] = s1;
                low[a2] = s2;
                low[along] = -1;
                glm::vec3 high = low;
                high[along] = 1;
                // Walks round the strip: along the edge on one face, then back on the other.
                // Swapping the last two points would make the outline cross itself.
                const std::array<glm::vec3, 4> strip = {point(a1, low), point(a1, high), point(a2, high),
                                                        point(a2, low)};
                glm::vec3 normal(0);
                normal[a1] = s1;
                normal[a2] = s2;
                Polygon(strip, glm::normalize(normal));
            }
    }
    for (float sx : {-1.0F, 1.0F})
        for (float sy : {-1.0F, 1.0F})
            for (float sz : {-1.0F, 1.0F}) {
                const glm::vec3 s(sx, sy, sz);
                const std::array<glm::vec3, 3> corner = {point(0, s), point(1, s), point(2, s)};
                Polygon(corner, glm::normalize(s));
            }
}

void MeshBuilder::Lathe(glm::vec3 base, std::span<const glm::vec2> profile, int segments)
{
    // The outward normal of each profile segment in the (radius, height) plane, and how far along it the texture is.
    std::vector<glm::vec2> normals;
    std::vector<float> lengths{0};
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        const glm::vec2 d = profile[i + 1] - profile[i];
        // Turning the direction (x, y) into (y, -x) points outwards for a profile that runs
        // upwards: (0, 1) becomes (1, 0). Repeated points get a zero normal, which marks the
        // segment to be skipped below.
        normals.push_back(glm::length(d) > 1e-6F ? glm::normalize(glm::vec2(d.y, -d.x)) : glm::vec2(0));
        lengths.push_back(lengths.back() + glm::length(d));
    }
    auto smooth = [&](std::size_t segment, std::size_t neighbour) {
        const glm::vec2 own = normals[segment];
        // The bounds check also covers the first segment, where i - 1 wraps round to the largest
        // size_t. A skipped neighbour has a zero normal, so its dot product of 0 counts as a hard
        // edge.
        if (neighbour >= normals.size() || glm::dot(own, normals[neighbour]) < HardEdgeCosine)
            return own;
        return glm::normalize(own + normals[neighbour]);
    };
    // Reads profile[0], so the profile must not be empty. One texture width serves all rings,
    // which keeps the columns aligned, and the lower limit stops it from collapsing when the
    // profile starts on the axis.
    const float circumference = glm::two_pi<float>() * glm::max(profile[0].x, 0.05F);
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        if (normals[i] == glm::vec2(0))
            continue;
        const glm::vec2 n0 = smooth(i, i - 1);
        const glm::vec2 n1 = smooth(i, i + 1);
        for (int s = 0; s < segments; ++s) {
            const float t0 = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
            const float t1 = glm::two_pi<float>() * static_cast<float>(s + 1) / static_cast<float>(segments);
            auto vertex = [&](std::size_t p, float angle, glm::vec2 n, float turn) {
                const glm::vec3 around(std::sin(angle), 0, std::cos(angle));
                return Vertex{base + around * profile[p].x + glm::vec3(0, profile[p].y, 0),
                              around * n.x + glm::vec3(0, n.y, 0),
                              {turn * circumference / _repeat, -lengths[p] / _repeat}};
            };
            const float u0 = static_cast<float>(s) / static_cast<float>(segments);
            // Reaches 1 at the last segment instead of wrapping to 0, so the texture does not run
            // backwards across the seam.
            const float u1 = static_cast<float>(s + 1) / static_cast<float>(segments);
            const Vertex a = vertex(i, t0, n0, u0);
            const Vertex b = vertex(i, t1, n0, u1);
            const Vertex c = vertex(i + 1, t1, n1, u1);
            const Vertex d = vertex(i + 1, t0, n1, u0);
            Triangle(a, b, c);
            Triangle(a, c, d);
        }
    }
}

void MeshBuilder::Cylinder(glm::vec3 base, float radius, float height, int segments)
{
    // Starting and ending on the axis closes both ends. Each segment adds one triangle per cap and
    // two for the side, so 16 segments make 64.
    const std::array<glm::vec2, 4> profile = {{{0, 0}, {radius, 0}, {radius, height}, {0, height}}};
    Lathe(base, profile, segments);
}

void MeshBuilder::Sphere(glm::vec3 center, glm::vec3 radii, int segments)
{
    std::vector<glm::vec2> profile;
    // The default of 12 segments gives 6 rings, whose normals turn by 30 degrees from one to the
    // next and blend smoothly. At the minimum of 3 the turn is 60 degrees and the bands stay
    // visible.
    const int rings = glm::max(3, segments / 2);
    for (int i = 0; i <= rings; ++i) {
        const float angle = glm::pi<float>() * static_cast<float>(i) / static_cast<float>(rings);
        profile.emplace_back(std::sin(angle), -std::cos(angle));
    }
    const glm::mat4 saved = _transform;
    // Scales a unit sphere, moves it to its centre and then applies the caller's transform. At
    // overwrites that transform, so it is saved before and restored afterwards.
    At(saved * glm::scale(glm::translate(glm::mat4(1), center), radii));
    Lathe(glm::vec3(0), profile, segments);
    _transform = saved;
}

void MeshBuilder::Extrude(std::span<const glm::vec2> outline, float depth, bool smoothSides)
{
    if (outline.size() < 3)
        return;
    glm::vec2 centroid(0);
    for (const auto& point : outline)
        centroid += point;
    centroid /= static_cast<float>(outline.size());
    const float half = depth * 0.5F;
    for (float side : {-1.0F, 1.0F}) {
        const glm::vec3 normal(0, 0, side);
        const glm::vec3 middle(centroid, side * half);
        // Both caps are fans around the average of the points, so the outline must be visible from
        // there in full.
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const glm::vec3 a(outline[i], side * half);
            const glm::vec3 b(outline[(i + 1) % outline.size()], side * half);
            Triangle({middle, normal, BoxUv(middle, normal)}, {a, normal, BoxUv(a, normal)},
                     {b, normal, BoxUv(b, normal)});
        }
    }
    const std::size_t count = outline.size();
    auto edgeNormal = [&](std::size_t i) {
        const glm::vec2 d = outline[(i + 1) % count] - outline[i];
        // Points outwards for a counter-clockwise outline; a clockwise one would turn the sides
        // inwards.
        return Normalised(glm::vec3(d.y, -d.x, 0));
    };
    float run = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec2 p0 = outline[i];
        const glm::vec2 p1 = outline[(i + 1) % count];
        glm::vec3 n0 = edgeNormal(i);
        glm::vec3 n1 = n0;
        if (smoothSides) {
            // Adding count before subtracting 1 keeps the index from going below zero at the first
            // point. Both edges at a corner blend the same two normals, so the shading meets there
            // without a step. Unlike Lathe, this applies to corners of any angle.
            n0 = Normalised(n0 + edgeNormal((i + count - 1) % count));
            n1 = Normalised(n1 + edgeNormal((i + 1) % count));
        }
        const float next = run + glm::length(p1 - p0);
        const Vertex a{{p0, -half}, n0, {run / _repeat, half / _repeat}};
        const Vertex b{{p1, -half}, n1, {next / _repeat, half / _repeat}};
        const Vertex c{{p1, half}, n1, {next / _repeat, -half / _repeat}};
        const Vertex d{{p0, half}, n0, {run / _repeat, -half / _repeat}};
        Triangle(a, b, c);
        Triangle(a, c, d);
        run = next;
    }
}

void MeshBuilder::Quad(glm::vec3 origin, glm::vec3 u, glm::vec3 v, bool stretch)
{
    const glm::vec3 normal = Normalised(glm::cross(u, v));
    // Without stretching, a 3 m by 2 m quad with a repeat of 1.5 covers 2 by 1.33 repeats. Its v
    // then runs from 1 down to -0.33, so the texture has to wrap.
    const glm::vec2 extent = stretch ? glm::vec2(1) : glm::vec2(glm::length(u), glm::length(v)) / _repeat;
    const Vertex a{origin, normal, {0, 1 - 0}};
    const Vertex b{origin + u, normal, {extent.x, 1}};
    const Vertex c{origin + u + v, normal, {extent.x, 1 - extent.y}};
    const Vertex d{origin + v, normal, {0, 1 - extent.y}};
    Triangle(a, b, c);
    Triangle(a, c, d);
}

void MeshBuilder::Sheet(std::span<const glm::vec2> path, float y0, float y1)
{
    const std::size_t count = path.size();
    auto normalAt = [&](std::size_t i) {
        // Takes the direction from the previous to the next point, or from the one available
        // neighbour at the ends. Adjoining strips thus share a normal at their common point and
        // look bent, not folded.
        const glm::vec2 d = path[glm::min(i + 1, count - 1)] - path[i == 0 ? 0 : i - 1];
        return Normalised(glm::cross(glm::vec3(d.x, 0, d.y), glm::vec3(0, 1, 0)));
    };
    float run = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const float next = run + glm::length(path[i + 1] - path[i]);
        const glm::vec3 n0 = normalAt(i);
        const glm::vec3 n1 = normalAt(i + 1);
        // v is measured from height 0 and not from y0, so sheets at different heights keep their
        // pattern level with each other.
        const Vertex a{{path[i].x, y0, path[i].y}, n0, {run / _repeat, -y0 / _repeat}};
        const Vertex b{{path[i + 1].x, y0, path[i + 1].y}, n1, {next / _repeat, -y0 / _repeat}};
        const Vertex c{{path[i + 1].x, y1, path[i + 1].y}, n1, {next / _repeat, -y1 / _repeat}};
        const Vertex d{{path[i].x, y1, path[i].y}, n0, {run / _repeat, -y1 / _repeat}};
        Triangle(a, b, c);
        Triangle(a, c, d);
        run = next;
    }
}

std::size_t MeshBuilder::TriangleCount() const
{
    std::size_t count = 0;
    for (const auto& [material, primitive] : _primitives)
        count += primitive.TriangleCount();
    return count;
}

glb::Mesh MeshBuilder::Build() const
{
    glb::Mesh mesh;
    mesh.Name = _name;
    // The map is ordered by key, so primitives come out by rising material index whatever the
    // order of the Use calls. They are copied, so the builder can go on adding shapes afterwards.
    for (const auto& [material, primitive] : _primitives)
        mesh.Primitives.push_back(primitive);
    return mesh;
}

} // namespace quamel::assets
