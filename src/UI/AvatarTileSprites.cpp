/*
 * Draws the tile icons pixel by pixel and keeps them in a cache that belongs to the current engine
 * context. An accessor draws its icon on the first call and hands out the shared texture from then
 * on. The circle and the trash can are written straight onto a blank texture, while the star goes
 * through the general polygon fill, which asks Crossings for the edges met by each row. Row 0 is
 * the bottom of a picture, so larger y values lie higher.
 */
#include "UI/AvatarTileSprites.h"

#include "Core/Context.h"
#include "Render/Texture.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace quamel {
namespace {

/// Transparent white rather than transparent black, so that filtering at an edge fades the tint instead of
/// darkening it.
constexpr glm::u8vec4 Clear{255, 255, 255, 0};
constexpr glm::u8vec4 Opaque{255, 255, 255, 255};

// The middle of a 64 pixel side falls on the border between pixels 31 and 32, not on a pixel's
// centre.
constexpr glm::vec2 Centre{32, 32};
/// The circle is solid to this radius and fades out over the next unit.
constexpr float CircleSolidRadius = 31;
constexpr int StarPoints = 5;
constexpr float StarOuterRadius = 29.44F;
constexpr float StarInnerRadius = 12.8F;

/// A rectangle of the trash can, from its low corner included to its high corner excluded.
struct Box {
    // With the high corner excluded, the lid covers rows 47 to 51 and the rim rows 44 and 45,
    // which leaves row 46 as a clear gap between lid and can.
    int FromX, FromY, ToX, ToY;
};

constexpr std::array<Box, 9> TrashBoxes{{
    {6, 47, 57, 52},  // lid
    {23, 52, 40, 57}, // handle
    {11, 7, 52, 9},   // bottom
    {11, 44, 52, 46}, // rim
    {11, 7, 13, 46},  // left wall
    {50, 7, 52, 46},  // right wall
    {21, 12, 23, 41}, // slats
    {31, 12, 33, 41},
    {40, 12, 42, 41},
}};

// A null entry means that the icon has not been drawn yet in this context.
struct Sprites {
    std::shared_ptr<engine::Texture> Circle;
    std::shared_ptr<engine::Texture> Star;
    std::shared_ptr<engine::Texture> Trash;
};

Sprites& Cache()
{
    return engine::Context::Current().Slot<Sprites>();
}

// Clamping keeps filtering at one edge from picking up pixels of the opposite edge. The pixels are
// filled explicitly, four bytes each, so that untouched ones hold Clear.
std::shared_ptr<engine::Texture> BlankTexture(int side)
{
    auto texture = std::make_shared<engine::Texture>(side, side, true, false);
    texture->Wrap = engine::WrapMode::Clamp;
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
    for (int i = 0; i < side * side; ++i)
        pixels.insert(pixels.end(), {Clear.r, Clear.g, Clear.b, Clear.a});
    texture->SetPixels(side, side, std::move(pixels));
    return texture;
}

// The last step for each icon: the pixels must be complete before Apply is called.
std::shared_ptr<engine::Texture> Named(std::shared_ptr<engine::Texture> texture, const char* name)
{
    texture->Name = name;
    texture->Apply();
    return texture;
}

/// Halves go to the even neighbour, as the default rounding mode does.
int RoundHalfEven(float value)
{
    return static_cast<int>(std::nearbyint(value));
}

std::shared_ptr<engine::Texture> DrawCircle()
{
    auto texture = BlankTexture(AvatarTileSprites::Side);
    for (int y = 0; y < AvatarTileSprites::Side; ++y)
        for (int x = 0; x < AvatarTileSprites::Side; ++x) {
            // The distance is taken from the pixel's centre. Pixel (63, 32) lies about 31.5 from
            // the middle, so its coverage is about 0.496 and its alpha 126, while a corner pixel
            // at 44.5 is clamped to 0.
            const float distance = glm::distance(glm::vec2(x + 0.5F, y + 0.5F), Centre);
            const float coverage = std::clamp(CircleSolidRadius + 1 - distance, 0.0F, 1.0F);
            const auto alpha = static_cast<std::uint8_t>(RoundHalfEven(coverage * 255));
            texture->SetPixel(x, y, {255, 255, 255, alpha});
        }
    return Named(std::move(texture), "ProceduralCircle");
}

std::shared_ptr<engine::Texture> DrawStar()
{
    // Neighbouring vertices are 36 degrees apart and run counter-clockwise: vertex 0 is (32,
    // 61.44) and vertex 1, a notch at 126 degrees, is about (24.5, 42.4).
    std::array<glm::vec2, StarPoints * 2> vertices{};
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        // Vertex 0 points straight up; the points and the notches between them alternate.
        const float angle =
            static_cast<float>(k) * std::numbers::pi_v<float> / StarPoints + std::numbers::pi_v<float> / 2;
        const float radius = k % 2 == 0 ? StarOuterRadius : StarInnerRadius;
        vertices[k] = Centre + radius * glm::vec2(std::cos(angle), std::sin(angle));
    }
    return Named(AvatarTileSprites::FillPolygon(AvatarTileSprites::Side, vertices), "ProceduralStar");
}

