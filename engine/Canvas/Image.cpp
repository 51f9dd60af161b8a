#include "Canvas/Image.h"

#include "Canvas/CanvasMeshBuilder.h"
#include "Render/Color.h"
#include "Render/Texture.h"

#include <glm/common.hpp>

namespace engine::ui {

void Image::Emit(CanvasMeshBuilder& builder, const UiRect& rect, float alpha)
{
    const glm::vec4 linear = Color::ToLinear(glm::vec4(glm::vec3(Color), Color.a * alpha));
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
    for (int axis = 0; axis < 2; ++axis) {
        const float corners = low[axis] + high[axis];
        if (corners > size[axis] && corners > 0) {
            low[axis] *= size[axis] / corners;
            high[axis] *= size[axis] / corners;
        }
    }
    const float xs[4] = {rect.Min.x, rect.Min.x + low.x, rect.Max.x - high.x, rect.Max.x};
    const float ys[4] = {rect.Min.y, rect.Min.y + low.y, rect.Max.y - high.y, rect.Max.y};
    const float us[4] = {0, Border.x / texels.x, 1 - Border.z / texels.x, 1};
    const float vs[4] = {0, Border.y / texels.y, 1 - Border.w / texels.y, 1};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const UiRect part{{xs[column], ys[row]}, {xs[column + 1], ys[row + 1]}};
            if (part.Empty())
                continue;
            builder.AddRect(CanvasBatchKind::Image, Texture, part, {us[column], vs[row]}, {us[column + 1], vs[row + 1]},
                            linear);
        }
}

} // namespace engine::ui
