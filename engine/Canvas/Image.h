#pragma once

#include "Canvas/Graphic.h"

#include <glm/vec4.hpp>

#include <memory>

namespace engine {
class Texture;
class TextureBase;
} // namespace engine

namespace engine::ui {

/// How an image covers its rectangle: the texture stretched once, or nine parts whose corners keep their size
/// while the edges and the middle stretch.
enum class ImageType { Simple, Sliced };

/// A coloured rectangle, textured when it has a texture.
class Image : public Graphic {
public:
    /// Null for a flat colour.
    std::shared_ptr<TextureBase> Texture;
    ImageType Type = ImageType::Simple;
    /// For `Sliced`: the corners' widths in texels, left, bottom, right, top.
    glm::vec4 Border{0};
    /// Texels to one canvas unit, for the size of sliced corners.
    float PixelsPerUnit = 1;

    /// Draws the image as a rectangle with round corners of `radius` canvas units, in its colour, whatever its size.
    void SetRounded(float radius);
    /// A white square whose corners are quarter circles of `CornerTexels`, edges smoothed; sliced at that border it
    /// gives rounded rectangles of any size. Made once and shared.
    static std::shared_ptr<engine::Texture> RoundedCorners();
    static constexpr int CornerTexels = 32;

    void Emit(CanvasMeshBuilder& builder, const UiRect& rect, float alpha) override;

private:
    void EmitSliced(CanvasMeshBuilder& builder, const UiRect& rect, glm::vec4 linear);
};

} // namespace engine::ui
