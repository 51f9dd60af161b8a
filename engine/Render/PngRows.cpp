#include "Render/PngRows.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {

namespace {

constexpr std::size_t SignatureLength = 8;
constexpr std::size_t ChunkOverhead = 12;
constexpr std::uint8_t ColorRgb = 2;
constexpr std::uint8_t ColorRgba = 6;
constexpr std::uint8_t PaethFilter = 4;

std::uint32_t BigEndian(const std::uint8_t* at)
{
    return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) | at[3];
}

struct Header {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    /// 3 or 4 bytes a pixel.
    std::size_t Channels = 0;
};

/// The header and the picture's compressed stream, or none for a picture this road does not take.
std::optional<Header> ReadChunks(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& stream)
{
    std::optional<Header> header;
    for (std::size_t at = SignatureLength; at + ChunkOverhead <= bytes.size();) {
        const std::uint32_t length = BigEndian(&bytes[at]);
        if (length > bytes.size() - at - ChunkOverhead)
            return std::nullopt;
        const std::uint8_t* type = &bytes[at + 4];
        const std::uint8_t* data = &bytes[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // 8 bits a channel, deflate, the one filter method, no interlacing.
            if (length != 13 || data[8] != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0
                || (data[9] != ColorRgb && data[9] != ColorRgba))
                return std::nullopt;
            header = Header{BigEndian(data), BigEndian(data + 4), data[9] == ColorRgba ? 4U : 3U};
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            return std::nullopt;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            stream.insert(stream.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return header;
        }
        at += ChunkOverhead + length;
    }
    return std::nullopt;
}

#if defined(__SSE2__)
__m128i LoadPixel(const std::uint8_t* at)
{
    std::int32_t value = 0;
    std::memcpy(&value, at, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(value), _mm_setzero_si128());
}

void StorePixel(std::uint8_t* at, __m128i value)
{
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(value, value));
    std::memcpy(at, &packed, 4);
}

__m128i Magnitude(__m128i value)
{
    return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
}

/// Paeth's predictor for four channels at once: whichever of left, above and above-left is nearest to
/// left + above - above-left, ties going to left, then above.
__m128i Paeth(__m128i left, __m128i above, __m128i aboveLeft)
{
    const __m128i one = _mm_set1_epi16(1);
    const __m128i toLeft = Magnitude(_mm_sub_epi16(above, aboveLeft));
    const __m128i toAbove = Magnitude(_mm_sub_epi16(left, aboveLeft));
    const __m128i toAboveLeft =
        Magnitude(_mm_sub_epi16(_mm_add_epi16(left, above), _mm_add_epi16(aboveLeft, aboveLeft)));
    const __m128i useLeft = _mm_and_si128(_mm_cmpgt_epi16(_mm_add_epi16(toAbove, one), toLeft),
                                          _mm_cmpgt_epi16(_mm_add_epi16(toAboveLeft, one), toLeft));
    const __m128i useAbove = _mm_cmpgt_epi16(_mm_add_epi16(toAboveLeft, one), toAbove);
    const __m128i notLeft = _mm_or_si128(_mm_and_si128(useAbove, above), _mm_andnot_si128(useAbove, aboveLeft));
    return _mm_or_si128(_mm_and_si128(useLeft, left), _mm_andnot_si128(useLeft, notLeft));
}

/// Undoes one row's filter for 4-byte pixels, from `filtered` into `out`, with `above` the row above as decoded.
bool UnfilterRgba(std::uint8_t filter, const std::uint8_t* filtered, const std::uint8_t* above, std::uint8_t* out,
                  std::size_t length)
{
    const __m128i bytes = _mm_set1_epi16(0xFF);
    __m128i left = _mm_setzero_si128();
    __m128i aboveLeft = _mm_setzero_si128();
    switch (filter) {
    case 0:
        std::memcpy(out, filtered, length);
        return true;
    case 2:
        for (std::size_t x = 0; x < length; ++x)
            out[x] = static_cast<std::uint8_t>(filtered[x] + above[x]);
        return true;
    case 1:
    case 3:
    case 4:
        for (std::size_t x = 0; x < length; x += 4) {
            const __m128i up = LoadPixel(above + x);
            const __m128i predictor = filter == 1   ? left
                                      : filter == 3 ? _mm_srli_epi16(_mm_add_epi16(left, up), 1)
                                                    : Paeth(left, up, aboveLeft);
            left = _mm_and_si128(_mm_add_epi16(LoadPixel(filtered + x), predictor), bytes);
            aboveLeft = up;
            StorePixel(out + x, left);
        }
        return true;
    default:
        return false;
    }
}

/// Up to this many Paeth rows are undone side by side: each row waits on its own left pixel, so rows taken together
/// keep the processor busy where one row alone leaves it waiting.
constexpr int PaethRun = 4;

