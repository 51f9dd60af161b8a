/*
 * Reduces glyph coverage to inside and outside cells, measures squared distances on that fine grid
 * and averages them down to field pixels. MakeDistanceField fills two grids with opposite seeds,
 * runs Transform2D on both and joins them into one signed value. Transform2D treats the columns
 * and then the rows through Transform1D, which shares scratch buffers between calls. Empty
 * coverage or a non-positive oversampling gives an empty field.
 */
#include "Text/DistanceField.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// Large but finite: two parabolas at this height cross at a computed 0, where two infinities would
// subtract to NaN and break the comparisons.
constexpr float Far = 1e20F;
/// Coverage from this value on counts as inside the glyph.
constexpr std::uint8_t InsideFrom = 128;

/// The squared distance transform of one row or column (Felzenszwalb and Huttenlocher): `values` holds 0 at the
/// seeds and `Far` elsewhere and comes back with each cell's squared distance to its nearest seed.
void Transform1D(float* values, int count, int stride, std::vector<float>& f, std::vector<int>& v,
                 std::vector<float>& z)
{
    // The heights are copied out because the last loop overwrites `values` while it still needs
    // them.
    for (int i = 0; i < count; ++i)
        f[static_cast<std::size_t>(i)] = values[static_cast<std::ptrdiff_t>(i) * stride];
    int k = 0;
    v[0] = 0;
    // Minus infinity stops the popping loop at the first parabola, so `k` never drops below 0.
    z[0] = -std::numeric_limits<float>::infinity();
    z[1] = std::numeric_limits<float>::infinity();
    for (int q = 1; q < count; ++q) {
        const auto parabola = [&](int at) {
            const auto p = static_cast<float>(at);
            const auto fq = f[static_cast<std::size_t>(q)];
            const auto fp = f[static_cast<std::size_t>(at)];
            const auto qf = static_cast<float>(q);
            return ((fq + qf * qf) - (fp + p * p)) / (2 * qf - 2 * p);
        };
        // Where the parabola rooted at q crosses the last one kept. Seeds at 0 and 4 give (16 - 0)
        // / 8 = 2, so cells up to 2 go to the first and cells from 3 on to the second.
        float s = parabola(v[static_cast<std::size_t>(k)]);
        // A crossing at or before the start of the last parabola's range leaves that parabola
        // lowest nowhere, so it is dropped.
        while (s <= z[static_cast<std::size_t>(k)]) {
            --k;
            s = parabola(v[static_cast<std::size_t>(k)]);
        }
        ++k;
        v[static_cast<std::size_t>(k)] = q;
        z[static_cast<std::size_t>(k)] = s;
        z[static_cast<std::size_t>(k) + 1] = std::numeric_limits<float>::infinity();
    }
    k = 0;
    for (int q = 0; q < count; ++q) {
        while (z[static_cast<std::size_t>(k) + 1] < static_cast<float>(q))
            ++k;
        const int nearest = v[static_cast<std::size_t>(k)];
        const auto offset = static_cast<float>(q - nearest);
        values[static_cast<std::ptrdiff_t>(q) * stride] = offset * offset + f[static_cast<std::size_t>(nearest)];
    }
}

void Transform2D(std::vector<float>& grid, int width, int height)
{
    const auto longest = static_cast<std::size_t>(std::max(width, height));
    std::vector<float> f(longest);
    std::vector<int> v(longest);
    // One entry longer, since a kept parabola also writes the end of its range at `k + 1`.
    std::vector<float> z(longest + 1);
    for (int x = 0; x < width; ++x)
        Transform1D(grid.data() + x, height, width, f, v, z);
    // The rows take the squared column distances as their heights, which makes the result the full
    // dx² + dy².
    for (int y = 0; y < height; ++y)
        Transform1D(grid.data() + static_cast<std::ptrdiff_t>(y) * width, width, 1, f, v, z);
}

