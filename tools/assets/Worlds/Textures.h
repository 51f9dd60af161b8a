#pragma once

#include "Glb/GlbWriter.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quamel::assets {

/// An RGB picture being painted: (0, 0) is the bottom-left pixel, as the PNG encoder takes its rows. Colours are
/// sRGB in 0..1.
class Pixmap {
public:
    Pixmap(int width, int height);

    int Width() const { return _width; }
    int Height() const { return _height; }
    glm::vec3 Get(int x, int y) const;
    void Set(int x, int y, glm::vec3 srgb);
    /// Paints every pixel from its texture coordinate (0..1 across, 0..1 up).
    void Fill(const std::function<glm::vec3(glm::vec2 uv)>& paint);
    glb::Texture Encode(std::string name) const;

private:
    int _width;
    int _height;
    std::vector<std::uint8_t> _rgba;
};

/// Noise that repeats across the unit square with `period` cells, so that tiled pictures show no seam.
float TileNoise(glm::vec2 p, int period, std::uint32_t seed);
/// Several octaves of it, 0..1.
float TileFbm(glm::vec2 p, int period, std::uint32_t seed, int octaves = 4);
/// A repeatable 0..1 value of an integer cell.
float Hash(int x, int y, std::uint32_t seed);

/// The procedural pictures the rooms are dressed in. Each repeats seamlessly unless it is a view or a painting.
namespace textures {

/// Oak floorboards, boards running along u; `tint` multiplies the wood colour.
glb::Texture Floorboards(glm::vec3 tint, std::uint32_t seed);
/// Long grain for furniture.
glb::Texture WoodGrain(glm::vec3 light, glm::vec3 dark, std::uint32_t seed);
/// A soft woven cloth, neutral, to be tinted by the material.
glb::Texture Weave(std::uint32_t seed);
/// Lightly mottled plaster, neutral.
glb::Texture Plaster(std::uint32_t seed);
/// Running-bond brick with mortar.
glb::Texture Brick(glm::vec3 brick, glm::vec3 mortar);
/// Terrazzo: a pale ground with chips of colour.
glb::Texture Terrazzo(std::uint32_t seed);
/// Square glazed tiles with grout.
glb::Texture Tiles(glm::vec3 tile, glm::vec3 grout, int perSide);
/// A woven rug with a border and a lozenge field, stretched once over the rug.
glb::Texture Rug(glm::vec3 field, glm::vec3 border, glm::vec3 accent);
/// Short-pile carpet with a small repeating figure.
glb::Texture Carpet(glm::vec3 base, glm::vec3 figure);
/// Night sky for a cinema ceiling: dark blue with scattered stars.
glb::Texture Starfield(std::uint32_t seed);
/// What a window looks out on: sky, hills, trees and a meadow in afternoon light.
glb::Texture CountryView(std::uint32_t seed);
/// A garden with a hedge, flowers and a path in bright sun.
glb::Texture GardenView(std::uint32_t seed);
/// An abstract painting of soft colour fields.
glb::Texture Painting(glm::vec3 a, glm::vec3 b, glm::vec3 c, std::uint32_t seed);
/// Leaves, dense and dappled.
glb::Texture Foliage(std::uint32_t seed);

} // namespace textures

} // namespace quamel::assets
