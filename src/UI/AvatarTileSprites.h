#pragma once

#include <glm/vec2.hpp>

#include <memory>
#include <span>

namespace engine {
class Texture;
} // namespace engine

namespace quamel {

/// The avatar tiles' three icons, drawn in code rather than shipped as pictures: a soft-edged circle, a five-pointed
/// star and a trash can, each 64 x 64 in white on transparent, to be tinted by the image that shows it. Each is
/// made once per running engine and shared by every tile; a new engine makes its own, so that no texture outlives
/// the GPU it was uploaded to. Main thread only.
class AvatarTileSprites {
public:
    AvatarTileSprites() = delete;

    static constexpr int Side = 64;

    static std::shared_ptr<engine::Texture> Circle();
    static std::shared_ptr<engine::Texture> Star();
    static std::shared_ptr<engine::Texture> Trash();

    /// A `side` x `side` texture, transparent but for the polygon in opaque white. Each row is sampled at its index
    /// (not its centre) and filled between pairs of edge crossings, the ends rounded half to even; the last odd
    /// crossing of a row is ignored.
    static std::shared_ptr<engine::Texture> FillPolygon(int side, std::span<const glm::vec2> vertices);
};

} // namespace quamel
