/*
 * Paints the room's surface textures from formulas and encodes them as PNG. A texture function
 * creates a Pixmap and gives Fill a lambda, which is called with the uv of a pixel's centre; Set
 * turns the returned colour into bytes, and Encode packs the finished pixels under a fixed name.
 * The patterns come from Hash, from TileNoise, which blends hashed grid corners, and from TileFbm,
 * which sums octaves of that noise. None of these keeps state, so the same arguments paint the
 * same picture again.
 */
#include "Worlds/Textures.h"

#include "Render/Image.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace quamel::assets {

// Starts opaque white. Set writes red, green and blue but not the fourth byte, so alpha stays 255.
// Both sizes must be above zero, since Get divides by them.
Pixmap::Pixmap(int width, int height)
    : _width(width)
    , _height(height)
    , _rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255)
{
}

glm::vec3 Pixmap::Get(int x, int y) const
{
    // Wraps round the edges, as a repeating texture does. The extra addition is for negative
    // values, whose remainder is negative in C++: -1 at width 256 becomes -1 + 256 = 255.
    x = (x % _width + _width) % _width;
    y = (y % _height + _height) % _height;
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)) * 4;
    return glm::vec3(_rgba[at], _rgba[at + 1], _rgba[at + 2]) / 255.0F;
}

void Pixmap::Set(int x, int y, glm::vec3 srgb)
{
    // Unlike Get, writing does not wrap: pixels outside are ignored.
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        return;
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)) * 4;
    // Painters may overshoot 0 to 1, so the colour is clamped here. Adding 0.5 makes the cast
    // round to nearest: 0.5 becomes 128, and 1 becomes 255.5, which still fits as 255.
    const glm::vec3 clamped = glm::clamp(srgb, 0.0F, 1.0F) * 255.0F + 0.5F;
    _rgba[at] = static_cast<std::uint8_t>(clamped.r);
    _rgba[at + 1] = static_cast<std::uint8_t>(clamped.g);
    _rgba[at + 2] = static_cast<std::uint8_t>(clamped.b);
}

void Pixmap::Fill(const std::function<glm::vec3(glm::vec2 uv)>& paint)
{
    for (int y = 0; y < _height; ++y)
        for (int x = 0; x < _width; ++x)
            Set(x, y,
                paint({(static_cast<float>(x) + 0.5F) / static_cast<float>(_width),
                       (static_cast<float>(y) + 0.5F) / static_cast<float>(_height)}));
}

glb::Texture Pixmap::Encode(std::string name) const
{
    return {std::move(name), engine::Image::EncodePng(_width, _height, _rgba, false)};
}

// Gives a repeatable value from 0 to 1, both ends included, so a caller that scales it to an index
// has to deal with exactly 1. Negative coordinates are fine, as the unsigned arithmetic just
// wraps.
float Hash(int x, int y, std::uint32_t seed)
{
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393U + static_cast<std::uint32_t>(y) * 668265263U + seed * 2246822519U;
    h = (h ^ (h >> 13)) * 1274126177U;
    h ^= h >> 16;
    // Keeps 24 bits because a float holds that many exactly.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Smooth noise that repeats after 1 in both directions. It blends the hashed values of the four
// corners around p, on a grid of period cells per unit; period must be at least 1.
float TileNoise(glm::vec2 p, int period, std::uint32_t seed)
{
    const glm::vec2 cell = p * static_cast<float>(period);
    const glm::ivec2 i(glm::floor(cell));
    const glm::vec2 f = cell - glm::floor(cell);
    // Eases the blend so that its slope is zero at the grid lines, which would otherwise show as
    // creases.
    const glm::vec2 s = f * f * (3.0F - 2.0F * f);
    auto at = [&](int dx, int dy) {
        // Wrapping the corner index makes the edges match. With period 4 and p.x = 0.9 the cell is
        // 3, and its right corner, 4, becomes 0, the left corner of the first cell.
        return Hash(((i.x + dx) % period + period) % period, ((i.y + dy) % period + period) % period, seed);
    };
    return glm::mix(glm::mix(at(0, 0), at(1, 0), s.x), glm::mix(at(0, 1), at(1, 1), s.x), s.y);
}

float TileFbm(glm::vec2 p, int period, std::uint32_t seed, int octaves)
{
    float sum = 0;
    float weight = 0.5F;
    float total = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += weight * TileNoise(p, period << octave, seed + static_cast<std::uint32_t>(octave) * 101U);
        total += weight;
        weight *= 0.5F;
    }
    return sum / total;
}

