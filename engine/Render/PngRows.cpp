#include "Render/PngRows.h"

#include "Core/LargeBuffers.h"
#include "Core/Workers.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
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
    // The picture's data is nearly all of the file: one allocation, not one per doubling of a stream of small chunks.
    stream.reserve(bytes.size());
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
/// One pixel of `Bpp` bytes as four 16-bit lanes; a missing alpha reads as zero.
template <std::size_t Bpp = 4>
__m128i LoadPixel(const std::uint8_t* at)
{
    std::int32_t value = 0;
    std::memcpy(&value, at, Bpp);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(value), _mm_setzero_si128());
}

/// Stores four lanes as an RGBA pixel; a picture without alpha is opaque.
template <std::size_t Bpp = 4>
void StorePixel(std::uint8_t* at, __m128i value)
{
    constexpr std::uint32_t Opaque = Bpp == 4 ? 0 : 0xFF000000U;
    const auto packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(value, value))) | Opaque;
    std::memcpy(at, &packed, 4);
}

__m128i Magnitude(__m128i value)
{
    return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
}

/// Paeth's predictor for each 16-bit lane: whichever of left, above and above-left is nearest to
/// left + above - above-left, ties going to left, then above.
__m128i Paeth(__m128i left, __m128i above, __m128i aboveLeft)
{
    const __m128i towardsAbove = _mm_sub_epi16(above, aboveLeft);
    const __m128i towardsLeft = _mm_sub_epi16(left, aboveLeft);
    const __m128i fromLeft = Magnitude(towardsAbove);
    const __m128i fromAbove = Magnitude(towardsLeft);
    const __m128i fromAboveLeft = Magnitude(_mm_add_epi16(towardsAbove, towardsLeft));
    const __m128i notLeft = _mm_cmpgt_epi16(fromLeft, _mm_min_epi16(fromAbove, fromAboveLeft));
    const __m128i notAbove = _mm_cmpgt_epi16(fromAbove, fromAboveLeft);
    const __m128i rest = _mm_or_si128(_mm_and_si128(notAbove, aboveLeft), _mm_andnot_si128(notAbove, above));
    return _mm_or_si128(_mm_and_si128(notLeft, rest), _mm_andnot_si128(notLeft, left));
}

/// Undoes one row's filter for `width` pixels of `Bpp` bytes, from `filtered` into the RGBA row `out`, with `above`
/// the RGBA row above as decoded. Channels never mix, so three-byte pixels take the four-lane loop as they are.
template <std::size_t Bpp>
bool UnfilterRow(std::uint8_t filter, const std::uint8_t* filtered, const std::uint8_t* above, std::uint8_t* out,
                 std::size_t width)
{
    const __m128i bytes = _mm_set1_epi16(0xFF);
    __m128i left = _mm_setzero_si128();
    __m128i aboveLeft = _mm_setzero_si128();
    if constexpr (Bpp == 4) {
        if (filter == 0) {
            std::memcpy(out, filtered, width * 4);
            return true;
        }
        if (filter == 2) {
            for (std::size_t x = 0; x < width * 4; ++x)
                out[x] = static_cast<std::uint8_t>(filtered[x] + above[x]);
            return true;
        }
    }
    if (filter > PaethFilter)
        return false;
    for (std::size_t x = 0; x < width; ++x) {
        const __m128i up = LoadPixel(above + x * 4);
        const __m128i predictor = filter == 0   ? _mm_setzero_si128()
                                  : filter == 1 ? left
                                  : filter == 2 ? up
                                  : filter == 3 ? _mm_srli_epi16(_mm_add_epi16(left, up), 1)
                                                : Paeth(left, up, aboveLeft);
        left = _mm_and_si128(_mm_add_epi16(LoadPixel<Bpp>(filtered + x * Bpp), predictor), bytes);
        aboveLeft = up;
        StorePixel<Bpp>(out + x * 4, left);
    }
    return true;
}

/// Paeth rows are undone four at a time, each a pixel behind the row above it. A row's pixel above is then the one
/// that the row above finished a step earlier, still in a register, and the four chains of left pixels, each of which
/// waits on itself, keep the processor busy together.
constexpr int PaethRun = 4;

/// A pixel's bytes as a 32-bit value; a missing alpha reads as zero.
template <std::size_t Bpp>
std::int32_t PixelBits(const std::uint8_t* at)
{
    std::int32_t value = 0;
    std::memcpy(&value, at, Bpp);
    return value;
}

/// Two pixels as the two halves of a register, four 16-bit channels each.
__m128i PixelPair(std::int32_t first, std::int32_t second)
{
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second)),
                             _mm_setzero_si128());
}

