/*
 * Turns an image into quads for the canvas mesh: one for the whole rectangle, or a grid of up to
 * nine when it is sliced. SetRounded only sets the fields that make Emit take the sliced path over
 * a shared texture of round corners, so setting Texture, Type, Border or PixelsPerUnit afterwards
 * undoes it.
 */
#include "Canvas/Image.h"

#include "Canvas/CanvasMeshBuilder.h"
#include "Render/Color.h"
#include "Render/Texture.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <vector>

namespace engine::ui {

namespace {

/// Two texels of flat middle between the corners, so that the stretched part samples no edge.
constexpr int RoundedSize = 2 * Image::CornerTexels + 2;

std::shared_ptr<Texture> MakeRoundedCorners()
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(RoundedSize * RoundedSize) * 4, 255);
    const auto radius = static_cast<float>(Image::CornerTexels);
    for (int y = 0; y < RoundedSize; ++y)
        for (int x = 0; x < RoundedSize; ++x) {
            // Distance of the texel's centre from the centre of its corner's circle, inside the corner squares.
            const glm::vec2 centre(static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F);
            // Measuring from the nearer edges treats the four corners as one, and along a straight
            // side one axis is 0. The outermost corner texel gives (31.5, 31.5), length 44.5 and
            // coverage 0; one in the middle of a side gives (31.5, 0) and coverage 1.
            const glm::vec2 toEdge =
                glm::max(glm::vec2(radius) - glm::min(centre, glm::vec2(RoundedSize) - centre), glm::vec2(0));
            const float coverage = std::clamp(radius - glm::length(toEdge) + 0.5F, 0.0F, 1.0F);
            rgba[static_cast<std::size_t>(y * RoundedSize + x) * 4 + 3] = static_cast<std::uint8_t>(coverage * 255.0F);
        }
    auto texture = std::make_shared<Texture>(RoundedSize, RoundedSize, true, false);
    texture->Name = "RoundedCorners";
    texture->Wrap = WrapMode::Clamp;
    texture->SetPixels(RoundedSize, RoundedSize, std::move(rgba));
    return texture;
}

} // namespace

std::shared_ptr<engine::Texture> Image::RoundedCorners()
{
    static const std::shared_ptr<engine::Texture> rounded = MakeRoundedCorners();
    return rounded;
}

void Image::SetRounded(float radius)
{
    Texture = RoundedCorners();
    Type = ImageType::Sliced;
    Border = glm::vec4(static_cast<float>(CornerTexels));
    // A radius of 8 gives 32 / 8 = 4 texels to a unit, so the 32-texel border is 8 units wide.
    PixelsPerUnit = radius > 0 ? static_cast<float>(CornerTexels) / radius : 1.0F;
}

void Image::Emit(CanvasMeshBuilder& builder, const UiRect& rect, float alpha)
{
    const glm::vec4 linear = Color::ToLinear(glm::vec4(glm::vec3(Color), Color.a * alpha));
    // A texture of no size takes the plain path, since the sliced one divides by its size.
    if (Type == ImageType::Sliced && Texture && Texture->Width() > 0 && Texture->Height() > 0) {
        EmitSliced(builder, rect, linear);
        return;
    }
    builder.AddRect(CanvasBatchKind::Image, Texture, rect, glm::vec2(0), glm::vec2(1), linear);
}

void Image::EmitSliced(CanvasMeshBuilder& builder, const UiRect& rect, glm::vec4 linear)
{
    const glm::vec2 texels(static_cast<float>(Texture->Width()), static_cast<float>(Texture->Height()));
    const float unitsPerTexel = PixelsPerUnit > 0 ? 1.0F / PixelsPerUnit : 1.0F;
    glm::vec2 low = glm::vec2(Border.x, Border.y) * unitsPerTexel;
    glm::vec2 high = glm::vec2(Border.z, Border.w) * unitsPerTexel;
    // A rectangle smaller than its corners shrinks them in proportion, so that they never overlap.
    const glm::vec2 size = rect.Size();
    // Each axis shrinks on its own: borders of 32 and 32 on a width of 40 become 32 * 40 / 64 = 20
    // each, which leaves no middle.
    for (int axis = 0; axis < 2; ++axis) {
        const float corners = low[axis] + high[axis];
        if (corners > size[axis] && corners > 0) {
            low[axis] *= size[axis] / corners;
            high[axis] *= size[axis] / corners;
        }
    }
    const float xs[4] = {rect.Min.x, rect.Min.x + low.x, rect.Max.x - high.x, rect.Max.x};
    const float ys[4] = {rect.Min.y, rect.Min.y + low.y, rect.Max.y - high.y, rect.Max.y};
    // Taken from the unshrunk border, so a shrunk corner still shows the whole corner of the
    // texture.
    const float us[4] = {0, Border.x / texels.x, 1 - Border.z / texels.x, 1};
    const float vs[4] = {0, Border.y / texels.y, 1 - Border.w / texels.y, 1};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const UiRect part{{xs[column], ys[row]}, {xs[column + 1], ys[row + 1]}};
            // A zero border or a squeezed-out middle leaves parts without area, which need no
            // quad.
            if (part.Empty())
                continue;
            builder.AddRect(CanvasBatchKind::Image, Texture, part, {us[column], vs[row]}, {us[column + 1], vs[row + 1]},
                            linear);
        }
}

} // namespace engine::ui