namespace textures {

namespace {

constexpr int Size = 256;

glm::vec3 Rgb(int r, int g, int b)
{
    return glm::vec3(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)) / 255.0F;
}

// Some callers pass the edges in reverse to get a falling ramp: Smooth(1, 0.97, x) is 0 at 1 and
// has risen to 1 by 0.97.
float Smooth(float edge0, float edge1, float x)
{
    return glm::smoothstep(edge0, edge1, x);
}

/// Fine grain lines bent by noise: the figure of sawn wood.
float Grain(glm::vec2 uv, int period, std::uint32_t seed)
{
    const float warp = TileFbm(uv, period, seed, 3);
    // Forty lines per unit of v, pushed sideways by up to six line widths of noise. A whole number
    // of lines lets the pattern meet itself at the top and bottom edge.
    const float lines = std::sin((uv.y * 40.0F + warp * 6.0F) * glm::two_pi<float>());
    // Cubing flattens the wave around its middle and leaves narrow streaks at the extremes: a sine
    // of 0.5 gives 0.56 instead of 0.75.
    return 0.5F + 0.5F * lines * lines * lines;
}

} // namespace

glb::Texture Floorboards(glm::vec3 tint, std::uint32_t seed)
{
    // Four boards across, each with its own shade and a staggered end joint.
    constexpr int Boards = 4;
    Pixmap pixmap(512, 512);
    pixmap.Fill([&](glm::vec2 uv) {
        // Never reaches 4, since uv.y stays below 1.
        const int board = static_cast<int>(uv.y * Boards);
        const float across = uv.y * Boards - static_cast<float>(board);
        const float offset = Hash(board, 0, seed);
        // Each board is slid along by its own offset and wraps at its end, so its joint falls at
        // uv.x = 1 - offset. With an offset of 0.3 that is 0.7.
        const float along = std::fmod(uv.x + offset, 1.0F);
        const float shade = 0.82F + 0.3F * Hash(board, 1, seed);
        const float grain = Grain({along, uv.y * 0.25F + offset}, 4, seed + static_cast<std::uint32_t>(board));
        const float knot = Smooth(0.78F, 0.9F, TileFbm({along, uv.y}, 8, seed + 7, 2));
        glm::vec3 colour = glm::mix(Rgb(196, 146, 96), Rgb(150, 100, 58), grain * 0.55F + knot * 0.3F) * shade * tint;
        // Darkens both long edges of a board over 3 percent of its width; the second ramp has its
        // edges reversed.
        const float seam = glm::min(Smooth(0.0F, 0.03F, across), Smooth(1.0F, 0.97F, across));
        // Measures the distance to the nearer end of the board, so the joint is dark on both sides
        // of the wrap.
        const float joint = Smooth(0.0F, 0.004F, glm::min(along, 1.0F - along));
        return colour * (0.55F + 0.45F * glm::min(seam, joint));
    });
    return pixmap.Encode("floorboards");
}

glb::Texture WoodGrain(glm::vec3 light, glm::vec3 dark, std::uint32_t seed)
{
    Pixmap pixmap(Size, Size);
    pixmap.Fill([&](glm::vec2 uv) {
        const float grain = Grain({uv.x, uv.y}, 4, seed);
        const float figure = TileFbm(uv * glm::vec2(1, 4), 4, seed + 3, 3);
        // The two weights add up to 0.85, so the colour never gets all the way to dark.
        return glm::mix(light, dark, grain * 0.5F + figure * 0.35F);
    });
    return pixmap.Encode("wood-grain");
}

