/*
 * Turns a list of points into a strip of quads that faces a given eye position. BuildFor writes
 * two vertices per point, already in world space, which is why the draw matrix is the identity.
 * The strip depends on the eye, so it has to be rebuilt for each camera before DrawMesh is used.
 * WorldBounds works from the points alone and needs no built mesh.
 */
#include "Render/LineRenderer.h"

#include "Render/Color.h"
#include "Render/Shader.h"
#include "Scene/Object.h"

namespace engine {

LineRenderer::LineRenderer()
    : _mesh(std::make_shared<engine::Mesh>())
{
    CastShadows = ShadowCasting::Off;
    ReceiveShadows = false;
    SetMaterial(std::make_shared<Material>(Shader::Find("Engine/Unlit"), "Line"));
}

Bounds LineRenderer::WorldBounds() const
{
    if (Positions.empty())
        return {Transform().Position(), glm::vec3(0)};
    const glm::mat4 toWorld = UseWorldSpace ? glm::mat4(1) : Transform().LocalToWorld();
    Bounds bounds{glm::vec3(toWorld * glm::vec4(Positions.front(), 1)), glm::vec3(0)};
    for (const glm::vec3& p : Positions)
        bounds.Encapsulate(glm::vec3(toWorld * glm::vec4(p, 1)));
    // Points have no thickness, so the box grows by the larger width. The strip reaches only half
    // its width to either side, which leaves a margin for any facing direction.
    bounds.Extents += glm::vec3(std::max(StartWidth, EndWidth));
    return bounds;
}

void LineRenderer::BuildFor(glm::vec3 eye)
{
    engine::Mesh& mesh = *_mesh;
    const std::size_t count = Positions.size();
    // Fewer than two points make no segment; the arrays are emptied so that an earlier strip does
    // not stay in the mesh.
    mesh.Positions.resize(count < 2 ? 0 : count * 2);
    mesh.Colors.resize(mesh.Positions.size());
    mesh.Uv0.resize(mesh.Positions.size());
    mesh.Normals.resize(mesh.Positions.size());
    mesh.Indices.resize(count < 2 ? 0 : (count - 1) * 6);
    if (count < 2) {
        mesh.MarkChanged();
        return;
    }
    const glm::mat4 toWorld = UseWorldSpace ? glm::mat4(1) : Transform().LocalToWorld();
    const glm::vec4 startColor = Color::ToLinear(StartColor);
    const glm::vec4 endColor = Color::ToLinear(EndColor);
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec3 p = glm::vec3(toWorld * glm::vec4(Positions[i], 1));
        // The direction at a point runs from its previous to its next neighbour, which smooths the
        // corners. At the ends the index is clamped and the point itself stands in.
        const glm::vec3 next = glm::vec3(toWorld * glm::vec4(Positions[std::min(i + 1, count - 1)], 1));
        const glm::vec3 previous = glm::vec3(toWorld * glm::vec4(Positions[i == 0 ? 0 : i - 1], 1));
        glm::vec3 along = next - previous;
        if (glm::length(along) < 1e-8F)
            along = glm::vec3(1, 0, 0);
        const glm::vec3 toEye = eye - p;
        glm::vec3 side = glm::cross(along, toEye);
        // The cross product vanishes when the line points straight at the eye; a fixed side avoids
        // normalizing a zero vector.
        side = glm::length(side) < 1e-8F ? glm::vec3(0, 1, 0) : glm::normalize(side);
        // Runs from 0 to 1 by point index, not by distance: the third of five points gets 0.5. The
        // early return keeps the divisor at 1 or more.
        const float t = static_cast<float>(i) / static_cast<float>(count - 1);
        const float halfWidth = (StartWidth + (EndWidth - StartWidth) * t) * 0.5F;
        const glm::vec4 color = startColor + (endColor - startColor) * t;
        const glm::vec3 normal = glm::length(toEye) > 1e-8F ? glm::normalize(toEye) : glm::vec3(0, 0, -1);
        mesh.Positions[i * 2] = p - side * halfWidth;
        mesh.Positions[i * 2 + 1] = p + side * halfWidth;
        mesh.Colors[i * 2] = mesh.Colors[i * 2 + 1] = color;
        mesh.Uv0[i * 2] = {t, 0};
        mesh.Uv0[i * 2 + 1] = {t, 1};
        mesh.Normals[i * 2] = mesh.Normals[i * 2 + 1] = normal;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const auto a = static_cast<std::uint32_t>(i * 2);
        // Two triangles join this pair of vertices to the next. Segment 1 starts at vertex 2 and
        // gets 2, 3, 5 and 2, 5, 4.
        const std::uint32_t quad[] = {a, a + 1, a + 3, a, a + 3, a + 2};
        std::copy(std::begin(quad), std::end(quad), mesh.Indices.begin() + static_cast<std::ptrdiff_t>(i * 6));
    }
    mesh.RecalculateBounds();
    mesh.MarkChanged();
}

} // namespace engine