// Uses `floor` because integer division truncates towards zero: -3 with step 4 must give -4, not
// 0.
int FloorTo(int value, int step)
{
    return static_cast<int>(std::floor(static_cast<double>(value) / step)) * step;
}
int CeilTo(int value, int step)
{
    return static_cast<int>(std::ceil(static_cast<double>(value) / step)) * step;
}

} // namespace

GlyphField MakeDistanceField(const GlyphCoverage& coverage, int oversampling, int spread)
{
    GlyphField field;
    if (coverage.Width <= 0 || coverage.Height <= 0 || oversampling <= 0)
        return field;

    // The grid reaches the spread beyond the coverage and starts on a field pixel, so that field pixels fall on
    // whole blocks of the grid.
    const int reach = spread * oversampling;
    // With Left 5, Width 6, oversampling 4 and spread 2, the left edge rounds from -3 to -4 and
    // the right from 19 to 20: 24 grid columns, or 6 field pixels starting at -1.
    const int gridLeft = FloorTo(coverage.Left - reach, oversampling);
    const int gridTop = CeilTo(coverage.Top + reach, oversampling);
    const int gridRight = CeilTo(coverage.Left + coverage.Width + reach, oversampling);
    const int gridBottom = FloorTo(coverage.Top - coverage.Height - reach, oversampling);
    const int width = gridRight - gridLeft;
    const int height = gridTop - gridBottom;
    const int offsetX = coverage.Left - gridLeft;
    const int offsetY = gridTop - coverage.Top;

    const auto cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<float> toInside(cells, Far);
    std::vector<float> toOutside(cells, 0);
    for (int y = 0; y < coverage.Height; ++y)
        for (int x = 0; x < coverage.Width; ++x) {
            if (coverage.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(coverage.Width)
                                + static_cast<std::size_t>(x)]
                < InsideFrom)
                continue;
            const auto cell = static_cast<std::size_t>(y + offsetY) * static_cast<std::size_t>(width)
                              + static_cast<std::size_t>(x + offsetX);
            toInside[cell] = 0;
            toOutside[cell] = Far;
        }
    Transform2D(toInside, width, height);
    Transform2D(toOutside, width, height);

    // A cell's signed distance, in grid pixels: the outline runs half a cell from the centres of the cells it parts.
    const auto distance = [&](int x, int y) {
        const auto cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        // Only inside cells have a positive distance to the outside. Across a straight edge the
        // two neighbours get 1 - 0.5 = 0.5 and 0.5 - 1 = -0.5.
        return toOutside[cell] > 0 ? std::sqrt(toOutside[cell]) - 0.5F : 0.5F - std::sqrt(toInside[cell]);
    };

    field.Width = width / oversampling;
    field.Height = height / oversampling;
    field.Left = gridLeft / oversampling;
    field.Top = gridTop / oversampling;
    field.Pixels.resize(static_cast<std::size_t>(field.Width) * static_cast<std::size_t>(field.Height));
    const int half = oversampling / 2;
    const float toValue = 128.0F / static_cast<float>(spread * oversampling);
    for (int y = 0; y < field.Height; ++y)
        for (int x = 0; x < field.Width; ++x) {
            // The field pixel's centre lies between the four cells in the middle of its block.
            const int cx = x * oversampling + half;
            const int cy = y * oversampling + half;
            const float d =
                (distance(cx - 1, cy - 1) + distance(cx, cy - 1) + distance(cx - 1, cy) + distance(cx, cy)) / 4;
            // With spread 8 and oversampling 4 a grid pixel is worth 4 levels: d = 2 gives 136, d
            // = -32 gives 0, and d = 32 reaches 256, which a byte cannot hold without the clamp.
            const float value = std::clamp(128.0F + d * toValue, 0.0F, 255.0F);
            field.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(field.Width)
                         + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(std::lround(value));
        }
    return field;
}

} // namespace engine