glb::Texture Weave(std::uint32_t seed)
{
    constexpr float Threads = 64;
    Pixmap pixmap(Size, Size);
    pixmap.Fill([&](glm::vec2 uv) {
        const glm::vec2 t = uv * Threads;
        const glm::vec2 f = glm::fract(t);
        // Squares alternate between the two thread directions like a chessboard. The thread count
        // is even, so the alternation carries on across the texture's edge. At 256 pixels a thread
        // is 4 wide.
        const bool over = (static_cast<int>(t.x) + static_cast<int>(t.y)) % 2 == 0;
        // Half a sine wave, dark at the thread's edges and bright along its middle, makes it look
        // round.
        const float thread = over ? std::sin(f.x * glm::pi<float>()) : std::sin(f.y * glm::pi<float>());
        const float slub = TileFbm(uv, 8, seed, 3);
        return glm::vec3(0.78F + 0.16F * thread + 0.12F * (slub - 0.5F));
    });
    return pixmap.Encode("weave");
}

glb::Texture Plaster(std::uint32_t seed)
{
    Pixmap pixmap(Size, Size);
    pixmap.Fill([&](glm::vec2 uv) {
        const float cloud = TileFbm(uv, 4, seed, 5);
        const float trowel = TileNoise(uv * glm::vec2(1, 3), 6, seed + 11);
        // Stays close to white: 0.9, give or take 0.04 for the cloud and 0.02 for the trowel
        // marks.
        return glm::vec3(0.9F + 0.08F * (cloud - 0.5F) + 0.04F * (trowel - 0.5F));
    });
    return pixmap.Encode("plaster");
}

glb::Texture Brick(glm::vec3 brick, glm::vec3 mortar)
{
    // Eight courses of four bricks; odd courses are offset by half a brick.
    constexpr int Courses = 8;
    constexpr int PerCourse = 4;
    Pixmap pixmap(Size, Size);
    pixmap.Fill([&](glm::vec2 uv) {
        const int course = static_cast<int>(uv.y * Courses);
        const float y = uv.y * Courses - static_cast<float>(course);
        // An odd course runs from 0.5 to 4.5, so its last brick is cut by the right edge and goes
        // on at the left.
        const float shifted = uv.x * PerCourse + (course % 2 == 0 ? 0.0F : 0.5F);
        const int index = static_cast<int>(std::floor(shifted));
        const float x = shifted - std::floor(shifted);
        // The modulo gives both halves of that cut brick one shade: at uv.x = 0.95 the index is 4
        // and becomes 0, the same as at 0.05.
        const float shade = 0.8F + 0.35F * Hash(index % PerCourse, course, 5);
        const float grit = TileFbm(uv, 16, 9, 3);
        // The limits differ because a brick is wider than it is high: 0.12 of 32 pixels and 0.05
        // of 64 are both between 3 and 4 pixels.
        const bool inJoint = y < 0.12F || x < 0.05F;
        if (inJoint)
            return mortar * (0.9F + 0.2F * grit);
        return brick * shade * (0.85F + 0.3F * grit);
    });
    return pixmap.Encode("brick");
}

glb::Texture Terrazzo(std::uint32_t seed)
{
    const glm::vec3 chips[] = {Rgb(210, 120, 90), Rgb(120, 150, 130), Rgb(230, 190, 120), Rgb(90, 90, 95)};
    Pixmap pixmap(Size, Size);
    pixmap.Fill([&](glm::vec2 uv) {
        glm::vec3 colour = Rgb(236, 230, 220) * (0.96F + 0.06F * TileFbm(uv, 4, seed, 3));
        // Chips: the nearest of a jittered grid of points, drawn when close enough.
        constexpr int Cells = 24;
        const glm::vec2 cell = uv * static_cast<float>(Cells);
        const glm::ivec2 base(glm::floor(cell));
        // Looking at the eight neighbours is enough: a centre stays within its own cell and a
        // radius is at most 0.34 of one, so a chip cannot reach further.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // The wrapped index goes to the hash alone; the position below uses the unwrapped
                // cell. For cell 24 the chip is that of cell 0 but lies just past the right edge,
                // so a chip cut by the edge goes on at the other side.
                const int cx = ((base.x + dx) % Cells + Cells) % Cells;
                const int cy = ((base.y + dy) % Cells + Cells) % Cells;
                const glm::vec2 centre =
                    glm::vec2(base + glm::ivec2(dx, dy)) + glm::vec2(Hash(cx, cy, seed), Hash(cx, cy, seed + 1));
                const float radius = 0.12F + 0.22F * Hash(cx, cy, seed + 2);
                // Fewer than half of the cells hold a chip. Where chips overlap, the one tested
                // last shows.
                if (Hash(cx, cy, seed + 3) < 0.45F && glm::length(cell - centre) < radius)
                    colour = chips[static_cast<int>(Hash(cx, cy, seed + 4) * 3.99F)];
            }
        return colour;
    });
    return pixmap.Encode("terrazzo");
}