// Boxes may overlap, as the walls do with the bottom and the rim, because each write sets the same
// opaque white. The limits clip a box to the texture.
std::shared_ptr<engine::Texture> DrawTrash()
{
    auto texture = BlankTexture(AvatarTileSprites::Side);
    for (const Box& box : TrashBoxes)
        for (int y = std::max(box.FromY, 0); y < std::min(box.ToY, AvatarTileSprites::Side); ++y)
            for (int x = std::max(box.FromX, 0); x < std::min(box.ToX, AvatarTileSprites::Side); ++x)
                texture->SetPixel(x, y, Opaque);
    return Named(std::move(texture), "ProceduralTrash");
}

/// Where the row crosses the polygon's edges: each edge with exactly one end above the row counts once.
std::vector<float> Crossings(std::span<const glm::vec2> vertices, float row)
{
    std::vector<float> crossings;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const glm::vec2 from = vertices[i];
        const glm::vec2 to = vertices[(i + 1) % vertices.size()];
        // A vertex exactly on the row counts as not above it, so an outline passing through it is
        // met once, not twice. Level edges are skipped here too, which keeps the division below
        // from having a zero divisor.
        if ((from.y > row) == (to.y > row))
            continue;
        const float x = from.x + (row - from.y) * (to.x - from.x) / (to.y - from.y);
        // A NaN among the values would break the ordering that std::sort relies on.
        if (std::isfinite(x))
            crossings.push_back(x);
    }
    std::sort(crossings.begin(), crossings.end());
    return crossings;
}

} // namespace

std::shared_ptr<engine::Texture> AvatarTileSprites::Circle()
{
    // Must be a reference: with a copy the slot would stay empty and each call would draw a new
    // texture.
    auto& cached = Cache().Circle;
    if (!cached)
        cached = DrawCircle();
    return cached;
}

std::shared_ptr<engine::Texture> AvatarTileSprites::Star()
{
    auto& cached = Cache().Star;
    if (!cached)
        cached = DrawStar();
    return cached;
}

std::shared_ptr<engine::Texture> AvatarTileSprites::Trash()
{
    auto& cached = Cache().Trash;
    if (!cached)
        cached = DrawTrash();
    return cached;
}

std::shared_ptr<engine::Texture> AvatarTileSprites::FillPolygon(int side, std::span<const glm::vec2> vertices)
{
    side = std::max(side, 1);
    auto texture = BlankTexture(side);
    // Crossings at 2.5 and 6.5 fill columns 2 to 6, both included. Clamping before the cast keeps
    // the column inside the texture.
    const auto column = [side](float x) { return RoundHalfEven(std::clamp(x, 0.0F, static_cast<float>(side - 1))); };
    for (int y = 0; y < side; ++y) {
        const std::vector<float> crossings = Crossings(vertices, static_cast<float>(y));
        // Written as pair + 1 because size() - 1 would wrap around for a row without crossings.
        for (std::size_t pair = 0; pair + 1 < crossings.size(); pair += 2) {
            for (int x = column(crossings[pair]); x <= column(crossings[pair + 1]); ++x)
                texture->SetPixel(x, y, Opaque);
        }
    }
    return texture;
}

} // namespace quamel
