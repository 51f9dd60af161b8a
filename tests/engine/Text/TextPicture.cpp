/*
 * Shades text on the CPU and stores the result as a grey PNG. Draw visits the pixels around each
 * glyph quad, maps them back into the quad and from there into the atlas, and turns the sampled
 * distance into coverage. Coverage stays in floats until the quads are done and only then becomes
 * the bytes that SoftShare and WritePng read. The PNG is put together by hand, without a
 * compression library.
 */
#include "TextPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <glm/common.hpp>

using namespace engine;

namespace {

// Blends the four texels around a point. Texel centres lie at half numbers, hence the shift by
// 0.5: pixel (3.5, 2.5) gives x0 = 3, y0 = 2 and no fractions, so texel (3, 2) comes back unmixed.
float Sample(const GlyphAtlas& atlas, glm::vec2 pixel)
{
    const glm::vec2 at = pixel - 0.5F;
    const int x0 = static_cast<int>(std::floor(at.x));
    const int y0 = static_cast<int>(std::floor(at.y));
    const float fx = at.x - static_cast<float>(x0);
    const float fy = at.y - static_cast<float>(y0);
    const auto value = [&](int x, int y) { return static_cast<float>(atlas.At(x, y)) / 255.0F; };
    const float bottom = value(x0, y0) * (1 - fx) + value(x0 + 1, y0) * fx;
    const float top = value(x0, y0 + 1) * (1 - fx) + value(x0 + 1, y0 + 1) * fx;
    return bottom * (1 - fy) + top * fy;
}

// The CRC-32 of PNG, one bit at a time. 0U - (crc & 1U) is all ones when the low bit is set and
// zero otherwise, which mixes in the polynomial without a branch. The final inversion is left to
// the caller.
std::uint32_t Crc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xFFFFFFFFU)
{
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so it starts here.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian(png, Crc(png.data() + start, png.size() - start) ^ 0xFFFFFFFFU);
}

} // namespace

TextPicture TextPicture::Draw(const TextGeometry& geometry, const GlyphAtlas& atlas, int width, int height,
                              float pixelsPerUnit)
{
    TextPicture picture;
    picture.Width = width;
    picture.Height = height;
    std::vector<float> coverage(static_cast<std::size_t>(width * height), 0);
    const glm::vec2 atlasSize(static_cast<float>(atlas.Width()), static_cast<float>(atlas.Height()));
    const glm::vec2 centre = (geometry.Min + geometry.Max) / 2.0F;
    // Each quad is a copy, so centring its corners leaves the caller's geometry alone.
    for (GlyphQuad quad : geometry.Quads) {
        for (glm::vec2& corner : quad.Corners)
            corner -= centre;
        // The quad is a parallelogram: p = corner 0 + a (corner 1 - corner 0) + b (corner 3 - corner 0).
        const glm::vec2 origin = quad.Corners[0];
        const glm::vec2 across = quad.Corners[1] - quad.Corners[0];
        const glm::vec2 up = quad.Corners[3] - quad.Corners[0];
        const float determinant = across.x * up.y - across.y * up.x;
        // A quad without area would divide by zero below.
        if (std::abs(determinant) < 1e-12F)
            continue;
        const glm::vec2 fieldPixels = (quad.UvMax - quad.UvMin) * atlasSize;
        // Field pixels to one picture pixel, for the width of the anti-aliased edge.
        const float fieldPerPixel = fieldPixels.y / (up.y * pixelsPerUnit);
        // The field changes by 128 of its 255 steps over SpreadPixels atlas pixels, so this is its
        // change across one picture pixel. The lower limit keeps the later division finite.
        const float edgeWidth = std::max(fieldPerPixel * 128.0F / GlyphAtlas::SpreadPixels / 255.0F, 1e-4F);
        float minX = quad.Corners[0].x;
        float maxX = minX;
        // A slanted quad's top is shifted sideways against its bottom, so the four corners all
        // count.
        for (const glm::vec2& corner : quad.Corners) {
            minX = std::min(minX, corner.x);
            maxX = std::max(maxX, corner.x);
        }
        const int left = std::max(0, static_cast<int>(std::floor(minX * pixelsPerUnit + width / 2.0F)));
        const int right = std::min(width - 1, static_cast<int>(std::ceil(maxX * pixelsPerUnit + width / 2.0F)));
        const int top = std::max(0, static_cast<int>(std::floor(height / 2.0F - quad.Corners[2].y * pixelsPerUnit)));
        const int bottom =
            std::min(height - 1, static_cast<int>(std::ceil(height / 2.0F - quad.Corners[0].y * pixelsPerUnit)));
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                // The pixel's centre in layout units, with y up: at width 200 and 10 pixels to a
                // unit, x = 67 gives (67.5 - 100) / 10 = -3.25.
                const glm::vec2 point((static_cast<float>(x) + 0.5F - width / 2.0F) / pixelsPerUnit,
                                      (height / 2.0F - static_cast<float>(y) - 0.5F) / pixelsPerUnit);
                const glm::vec2 local = point - origin;
                // Cramer's rule for the equation above. Pixels of the bounding box that lie beside
                // a slanted quad get an a or b outside 0 to 1.
                const float a = (local.x * up.y - local.y * up.x) / determinant;
                const float b = (across.x * local.y - across.y * local.x) / determinant;
                if (a < 0 || a > 1 || b < 0 || b > 1)
                    continue;
                const glm::vec2 uv = glm::mix(quad.UvMin, quad.UvMax, glm::vec2(a, b));
                const float field = Sample(atlas, uv * atlasSize);
                // A positive Dilate lowers the threshold and thickens the glyph: a fifth of
                // SpreadEm gives 0.5 - 0.1 = 0.4.
                const float threshold = 0.5F - quad.Dilate / GlyphAtlas::SpreadEm * 0.5F;
                const float value = std::clamp((field - threshold) / edgeWidth + 0.5F, 0.0F, 1.0F);
                float& out = coverage[static_cast<std::size_t>(y * width + x)];
                // Quads may overlap; the stronger coverage wins, so an empty margin cannot wipe
                // out a neighbour's ink.
                out = std::max(out, value * quad.Color.a);
            }
    }
    picture.Coverage.resize(coverage.size());
    std::transform(coverage.begin(), coverage.end(), picture.Coverage.begin(),
                   [](float value) { return static_cast<std::uint8_t>(std::lround(value * 255)); });
    return picture;
}