glb::Texture Tiles(glm::vec3 tile, glm::vec3 grout, int perSide)
{
    Pixmap pixmap(Size, Size);
    pixmap.Fill([&](glm::vec2 uv) {
        const glm::vec2 t = uv * static_cast<float>(perSide);
        const glm::vec2 f = glm::fract(t);
        // Distance to the nearest side, so a joint is made of 0.03 from either tile. At 8 per side
        // a tile is 32 pixels and the outermost centre lies at 0.5 / 32 = 0.016, inside the joint;
        // at 16 per side it lies at 0.031, outside it.
        const float edge = glm::min(glm::min(f.x, 1 - f.x), glm::min(f.y, 1 - f.y));
        if (edge < 0.03F)
            return grout;
        const float glaze = 0.92F + 0.12F * Hash(static_cast<int>(t.x), static_cast<int>(t.y), 21);
        return tile * glaze * (0.94F + 0.06F * Smooth(0.03F, 0.12F, edge));
    });
    return pixmap.Encode("tiles");
}

glb::Texture Rug(glm::vec3 field, glm::vec3 border, glm::vec3 accent)
{
    Pixmap pixmap(Size, Size);
    pixmap.Fill([&](glm::vec2 uv) {
        const glm::vec2 c = glm::abs(uv - 0.5F) * 2.0F;
        // The larger of the two distances from the middle gives square bands, 0 at the centre and
        // 1 at the edge. They are tested from the outside in, so the order of the returns matters.
        const float frame = glm::max(c.x, c.y);
        const float pile = 0.92F + 0.1F * TileFbm(uv, 32, 4, 2);
        if (frame > 0.9F)
            return border * pile;
        if (frame > 0.84F)
            return accent * pile;
        if (frame > 0.78F)
            return border * pile;
        // A lattice of lozenges across the field, and a medallion in the middle.
        const glm::vec2 l = glm::fract(uv * 4.0F) - 0.5F;
        const float lozenge = std::abs(l.x) + std::abs(l.y);
        // The sum of the distances gives a diamond instead. It is tested before the lattice, so
        // the medallion covers the lattice lines.
        if (c.x + c.y < 0.35F)
            return (c.x + c.y < 0.2F ? border : accent) * pile;
        if (lozenge > 0.42F && lozenge < 0.5F)
            return accent * pile;
        return field * pile;
    });
    return pixmap.Encode("rug");
}

glb::Texture Carpet(glm::vec3 base, glm::vec3 figure)
{
    Pixmap pixmap(Size, Size);
    pixmap.Fill([&](glm::vec2 uv) {
        const glm::vec2 l = glm::fract(uv * 8.0F) - 0.5F;
        const float dot = glm::length(l);
        const float pile = 0.9F + 0.15F * TileFbm(uv, 64, 8, 2);
        // The edges are reversed, so the figure colour is full within 0.12 of a cell's middle and
        // gone at 0.16.
        return glm::mix(base, figure, Smooth(0.16F, 0.12F, dot)) * pile;
    });
    return pixmap.Encode("carpet");
}