/// Four Paeth rows in flight: rows 0 and 1 are the halves of `Low`, rows 2 and 3 those of `High`, each the row's last
/// pixel with `UpLow` and `UpHigh` the pixels above them. A row that has not started holds zeros, which are its left
/// and above-left at its first pixel.
struct PaethRows {
    const std::uint8_t* const* Filtered;
    const std::uint8_t* Above;
    std::uint8_t* const* Out;
    std::ptrdiff_t Columns;
    __m128i Low = _mm_setzero_si128();
    __m128i High = _mm_setzero_si128();
    __m128i UpLow = _mm_setzero_si128();
    __m128i UpHigh = _mm_setzero_si128();

    /// At step s row r works on pixel s - r. `Edge` steps, the first and last few, check which rows have a pixel at
    /// the step; in the others all four have.
    template <std::size_t Bpp, bool Edge>
    void Step(std::ptrdiff_t step)
    {
        auto inside = [&](int r) { return !Edge || (step - r >= 0 && step - r < Columns); };
        auto bits = [&](int r) { return inside(r) ? PixelBits<Bpp>(Filtered[r] + std::size_t(step - r) * Bpp) : 0; };
        const std::int32_t firstAbove = !Edge || step < Columns ? PixelBits<4>(Above + std::size_t(step) * 4) : 0;
        const __m128i upLow = _mm_unpacklo_epi64(PixelPair(firstAbove, 0), Low);
        const __m128i upHigh = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(Low), _mm_castsi128_pd(High), 1));
        const __m128i bytes = _mm_set1_epi16(0xFF);
        Low = _mm_and_si128(_mm_add_epi16(PixelPair(bits(0), bits(1)), Paeth(Low, upLow, UpLow)), bytes);
        High = _mm_and_si128(_mm_add_epi16(PixelPair(bits(2), bits(3)), Paeth(High, upHigh, UpHigh)), bytes);
        UpLow = upLow;
        UpHigh = upHigh;
        const __m128i opaque = _mm_set1_epi32(Bpp == 4 ? 0 : static_cast<std::int32_t>(0xFF000000U));
        __m128i packed = _mm_or_si128(_mm_packus_epi16(Low, High), opaque);
        for (int r = 0; r < PaethRun; ++r, packed = _mm_srli_si128(packed, 4))
            if (inside(r)) {
                const std::int32_t pixel = _mm_cvtsi128_si32(packed);
                std::memcpy(Out[r] + std::size_t(step - r) * 4, &pixel, 4);
            }
    }
};

