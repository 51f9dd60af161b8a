/*
 * Checks Image::Decode against pictures whose pixels are known and against libspng as a second
 * opinion. Some pictures come from Image::EncodePng, others are assembled chunk by chunk so that
 * the test decides the filter of each row, and others are damaged and must be refused. Image works
 * with rows from the bottom up while a PNG stores them from the top down, so TopDown turns a
 * result over before it is compared with ReferenceDecode.
 */
#include "Render/Image.h"
#include "support/Samples.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

using namespace engine;

namespace {

using Pixels = std::vector<std::uint8_t>;

/// The picture decoder's own reading, rows top-down as in the file.
Pixels ReferenceDecode(std::span<const std::uint8_t> png)
{
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    std::size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    Pixels out(size);
    // The TRNS flag applies transparency that is stored in a separate chunk, so that the alpha
    // values can be compared too.
    EXPECT_EQ(spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS), 0);
    spng_ctx_free(ctx);
    return out;
}

// Row y of the result is row Height - 1 - y of the image. With a height of 41, row 0 comes from
// row 40.
Pixels TopDown(const ImagePixels& image)
{
    const std::size_t stride = std::size_t(image.Width) * 4;
    Pixels out(image.Rgba.size());
    for (int y = 0; y < image.Height; ++y)
        std::memcpy(out.data() + std::size_t(y) * stride,
                    image.Rgba.data() + std::size_t(image.Height - 1 - y) * stride, stride);
    return out;
}

/// Noise over gradients, so that the encoder's filter choice varies from row to row.
Pixels MakePicture(int width, int height, bool opaque)
{
    // The fixed seed gives the same picture on every run, so a failure can be repeated.
    std::mt19937 random(7);
    Pixels rgba(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            // Rows alternate in groups of three: 0 to 2 are noisy, 3 to 5 smooth, 6 to 8 noisy
            // again.
            const bool noisy = (y / 3) % 2 == 0;
            pixel[0] = static_cast<std::uint8_t>(x * 3 + (noisy ? random() % 40 : 0));
            pixel[1] = static_cast<std::uint8_t>(y * 5);
            pixel[2] = static_cast<std::uint8_t>(noisy ? random() : (x ^ y));
            // Values wrap at a byte: at x = 299, y = 0 the result is 255 - 299 = -44, stored as
            // 212.
            pixel[3] = opaque ? 255 : static_cast<std::uint8_t>(255 - x - y);
        }
    return rgba;
}

// The name becomes part of the test's name, so it may hold only letters and digits. The narrow
// shapes matter because a single row has nothing above it and a single column nothing to its left.
struct PictureCase {
    const char* Name;
    int Width;
    int Height;
    bool WithAlpha;
};

class PngDecode : public testing::TestWithParam<PictureCase> {};

TEST_P(PngDecode, GivesBackThePixelsThatWereWritten)
{
    const PictureCase& shape = GetParam();
    // Without alpha in the file the decoder returns 255, so the source picture has to be opaque
    // for the comparison to hold.
    const Pixels pixels = MakePicture(shape.Width, shape.Height, !shape.WithAlpha);
    const auto png = Image::EncodePng(shape.Width, shape.Height, pixels, shape.WithAlpha);
    const ImagePixels decoded = Image::Decode(png);
    ASSERT_EQ(decoded.Width, shape.Width);
    ASSERT_EQ(decoded.Height, shape.Height);
    EXPECT_EQ(decoded.Rgba, pixels);
    EXPECT_EQ(TopDown(decoded), ReferenceDecode(png));
}

INSTANTIATE_TEST_SUITE_P(Shapes, PngDecode,
                         testing::Values(PictureCase{"Rgba", 67, 41, true}, PictureCase{"Rgb", 67, 41, false},
                                         PictureCase{"OnePixel", 1, 1, true}, PictureCase{"OneRow", 300, 1, true},
                                         PictureCase{"OneColumn", 1, 90, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

/// A PNG made by hand: the signature and the chunks given, checksums left zero.
std::vector<std::uint8_t> Chunks(std::initializer_list<std::pair<const char*, std::vector<std::uint8_t>>> chunks)
{
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    for (const auto& [type, data] : chunks) {
        const auto length = static_cast<std::uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(length >> shift));
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), 4, 0);
    }
    return out;
}