glb::Texture Starfield(std::uint32_t seed)
{
    Pixmap pixmap(Size, Size);
    pixmap.Fill([&](glm::vec2 uv) {
        glm::vec3 colour = glm::mix(Rgb(8, 10, 26), Rgb(22, 20, 48), TileFbm(uv, 4, seed, 3));
        constexpr int Cells = 20;
        const glm::vec2 cell = uv * static_cast<float>(Cells);
        const glm::ivec2 i(glm::floor(cell));
        // The centre stays 0.1 or more from the cell's sides and the glow ends at 0.09, so a star
        // fits in its own cell and, unlike in Terrazzo, no neighbours need checking.
        const glm::vec2 centre = glm::vec2(i) + glm::vec2(Hash(i.x, i.y, seed), Hash(i.x, i.y, seed + 1)) * 0.8F + 0.1F;
        const float bright = Hash(i.x, i.y, seed + 2);
        // About a third of the cells stay empty. The glow can push a channel above 1, which Set
        // clamps.
        if (bright > 0.35F)
            colour += glm::vec3(1.0F, 0.95F, 0.85F) * bright * Smooth(0.09F, 0.0F, glm::length(cell - centre));
        return colour;
    });
    return pixmap.Encode("starfield");
}

glb::Texture CountryView(std::uint32_t seed)
{
    Pixmap pixmap(512, 384);
    // Painted from back to front, with later layers covering earlier ones: sky, clouds, far hills,
    // near hills, trees and the field in front. Here uv.y is height, 0 at the ground.
    pixmap.Fill([&](glm::vec2 uv) {
        const glm::vec3 skyTop = Rgb(112, 160, 214);
        const glm::vec3 skyLow = Rgb(236, 214, 182);
        glm::vec3 colour = glm::mix(skyLow, skyTop, Smooth(0.45F, 1.0F, uv.y));
        const float cloud = Smooth(0.55F, 0.8F, TileFbm(uv * glm::vec2(1, 2.5F), 3, seed, 5));
        colour = glm::mix(colour, Rgb(252, 246, 238), cloud * Smooth(0.5F, 0.7F, uv.y));
        // The noise is read along a single row, so the ridge depends on uv.x alone and a column
        // has one skyline height.
        const float farHills = 0.5F + 0.06F * std::sin(uv.x * 7.0F + 1.0F) + 0.03F * TileFbm({uv.x, 0}, 6, seed + 1, 3);
        if (uv.y < farHills)
            colour = glm::mix(Rgb(128, 150, 168), Rgb(150, 170, 180), uv.y);
        const float nearHills =
            0.38F + 0.08F * std::sin(uv.x * 4.0F + 2.5F) + 0.05F * TileFbm({uv.x, 0}, 8, seed + 2, 3);
        if (uv.y < nearHills)
            colour = glm::mix(Rgb(96, 130, 66), Rgb(146, 170, 84), TileFbm(uv * 3.0F, 8, seed + 3, 3));
        // A row of round trees along the near ridge.
        for (int tree = 0; tree < 9; ++tree) {
            // A tree stays within the middle 0.4 of its ninth of the width, which makes the row
            // uneven without letting trees change places.
            const float x = (static_cast<float>(tree) + 0.3F + 0.4F * Hash(tree, 0, seed)) / 9.0F;
            // The same curve as the near ridge but without its noise, which adds 0 to 0.05, so a
            // tree stands at the ridge or slightly below it.
            const float ground = 0.38F + 0.08F * std::sin(x * 4.0F + 2.5F);
            const float size = 0.035F + 0.03F * Hash(tree, 1, seed);
            const glm::vec2 d = (uv - glm::vec2(x, ground + size)) * glm::vec2(384.0F / 512.0F, 1.0F);
            if (glm::length(d) < size)
                colour = glm::mix(Rgb(52, 88, 44), Rgb(92, 130, 60), Smooth(-size, size, d.x + d.y));
        }
        if (uv.y < 0.2F)
            colour = glm::mix(Rgb(170, 180, 90), Rgb(120, 150, 70), TileFbm(uv * 6.0F, 8, seed + 4, 2)) * (0.8F + uv.y);
        return colour;
    });
    return pixmap.Encode("country-view");
}