/// Undoes `count` consecutive Paeth rows at once: row r's filtered bytes are `filtered[r]`, its output `out[r]`;
/// the row above the first is `above`, and each later row's is the output before it.
void UndoPaethRows(const std::uint8_t* const* filtered, const std::uint8_t* above, std::uint8_t* const* out, int count,
                   std::size_t length)
{
    const __m128i bytes = _mm_set1_epi16(0xFF);
    __m128i left[PaethRun];
    __m128i aboveLeft[PaethRun];
    for (int r = 0; r < count; ++r)
        left[r] = aboveLeft[r] = _mm_setzero_si128();
    for (std::size_t x = 0; x < length; x += 4)
        for (int r = 0; r < count; ++r) {
            const __m128i up = LoadPixel((r == 0 ? above : out[r - 1]) + x);
            left[r] = _mm_and_si128(_mm_add_epi16(LoadPixel(filtered[r] + x), Paeth(left[r], up, aboveLeft[r])), bytes);
            aboveLeft[r] = up;
            StorePixel(out[r] + x, left[r]);
        }
}
#endif

/// The same one byte at a time, for pixels of `Bpp` bytes.
template <std::size_t Bpp>
bool UnfilterBytes(std::uint8_t filter, const std::uint8_t* filtered, const std::uint8_t* above, std::uint8_t* out,
                   std::size_t length)
{
    for (std::size_t x = 0; x < length; ++x) {
        const int left = x >= Bpp ? out[x - Bpp] : 0;
        const int up = above[x];
        const int aboveLeft = x >= Bpp ? above[x - Bpp] : 0;
        int predictor = 0;
        switch (filter) {
        case 0:
            break;
        case 1:
            predictor = left;
            break;
        case 2:
            predictor = up;
            break;
        case 3:
            predictor = (left + up) / 2;
            break;
        case 4: {
            const int toLeft = std::abs(up - aboveLeft);
            const int toAbove = std::abs(left - aboveLeft);
            const int toAboveLeft = std::abs(left + up - 2 * aboveLeft);
            predictor = toLeft <= toAbove && toLeft <= toAboveLeft ? left : (toAbove <= toAboveLeft ? up : aboveLeft);
            break;
        }
        default:
            return false;
        }
        out[x] = static_cast<std::uint8_t>(filtered[x] + predictor);
    }
    return true;
}

/// Four-byte pixels take the vector loop where the machine has one.
#if defined(__SSE2__)
constexpr auto UnfilterFour = UnfilterRgba;
#else
constexpr auto UnfilterFour = UnfilterBytes<4>;
#endif

struct Decompressor {
    libdeflate_decompressor* Handle = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(Handle); }
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

} // namespace

std::optional<ImagePixels> DecodePlainPng(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> stream;
    const auto header = ReadChunks(bytes, stream);
    if (!header || header->Width == 0 || header->Height == 0 || header->Width > Image::MaxSide
        || header->Height > Image::MaxSide
        || std::int64_t(header->Width) * std::int64_t(header->Height) > Image::MaxPixels)
        return std::nullopt;
    const std::size_t rowLength = std::size_t(header->Width) * header->Channels;
    // Every byte is written by the inflater before it is read: no need to clear 16 MB first.
    const std::size_t filteredSize = (rowLength + 1) * header->Height;
    const std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[filteredSize]);
    Decompressor inflater;
    std::size_t inflated = 0;
    if (!inflater.Handle
        || libdeflate_zlib_decompress(inflater.Handle, stream.data(), stream.size(), filtered.get(), filteredSize,
                                      &inflated)
               != LIBDEFLATE_SUCCESS
        || inflated != filteredSize)
        return std::nullopt;

    const int width = static_cast<int>(header->Width);
    const int height = static_cast<int>(header->Height);
    std::vector<std::uint8_t> rows(rowLength * 2, 0);
    std::uint8_t* above = rows.data();
    std::uint8_t* current = rows.data() + rowLength;
    ImagePixels image{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    const std::size_t outStride = std::size_t(width) * 4;
    // Files run top-down, textures bottom-up.
    auto outRow = [&](int y) { return image.Rgba.data() + std::size_t(height - 1 - y) * outStride; };
    auto filteredRow = [&](int y) { return filtered.get() + std::size_t(y) * (rowLength + 1); };
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = filteredRow(y);
        std::uint8_t* out = outRow(y);
        if (header->Channels == 4) {
            const std::uint8_t* up = y > 0 ? out + outStride : rows.data();
#if defined(__SSE2__)
            if (source[0] == PaethFilter) {
                const std::uint8_t* run[PaethRun];
                std::uint8_t* runOut[PaethRun];
                int count = 0;
                for (; count < PaethRun && y + count < height && filteredRow(y + count)[0] == PaethFilter; ++count) {
                    run[count] = filteredRow(y + count) + 1;
                    runOut[count] = outRow(y + count);
                }
                UndoPaethRows(run, up, runOut, count, rowLength);
                y += count - 1;
                continue;
            }
#endif
            if (!UnfilterFour(source[0], source + 1, up, out, rowLength))
                return std::nullopt;
            continue;
        }
        if (!UnfilterBytes<3>(source[0], source + 1, above, current, rowLength))
            return std::nullopt;
        for (int x = 0; x < width; ++x) {
            std::memcpy(out + std::size_t(x) * 4, current + std::size_t(x) * 3, 3);
            out[std::size_t(x) * 4 + 3] = 0xFF;
        }
        std::swap(above, current);
    }
    return image;
}

} // namespace engine