std::vector<std::uint8_t> BigEndian(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// Picks the neighbour closest to left + above - aboveLeft. Ties go to left, then above, and this
// order must match the PNG rule or the decoder restores other bytes. With 8, 11 and 10 the
// estimate is 9, left and aboveLeft are both 1 away, and the result is 8.
int PaethPredictor(int left, int above, int aboveLeft)
{
    const int estimate = left + above - aboveLeft;
    const int fromLeft = std::abs(estimate - left);
    const int fromAbove = std::abs(estimate - above);
    const int fromAboveLeft = std::abs(estimate - aboveLeft);
    if (fromLeft <= fromAbove && fromLeft <= fromAboveLeft)
        return left;
    return fromAbove <= fromAboveLeft ? above : aboveLeft;
}

/// A PNG whose rows use the filters given, one a row and repeated; `pixels` holds `channels` bytes a pixel, top-down.
std::vector<std::uint8_t> FilteredPng(int width, int height, int channels, const Pixels& pixels,
                                      const std::vector<int>& filters)
{
    const std::size_t rowLength = std::size_t(width) * std::size_t(channels);
    const auto step = static_cast<std::size_t>(channels);
    Pixels stream;
    for (int y = 0; y < height; ++y) {
        // The list must not be empty, and its entries must be 0 to 4, because they also index the
        // predictors below.
        const int filter = filters[std::size_t(y) % filters.size()];
        stream.push_back(static_cast<std::uint8_t>(filter));
        const std::uint8_t* row = &pixels[std::size_t(y) * rowLength];
        const std::uint8_t* up = y > 0 ? &pixels[std::size_t(y - 1) * rowLength] : nullptr;
        for (std::size_t i = 0; i < rowLength; ++i) {
            // The neighbour is the same channel one pixel back, hence the step of 3 or 4 bytes.
            // Neighbours outside the picture count as 0.
            const int left = i >= step ? row[i - step] : 0;
            const int above = up ? up[i] : 0;
            const int aboveLeft = up && i >= step ? up[i - step] : 0;
            // The order follows the PNG filter numbers: none, sub, up, average, Paeth. The average
            // is taken in int, so 200 and 100 give 150 without overflowing a byte.
            const int predictors[] = {0, left, above, (left + above) / 2, PaethPredictor(left, above, aboveLeft)};
            // Prediction uses the original bytes, not the filtered ones, and the difference wraps:
            // 5 - 10 is stored as 251, and adding 10 again modulo 256 gives 5.
            stream.push_back(static_cast<std::uint8_t>(row[i] - predictors[filter]));
        }
    }
    // compressBound gives the worst case for the buffer. compress then writes the true length into
    // size, and the buffer is cut down to it.
    uLongf size = compressBound(static_cast<uLong>(stream.size()));
    Pixels compressed(size);
    EXPECT_EQ(compress(compressed.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    compressed.resize(size);
    Pixels header = BigEndian(static_cast<std::uint32_t>(width));
    const Pixels rows = BigEndian(static_cast<std::uint32_t>(height));
    header.insert(header.end(), rows.begin(), rows.end());
    // Eight bits a channel, colour type 6 for RGBA or 2 for RGB, then the standard compression and
    // filter methods and no interlacing. Any channel count other than 4 is declared as RGB.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0});
    return Chunks({{"IHDR", header}, {"IDAT", compressed}, {"IEND", {}}});
}

struct FilterCase {
    const char* Name;
    std::vector<int> Filters;
};

// The last list holds runs of one, two, three and five Paeth rows, parted by the other filters. It
// is 15 rows long, so only the picture of 23 rows goes through all of it.
const FilterCase FilterCases[] = {
    {"EveryFilter", {0, 1, 2, 3, 4}},
    {"PaethThroughout", {4}},
    {"PaethRunsOfEveryLength", {4, 2, 4, 4, 1, 4, 4, 4, 3, 4, 4, 4, 4, 4, 0}},
};

TEST(PngDecodeFilters, EveryFilterAndRunOfPaethRowsGivesThePixelsBack)
{
    std::mt19937 random(11);
    for (const FilterCase& filters : FilterCases)
        for (const int channels : {3, 4})
            for (const auto [width, height] : {std::pair{1, 9}, std::pair{3, 5}, std::pair{64, 23}, std::pair{5, 1}}) {
                Pixels pixels(std::size_t(width) * std::size_t(height) * std::size_t(channels));
                for (std::uint8_t& byte : pixels)
                    byte = static_cast<std::uint8_t>(random());
                const ImagePixels decoded =
                    Image::Decode(FilteredPng(width, height, channels, pixels, filters.Filters));
                Pixels expected;
                // Rows are collected from the last to the first, since Image::Decode returns the
                // bottom row first. RGB pixels gain an alpha of 255.
                for (int y = height - 1; y >= 0; --y)
                    for (int x = 0; x < width; ++x) {
                        const auto at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(channels);
                        expected.insert(expected.end(), &pixels[at], &pixels[at] + channels);
                        if (channels == 3)
                            expected.push_back(255);
                    }
                EXPECT_EQ(decoded.Rgba, expected)
                    << filters.Name << ", " << channels << " channels, " << width << " x " << height;
            }
}

TEST(PngDecodeFaults, RefusesBrokenPicturesWithAnErrorAndNoCrash)
{
    const auto good = Image::EncodePng(33, 17, MakePicture(33, 17, false));
    std::vector<std::vector<std::uint8_t>> broken;
    // A cut at 20 bytes ends inside the header chunk, the second halfway through the file, and the
    // third removes more than the 12 bytes of the closing chunk.
    for (const std::size_t cut : {std::size_t(20), good.size() / 2, good.size() - 40})
        broken.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    auto spoiled = good;
    // Deep in the compressed rows.
    for (std::size_t i = 60; i < spoiled.size() - 20; i += 7)
        spoiled[i] ^= 0x5A;
    broken.push_back(spoiled);
    // A header that promises far more rows than the stream holds.
    broken.push_back(
        Chunks({{"IHDR", {0, 0, 1, 0, 0, 0, 1, 0, 8, 6, 0, 0, 0}}, {"IDAT", {0x78, 0x9C, 3, 0}}, {"IEND", {}}}));
    for (std::size_t i = 0; i < broken.size(); ++i)
        EXPECT_THROW(Image::Decode(broken[i]), std::runtime_error) << "picture " << i;
}

TEST(PngDecodeSample, ReadsAnAvatarTextureAsThePictureDecoderDoes)
{
    const auto path = testing_support::SamplePath("avatars/vrm0_godette.vrm");
    if (!path)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    std::ifstream file(*path, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    int compared = 0;
    // Finds pictures inside the larger file by their signature and stops after three.
    for (auto at = bytes.begin(); compared < 3;) {
        at = std::search(at, bytes.end(), std::begin(signature), std::end(signature));
        if (at == bytes.end())
            break;
        // The length of the picture is not known here, so the span runs to the end of the whole
        // file. Both decoders have to stop at the closing chunk and ignore what follows.
        const std::span<const std::uint8_t> png(&*at, static_cast<std::size_t>(bytes.end() - at));
        EXPECT_EQ(TopDown(Image::Decode(png)), ReferenceDecode(png));
        ++compared;
        // Moves past the first signature byte, or the next search would find the same picture
        // again.
        ++at;
    }
    // Without this check a file in which no picture was found would pass without comparing
    // anything.
    EXPECT_GT(compared, 0);
}

} // namespace