glb::Texture GardenView(std::uint32_t seed)
{
    Pixmap pixmap(512, 384);
    pixmap.Fill([&](glm::vec2 uv) {
        glm::vec3 colour = glm::mix(Rgb(200, 226, 246), Rgb(96, 160, 230), Smooth(0.5F, 1.0F, uv.y));
        const float canopy = TileFbm(uv * glm::vec2(2, 1), 4, seed, 5);
        // Leaves hang in from the top, with a ragged lower edge between 0.62 and 0.87; the sky
        // shows between them and the hedge.
        if (uv.y > 0.62F + 0.25F * canopy)
            colour = glm::mix(Rgb(62, 110, 52), Rgb(120, 166, 80), TileFbm(uv * 4.0F, 8, seed + 1, 3));
        const float hedge = 0.42F + 0.04F * TileFbm({uv.x * 3, 0}, 8, seed + 2, 3);
        if (uv.y < hedge)
            colour = glm::mix(Rgb(44, 84, 40), Rgb(90, 136, 64), TileFbm(uv * 8.0F, 16, seed + 3, 3));
        if (uv.y < 0.25F) {
            colour = glm::mix(Rgb(110, 160, 70), Rgb(150, 190, 90), TileFbm(uv * 6.0F, 8, seed + 4, 2));
            // Flowers grow where the noise peaks. The pink or yellow choice comes from a separate
            // grid of 60 by 60.
            const float flower = TileNoise(uv * 9.0F, 36, seed + 5);
            if (flower > 0.78F)
                colour = Hash(static_cast<int>(uv.x * 60), static_cast<int>(uv.y * 60), seed) > 0.5F
                             ? Rgb(240, 120, 140)
                             : Rgb(250, 220, 110);
            // The path narrows and bends with distance. At the bottom its middle is at 0.5 + 0.25
            // * 0.8 = 0.7 and its half width 0.165; at the lawn's far edge, 0.25, they are 0.5 and
            // 0.04. It comes after the flowers, so none grow on it.
            const float path = std::abs(uv.x - 0.5F - (0.25F - uv.y) * 0.8F);
            if (path < 0.04F + (0.25F - uv.y) * 0.5F)
                colour = Rgb(214, 196, 160) * (0.9F + 0.15F * TileNoise(uv * 20.0F, 80, seed + 6));
        }
        return colour;
    });
    return pixmap.Encode("garden-view");
}

glb::Texture Painting(glm::vec3 a, glm::vec3 b, glm::vec3 c, std::uint32_t seed)
{
    Pixmap pixmap(Size, Size);
    pixmap.Fill([&](glm::vec2 uv) {
        // One small offset, at most 0.02 either way, unsettles both the band edges and the sun's
        // outline.
        const float wobble = 0.04F * (TileFbm(uv, 4, seed, 3) - 0.5F);
        glm::vec3 colour = uv.y + wobble > 0.58F ? a : (uv.y + wobble > 0.3F ? b : c);
        const glm::vec2 sun = uv - glm::vec2(0.68F, 0.7F);
        if (glm::length(sun) < 0.11F + wobble)
            colour = glm::mix(c, glm::vec3(1.0F, 0.9F, 0.7F), 0.6F);
        // Noise eight times finer across than along gives upright brush strokes.
        const float brush = TileFbm(uv * glm::vec2(8, 1), 8, seed + 1, 3);
        return colour * (0.88F + 0.2F * brush);
    });
    return pixmap.Encode("painting");
}

glb::Texture Foliage(std::uint32_t seed)
{
    Pixmap pixmap(128, 128);
    pixmap.Fill([&](glm::vec2 uv) {
        const float leaf = TileFbm(uv, 8, seed, 4);
        return glm::mix(Rgb(46, 92, 42), Rgb(128, 176, 86), Smooth(0.35F, 0.75F, leaf));
    });
    return pixmap.Encode("foliage");
}

} // namespace textures

} // namespace quamel::assets
