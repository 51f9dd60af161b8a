#pragma once

#include "Canvas/UiRect.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {
class TextureBase;
struct TextGeometry;
} // namespace engine

namespace engine::ui {

/// Which material a quad of a canvas is drawn with: flat or textured images, or glyphs from the text atlas.
enum class CanvasBatchKind { Image, Text };

/// The quads that the elements of one canvas emit in drawing order, placed on the canvas by the placement that is
/// set and cut to the clip rectangle that is set (in canvas units). Runs of quads with one material make one batch.
/// Kept between frames so that an unchanged canvas can be told apart from a changed one without a new upload.
class CanvasMeshBuilder {
public:
    struct Batch {
        CanvasBatchKind Kind = CanvasBatchKind::Image;
        std::shared_ptr<TextureBase> Texture;
        std::uint32_t IndexStart = 0;
        std::uint32_t IndexCount = 0;
        bool operator==(const Batch&) const = default;
    };

    /// Corners counter-clockwise from the bottom left.
    struct Quad {
        std::array<glm::vec2, 4> Corners{};
        glm::vec2 UvMin{0};
        glm::vec2 UvMax{1};
        /// Linear, with alpha.
        glm::vec4 Color{1};
        /// Per-vertex extra for the text shader (the glyph's dilation).
        glm::vec2 Extra{0};
    };

    void Clear();
    /// Quads outside the rectangle are dropped and those across its edge cut to it; none set clips nothing.
    void SetClip(const UiRect* clip);
    const UiRect* Clip() const { return _hasClip ? &_clip : nullptr; }

    /// Quads added from now on are scaled by `scale` and then moved by `offset`: how an element's layout lands on the
    /// canvas when an element above it is scaled. The identity until set; `Clear` restores it.
    void SetPlacement(glm::vec2 scale, glm::vec2 offset);

    void Add(CanvasBatchKind kind, const std::shared_ptr<TextureBase>& texture, const Quad& quad);
    /// An axis-aligned quad over a rectangle.
    void AddRect(CanvasBatchKind kind, const std::shared_ptr<TextureBase>& texture, const UiRect& rect, glm::vec2 uvMin,
                 glm::vec2 uvMax, glm::vec4 linearColor);

    /// The glyphs of a laid-out text, centred on `center`: those of the text's own colour take `srgbColor`, those a
    /// tag coloured keep theirs, and every alpha is multiplied by `srgbColor`'s.
    void AddText(const TextGeometry& geometry, glm::vec2 center, glm::vec4 srgbColor);

    bool operator==(const CanvasMeshBuilder& other) const;

    std::vector<glm::vec2> Positions;
    std::vector<glm::vec2> Uv0;
    std::vector<glm::vec2> Uv1;
    std::vector<glm::vec4> Colors;
    std::vector<std::uint32_t> Indices;
    std::vector<Batch> Batches;

private:
    UiRect _clip;
    bool _hasClip = false;
    glm::vec2 _scale{1};
    glm::vec2 _offset{0};
};

} // namespace engine::ui
