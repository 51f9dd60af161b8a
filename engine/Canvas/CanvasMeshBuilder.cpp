/*
 * Collects quads into parallel vertex arrays, an index list and batches of consecutive quads that
 * share a kind and texture. `AddRect` and `AddText` both shape their input into quads for `Add`,
 * which applies the current placement, cuts to the current clip and appends. Placement and clip
 * are state that affects the quads added after they are set, so callers set them first.
 */
#include "Canvas/CanvasMeshBuilder.h"

#include "Render/Color.h"
#include "Text/TextLayout.h"

#include <glm/common.hpp>

namespace engine::ui {
namespace {

/// Where `value` lies between `from` and `to`, 0 to 1; 0 for an empty span.
float Fraction(float value, float from, float to)
{
    // A box with no width or height would otherwise divide by zero; 25 between 0 and 100 gives
    // 0.25.
    return to == from ? 0.0F : (value - from) / (to - from);
}

} // namespace

void CanvasMeshBuilder::Clear()
{
    Positions.clear();
    Uv0.clear();
    Uv1.clear();
    Colors.clear();
    Indices.clear();
    Batches.clear();
    // Clip and placement go too, so nothing set for the last gathering leaks into the next.
    _hasClip = false;
    SetPlacement(glm::vec2(1), glm::vec2(0));
}

void CanvasMeshBuilder::SetPlacement(glm::vec2 scale, glm::vec2 offset)
{
    _scale = scale;
    _offset = offset;
}

void CanvasMeshBuilder::SetClip(const UiRect* clip)
{
    // The rectangle is copied, so the caller's need not outlive the call; the old one stays behind
    // unused when the clip is lifted.
    _hasClip = clip != nullptr;
    if (clip)
        _clip = *clip;
}

void CanvasMeshBuilder::AddRect(CanvasBatchKind kind, const std::shared_ptr<TextureBase>& texture, const UiRect& rect,
                                glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 linearColor)
{
    Quad quad;
    quad.Corners = {rect.Min, glm::vec2(rect.Max.x, rect.Min.y), rect.Max, glm::vec2(rect.Min.x, rect.Max.y)};
    quad.UvMin = uvMin;
    quad.UvMax = uvMax;
    quad.Color = linearColor;
    Add(kind, texture, quad);
}

void CanvasMeshBuilder::Add(CanvasBatchKind kind, const std::shared_ptr<TextureBase>& texture, const Quad& source)
{
    // An invisible quad is dropped before the batch check, so it cannot split a run of quads that
    // share a material.
    if (source.Color.a <= 0)
        return;
    Quad quad = source;
    // Placed before the cut because the clip is in canvas units: with scale 2 and offset 5, a
    // corner at 10 lands at 25 and is clipped there.
    for (glm::vec2& corner : quad.Corners)
        corner = corner * _scale + _offset;
    if (_hasClip) {
        // Quads are cut by their box: a leaning italic glyph at the very edge loses a sliver more than it should.
        UiRect box{glm::min(glm::min(quad.Corners[0], quad.Corners[1]), glm::min(quad.Corners[2], quad.Corners[3])),
                   glm::max(glm::max(quad.Corners[0], quad.Corners[1]), glm::max(quad.Corners[2], quad.Corners[3]))};
        const UiRect kept = box.Intersect(_clip);
        if (kept.Empty())
            return;
        // A quad wholly inside keeps its own corners, slanted or not; a cut one becomes the kept
        // rectangle, its texture coordinates shrunk by the same fractions. A box from x 0 to 100
        // cut to 25 to 100, with u from 0 to 1, has fractions 0.25 and 1, so u now starts at 0.25.
        if (!(kept == box)) {
            const glm::vec2 low{Fraction(kept.Min.x, box.Min.x, box.Max.x), Fraction(kept.Min.y, box.Min.y, box.Max.y)};
            const glm::vec2 high{Fraction(kept.Max.x, box.Min.x, box.Max.x),
                                 Fraction(kept.Max.y, box.Min.y, box.Max.y)};
            const glm::vec2 uvSpan = quad.UvMax - quad.UvMin;
            quad.Corners = {kept.Min, glm::vec2(kept.Max.x, kept.Min.y), kept.Max, glm::vec2(kept.Min.x, kept.Max.y)};
            quad.UvMax = source.UvMin + uvSpan * high;
            quad.UvMin = source.UvMin + uvSpan * low;
        }
    }

    // Only the last batch is compared, because joining an earlier one would break the drawing
    // order: image, text, image makes three batches even when both images share a texture.
    if (Batches.empty() || Batches.back().Kind != kind || Batches.back().Texture != texture)
        Batches.push_back({kind, texture, static_cast<std::uint32_t>(Indices.size()), 0});

    // Indices count from the quad's first vertex, so the second quad's are 4, 7, 6, 4, 6, 5.
    const auto first = static_cast<std::uint32_t>(Positions.size());
    const glm::vec2 uvs[4] = {quad.UvMin, {quad.UvMax.x, quad.UvMin.y}, quad.UvMax, {quad.UvMin.x, quad.UvMax.y}};
    for (int corner = 0; corner < 4; ++corner) {
        Positions.push_back(quad.Corners[static_cast<std::size_t>(corner)]);
        Uv0.push_back(uvs[corner]);
        Uv1.push_back(quad.Extra);
        Colors.push_back(quad.Color);
    }
    // Clockwise as seen from the front, which faces -z: bottom left, top left, top right, bottom right.
    for (const std::uint32_t index : {0U, 3U, 2U, 0U, 2U, 1U})
        Indices.push_back(first + index);
    Batches.back().IndexCount += 6;
}

void CanvasMeshBuilder::AddText(const TextGeometry& geometry, glm::vec2 center, glm::vec4 srgbColor)
{
    for (const GlyphQuad& glyph : geometry.Quads) {
        const glm::vec3 rgb = glyph.OwnColor ? glm::vec3(srgbColor) : glm::vec3(glyph.Color);
        Quad quad;
        for (std::size_t corner = 0; corner < 4; ++corner)
            quad.Corners[corner] = glyph.Corners[corner] + center;
        quad.UvMin = glyph.UvMin;
        quad.UvMax = glyph.UvMax;
        // Colours are combined in sRGB and converted once, since a quad holds linear colour.
        quad.Color = Color::ToLinear(glm::vec4(rgb, glyph.Color.a * srgbColor.a));
        quad.Extra = glm::vec2(glyph.Dilate, 0);
        Add(CanvasBatchKind::Text, {}, quad);
    }
}

bool CanvasMeshBuilder::operator==(const CanvasMeshBuilder& other) const
{
    // Clip and placement are left out, as their effect is already in the vertices. Textures
    // compare by pointer, not by content.
    return Positions == other.Positions && Uv0 == other.Uv0 && Uv1 == other.Uv1 && Colors == other.Colors
           && Indices == other.Indices && Batches == other.Batches;
}

} // namespace engine::ui