/// Undoes four consecutive Paeth rows: row r's filtered bytes are `filtered[r]`, its RGBA output `out[r]`; the row
/// above the first is `above`.
template <std::size_t Bpp>
void UndoPaethRows(const std::uint8_t* const* filtered, const std::uint8_t* above, std::uint8_t* const* out,
                   std::size_t width)
{
    PaethRows rows{filtered, above, out, static_cast<std::ptrdiff_t>(width)};
    const std::ptrdiff_t steps = rows.Columns + PaethRun - 1;
    std::ptrdiff_t step = 0;
    for (; step < std::min<std::ptrdiff_t>(PaethRun - 1, steps); ++step)
        rows.Step<Bpp, true>(step);
    for (; step < rows.Columns; ++step)
        rows.Step<Bpp, false>(step);
    for (; step < steps; ++step)
        rows.Step<Bpp, true>(step);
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

/// A picture this large has helpers make its buffers ready while it inflates; a smaller one is done before they would
/// have started.
constexpr std::int64_t HelpedFromPixels = 512 * 512;

/// The decoded picture's buffer, which a helper may make while the stream inflates: clearing a fresh buffer of many
/// megabytes, and the system's faults in doing so, need not wait for the inflater. Whoever comes first makes it.
class PixelsAhead {
public:
    explicit PixelsAhead(std::size_t size)
        : _size(size)
    {
    }

    void MakeIfFirst()
    {
        if (_claimed.exchange(true))
            return;
        try {
            _pixels = LargeByteVector(_size);
        } catch (...) {
            _error = std::current_exception();
        }
        _made.store(true, std::memory_order_release);
    }

    /// The buffer, made now unless a helper has made it or is making it; throws what making it threw.
    std::vector<std::uint8_t> Take()
    {
        MakeIfFirst();
        while (!_made.load(std::memory_order_acquire))
            std::this_thread::yield();
        if (_error)
            std::rethrow_exception(_error);
        return std::move(_pixels);
    }

private:
    std::size_t _size;
    std::vector<std::uint8_t> _pixels;
    std::exception_ptr _error;
    std::atomic<bool> _claimed = false;
    std::atomic<bool> _made = false;
};

/// Shows a buffer on a decode's progress for as long as it lives.
class Shown {
public:
    Shown(DecodeProgress* progress, const std::uint8_t* pixels)
        : _progress(progress)
    {
        if (_progress)
            _progress->Show(pixels);
    }
    ~Shown()
    {
        if (_progress)
            _progress->Withdraw();
    }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

private:
    DecodeProgress* _progress;
};

struct Decompressor {
    libdeflate_decompressor* Handle = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(Handle); }
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

/// The filtered stream's row y: its filter byte, then its pixels.
const std::uint8_t* FilteredRow(const std::uint8_t* filtered, std::size_t rowLength, int y)
{
    return filtered + std::size_t(y) * (rowLength + 1);
}

/// Files run top-down, textures bottom-up.
std::uint8_t* OutRow(ImagePixels& image, int y)
{
    return image.Rgba.data() + std::size_t(image.Height - 1 - y) * std::size_t(image.Width) * 4;
}

#if defined(__SSE2__)
/// Undoes every row's filter into the picture's RGBA rows; false for a filter that the format does not have.
template <std::size_t Bpp>
bool UnfilterRows(const std::uint8_t* filtered, ImagePixels& image, DecodeProgress* progress)
{
    const std::size_t width = std::size_t(image.Width);
    const std::size_t rowLength = width * Bpp;
    const std::vector<std::uint8_t> zeroRow(width * 4, 0);
    // A shorter run of Paeth rows is made up to four with spare rows whose pixels are thrown away: undoing them costs
    // no more than leaving them out, since the rows run side by side, and every step but the first and last few is then
    // one in which all four rows are inside the picture.
    const std::vector<std::uint8_t> spareFiltered(rowLength, 0);
    std::vector<std::uint8_t> spareOut(width * 4);
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* source = FilteredRow(filtered, rowLength, y);
        const std::uint8_t* up = y > 0 ? OutRow(image, y - 1) : zeroRow.data();
        if (source[0] == PaethFilter) {
            const std::uint8_t* run[PaethRun];
            std::uint8_t* runOut[PaethRun];
            int count = 0;
            for (; count < PaethRun && y + count < image.Height
                   && FilteredRow(filtered, rowLength, y + count)[0] == PaethFilter;
                 ++count) {
                run[count] = FilteredRow(filtered, rowLength, y + count) + 1;
                runOut[count] = OutRow(image, y + count);
            }
            for (int spare = count; spare < PaethRun; ++spare) {
                run[spare] = spareFiltered.data();
                runOut[spare] = spareOut.data();
            }
            UndoPaethRows<Bpp>(run, up, runOut, width);
            y += count - 1;
        } else if (!UnfilterRow<Bpp>(source[0], source + 1, up, OutRow(image, y), width)) {
            return false;
        }
        if (progress)
            progress->Finished(y + 1);
    }
    return true;
}
#else
template <std::size_t Bpp>
bool UnfilterRows(const std::uint8_t* filtered, ImagePixels& image, DecodeProgress* progress)
{
    const std::size_t rowLength = std::size_t(image.Width) * Bpp;
    std::vector<std::uint8_t> rows(rowLength * 2, 0);
    std::uint8_t* above = rows.data();
    std::uint8_t* current = rows.data() + rowLength;
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* source = FilteredRow(filtered, rowLength, y);
        if (!UnfilterBytes<Bpp>(source[0], source + 1, above, current, rowLength))
            return false;
        std::uint8_t* out = OutRow(image, y);
        for (int x = 0; x < image.Width; ++x) {
            std::memcpy(out + std::size_t(x) * 4, current + std::size_t(x) * Bpp, Bpp);
            if constexpr (Bpp == 3)
                out[std::size_t(x) * 4 + 3] = 0xFF;
        }
        std::swap(above, current);
        if (progress)
            progress->Finished(y + 1);
    }
    return true;
}
#endif

} // namespace

std::optional<ImagePixels> DecodePlainPng(std::span<const std::uint8_t> bytes, Workers* helpers,
                                          DecodeProgress* progress)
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
    // Shared with a helper that has the system back it with memory ahead of the inflater, which then takes no faults.
    const std::shared_ptr<std::uint8_t[]> filtered = LargeScratch(filteredSize);
    const std::size_t pixelBytes = std::size_t(header->Width) * header->Height * 4;
    const auto pixels = std::make_shared<PixelsAhead>(pixelBytes);
    if (helpers && std::int64_t(header->Width) * header->Height >= HelpedFromPixels) {
        helpers->Submit([filtered, filteredSize] { Prefault(filtered.get(), filteredSize); });
        helpers->Submit([pixels] { pixels->MakeIfFirst(); });
    }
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
    ImagePixels image{width, height, pixels->Take()};
    // Withdrawn before the buffer can go, whichever way this returns.
    const Shown shown(progress, image.Rgba.data());
    const bool unfiltered = header->Channels == 4 ? UnfilterRows<4>(filtered.get(), image, progress)
                                                  : UnfilterRows<3>(filtered.get(), image, progress);
    if (!unfiltered)
        return std::nullopt;
    return image;
}

} // namespace engine