// Pixels below 32 count as empty and drop out of both sums: 10, 100, 223 and 255 give two soft of
// three inked. A blank picture returns 1, so it cannot pass for a crisp one.
double TextPicture::SoftShare() const
{
    constexpr std::uint8_t low = 32;
    constexpr std::uint8_t high = 223;
    const auto inked = std::count_if(Coverage.begin(), Coverage.end(), [](std::uint8_t v) { return v >= low; });
    const auto soft =
        std::count_if(Coverage.begin(), Coverage.end(), [](std::uint8_t v) { return v >= low && v <= high; });
    return inked == 0 ? 1.0 : static_cast<double>(soft) / static_cast<double>(inked);
}

bool TextPicture::WritePng(const std::filesystem::path& path) const
{
    // Grey pixels behind a filter byte a row, in stored (uncompressed) deflate blocks.
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < Height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), Coverage.begin() + y * Width, Coverage.begin() + (y + 1) * Width);
    }
    std::vector<std::uint8_t> zlib{0x78, 0x01};
    constexpr std::size_t maxBlock = 65535;
    // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465, with
    // the final flag on the second.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += maxBlock) {
        const std::size_t size = std::min(maxBlock, raw.size() - at);
        zlib.push_back(at + size >= raw.size() ? 1 : 0);
        // Length, then its complement, low byte first, unlike PNG's own numbers: 4465 is 0x1171
        // and gives 71 11 8E EE.
        zlib.push_back(static_cast<std::uint8_t>(size));
        zlib.push_back(static_cast<std::uint8_t>(size >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~size));
        zlib.push_back(static_cast<std::uint8_t>(~size >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        if (raw.empty())
            break;
    }
    // Adler-32, which zlib takes over the uncompressed bytes.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521U;
        b = (b + a) % 65521U;
    }
    PutBigEndian(zlib, (b << 16) | a);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(Width));
    PutBigEndian(header, static_cast<std::uint32_t>(Height));
    // Eight bits a sample, greyscale, then the standard compression and filter methods and no
    // interlacing.
    header.insert(header.end(), {8, 0, 0, 0, 0});
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", zlib);
    Chunk(png, "IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file);
}
