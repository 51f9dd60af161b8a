/*
 * Turns PNG and JPEG bytes into bottom-up RGBA8 pixels and back, and captures cameras as PNG.
 * Decode picks the decoder by signature; both check the header's size before they allocate pixels,
 * and report failure by throwing. DecodeTexture and LoadInto build on Decode, while the captures
 * draw into an off-screen target, read it back and pass the pixels to EncodePng. Rows are flipped
 * on the way in and again on the way out, because the files store the top row first.
 */
#include "Render/Image.h"

#include "Core/Files.h"
#include "Core/LargeBuffers.h"
#include "Render/Graphics.h"
#include "Render/PngRows.h"

#include <spng.h>
#include <turbojpeg.h>

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

namespace engine {

namespace {

/// Owns a libspng context.
struct SpngContext {
    // Flags of 0 make a decoder, SPNG_CTX_ENCODER an encoder.
    explicit SpngContext(int flags)
        : Handle(spng_ctx_new(flags))
    {
        if (!Handle)
            throw std::runtime_error("PNG: out of memory");
    }
    ~SpngContext() { spng_ctx_free(Handle); }
    // A copy would free the same context twice.
    SpngContext(const SpngContext&) = delete;
    SpngContext& operator=(const SpngContext&) = delete;
    spng_ctx* Handle;
};

/// Owns a libturbojpeg handle.
struct JpegHandle {
    JpegHandle()
        : Handle(tjInitDecompress())
    {
        if (!Handle)
            throw std::runtime_error("JPEG: out of memory");
    }
    ~JpegHandle() { tjDestroy(Handle); }
    JpegHandle(const JpegHandle&) = delete;
    JpegHandle& operator=(const JpegHandle&) = delete;
    tjhandle Handle;
};

// The 64-bit parameters keep the product from overflowing, and the sides are tested before it. A
// picture of 16384 x 4096 hits MaxPixels exactly and passes; 16384 x 16384 has allowed sides but
// too many pixels.
void CheckSize(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0 || width > Image::MaxSide || height > Image::MaxSide
        || width * height > Image::MaxPixels)
        throw std::runtime_error(fmt::format("image of {} x {} pixels is beyond the limits", width, height));
}

/// Files run top-down, textures bottom-up.
void FlipRows(std::vector<std::uint8_t>& rgba, int width, int height)
{
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> row(stride);
    // Swaps pairs from the outside in. With 5 rows, 0 and 4 then 1 and 3 change places, and the
    // middle row stays.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* top = rgba.data() + static_cast<std::size_t>(y) * stride;
        std::uint8_t* bottom = rgba.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        std::memcpy(row.data(), top, stride);
        std::memcpy(top, bottom, stride);
        std::memcpy(bottom, row.data(), stride);
    }
}

bool IsPng(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t signature[] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    // The length is tested first, so that short input is not read past its end.
    return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

bool IsJpeg(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

ImagePixels DecodePng(std::span<const std::uint8_t> bytes, Workers* helpers, DecodeProgress* progress)
{
    // An empty result means the picture is left to libspng below. Only this path uses the helpers
    // and the progress; the libspng path shows no rows.
    if (auto plain = DecodePlainPng(bytes, helpers, progress))
        return std::move(*plain);
    SpngContext ctx(0);
    spng_set_image_limits(ctx.Handle, Image::MaxSide, Image::MaxSide);
    // Text and other ancillary chunks are not ours to keep; cap what the decoder may buffer for them.
    constexpr std::size_t ChunkLimit = 4U * 1024 * 1024;
    spng_set_chunk_limits(ctx.Handle, ChunkLimit, ChunkLimit * 4);
    // Chunks with a wrong checksum are used all the same, critical and ancillary alike.
    spng_set_crc_action(ctx.Handle, SPNG_CRC_USE, SPNG_CRC_USE);
    if (int error = spng_set_png_buffer(ctx.Handle, bytes.data(), bytes.size()); error)
        throw std::runtime_error(fmt::format("PNG: {}", spng_strerror(error)));
    spng_ihdr header{};
    if (int error = spng_get_ihdr(ctx.Handle, &header); error)
        throw std::runtime_error(fmt::format("PNG: {}", spng_strerror(error)));
    // Must come before the buffer is allocated, since the header alone decides how large that is.
    CheckSize(header.width, header.height);
    std::size_t size = 0;
    if (int error = spng_decoded_image_size(ctx.Handle, SPNG_FMT_RGBA8, &size); error)
        throw std::runtime_error(fmt::format("PNG: {}", spng_strerror(error)));
    ImagePixels image{static_cast<int>(header.width), static_cast<int>(header.height), LargeByteVector(size)};
    // SPNG_DECODE_TRNS turns a transparency chunk into alpha values.
    if (int error = spng_decode_image(ctx.Handle, image.Rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS); error)
        throw std::runtime_error(fmt::format("PNG: {}", spng_strerror(error)));
    FlipRows(image.Rgba, image.Width, image.Height);
    return image;
}

/// The picture's size from its header, or none for a header the decoder does not take.
std::optional<glm::ivec2> JpegSize(JpegHandle& jpeg, std::span<const std::uint8_t> bytes)
{
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    // The call demands places for subsampling and colour space; neither is used afterwards.
    if (tjDecompressHeader3(jpeg.Handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                            &subsampling, &colorspace)
        != 0)
        return std::nullopt;
    return glm::ivec2(width, height);
}

ImagePixels DecodeJpeg(std::span<const std::uint8_t> bytes)
{
    JpegHandle jpeg;
    const auto size = JpegSize(jpeg, bytes);
    // The error text is read from the handle, so the handle has to outlive the failed call.
    if (!size)
        throw std::runtime_error(fmt::format("JPEG: {}", tjGetErrorStr2(jpeg.Handle)));
    const int width = size->x;
    const int height = size->y;
    CheckSize(width, height);
    // Four bytes a pixel without row padding, which matches the pitch of 0 passed below. The casts
    // come before the multiplication, so it runs in size_t.
    ImagePixels image{width, height,
                      LargeByteVector(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
    // Bottom-up straight away: textures keep v = 0 at the bottom row.
    if (tjDecompress2(jpeg.Handle, bytes.data(), static_cast<unsigned long>(bytes.size()), image.Rgba.data(), width, 0,
                      height, TJPF_RGBA, TJFLAG_BOTTOMUP)
        != 0)
        throw std::runtime_error(fmt::format("JPEG: {}", tjGetErrorStr2(jpeg.Handle)));
    return image;
}

} // namespace

// Helpers and progress reach only the PNG decoder; a JPEG decodes on the calling thread and shows
// no progress.
ImagePixels Image::Decode(std::span<const std::uint8_t> bytes, Workers* helpers, DecodeProgress* progress)
{
    if (IsPng(bytes))
        return DecodePng(bytes, helpers, progress);
    if (IsJpeg(bytes))
        return DecodeJpeg(bytes);
    throw std::runtime_error("not a PNG or JPEG file");
}

// A broken header gives none instead of an exception. The limits are not applied here, so a size
// returned may still be refused by Decode.
std::optional<glm::ivec2> Image::ReadSize(std::span<const std::uint8_t> bytes)
{
    if (IsPng(bytes)) {
        SpngContext ctx(0);
        spng_ihdr header{};
        if (spng_set_png_buffer(ctx.Handle, bytes.data(), bytes.size()) != 0 || spng_get_ihdr(ctx.Handle, &header) != 0)
            return std::nullopt;
        // The header's sides are unsigned; clamping keeps the cast from turning a huge one
        // negative.
        return glm::ivec2(static_cast<int>(std::min<std::uint32_t>(header.width, INT32_MAX)),
                          static_cast<int>(std::min<std::uint32_t>(header.height, INT32_MAX)));
    }
    if (IsJpeg(bytes)) {
        JpegHandle jpeg;
        return JpegSize(jpeg, bytes);
    }
    return std::nullopt;
}

std::shared_ptr<Texture> Image::DecodeTexture(std::span<const std::uint8_t> bytes, bool srgb, bool mipmaps)
{
    ImagePixels image = Decode(bytes);
    auto texture = std::make_shared<Texture>(image.Width, image.Height, srgb, mipmaps);
    texture->SetPixels(image.Width, image.Height, std::move(image.Rgba));
    return texture;
}

bool Image::LoadInto(Texture& texture, std::span<const std::uint8_t> bytes)
{
    try {
        // Decode finishes before the texture is touched, so a file that fails to decode leaves the
        // old picture in place. The reason for the failure is dropped.
        ImagePixels image = Decode(bytes);
        texture.SetPixels(image.Width, image.Height, std::move(image.Rgba));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::uint8_t> Image::EncodePng(int width, int height, std::span<const std::uint8_t> rgba, bool withAlpha)
{
    CheckSize(width, height);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Protects the copy loop from reading past the span. A mismatch throws invalid_argument, not
    // the runtime_error used for the other failures.
    if (rgba.size() != pixels * 4)
        throw std::invalid_argument("PNG: pixels do not match the size");
    const int channels = withAlpha ? 4 : 3;
    std::vector<std::uint8_t> rows(pixels * static_cast<std::size_t>(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Output row y reads source row height - 1 - y. In a picture 2 wide and 3 high, x = 1
            // of the top output row reads from byte (2 * 2 + 1) * 4 = 20 and, without alpha, is
            // written to byte 3.
            const std::size_t from = (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width)
                                      + static_cast<std::size_t>(x))
                                     * 4;
            const std::size_t to =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x))
                * static_cast<std::size_t>(channels);
            // With three channels the alpha byte is simply left behind; colours are not blended
            // with it.
            std::memcpy(rows.data() + to, rgba.data() + from, static_cast<std::size_t>(channels));
        }
    SpngContext ctx(SPNG_CTX_ENCODER);
    // Has to be set before encoding, or spng_get_png_buffer would have no internal buffer to hand
    // over.
    spng_set_option(ctx.Handle, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = withAlpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx.Handle, &header);
    if (int error = spng_encode_image(ctx.Handle, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE); error)
        throw std::runtime_error(fmt::format("PNG: {}", spng_strerror(error)));
    std::size_t length = 0;
    int error = 0;
    // Ownership of the buffer passes to the caller, hence the copy into a vector and the free
    // below.
    void* buffer = spng_get_png_buffer(ctx.Handle, &length, &error);
    if (!buffer)
        throw std::runtime_error(fmt::format("PNG: {}", spng_strerror(error)));
    std::vector<std::uint8_t> png(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    std::free(buffer);
    return png;
}

std::vector<std::uint8_t> Image::EncodePng(const Texture& texture, bool withAlpha)
{
    return EncodePng(texture.Width(), texture.Height(), texture.Pixels(), withAlpha);
}

namespace {

// The target is sRGB so that the read-back gives encoded bytes, which EncodePng stores unchanged.
std::shared_ptr<RenderTexture> CaptureTarget(int width, int height)
{
    RenderTextureDesc desc;
    desc.Width = width;
    desc.Height = height;
    desc.Srgb = true;
    desc.DepthBits = 24;
    return std::make_shared<RenderTexture>(desc);
}

} // namespace

Task<std::vector<std::uint8_t>> Image::CaptureCameraPng(Camera& camera, int width, int height, bool withAlpha)
{
    CheckSize(width, height);
    auto target = CaptureTarget(width, height);
    Graphics::DrawCamera(camera, *target);
    // The coroutine holds the target's shared pointer across the wait, so the texture outlives the
    // pending copy. The camera is not used after this point.
    ReadbackResult pixels = co_await Graphics::ReadbackAsync(*target);
    if (!pixels.Ok)
        throw std::runtime_error("read-back failed: " + pixels.Error);
    co_return EncodePng(pixels.Width, pixels.Height, pixels.Rgba, withAlpha);
}

std::vector<std::uint8_t> Image::CaptureCameraPngNow(Camera& camera, int width, int height, bool withAlpha)
{
    CheckSize(width, height);
    auto target = CaptureTarget(width, height);
    Graphics::DrawCamera(camera, *target);
    // Blocks until the GPU has drawn the picture, so this version needs no coroutine.
    ReadbackResult pixels = Graphics::ReadPixels(*target);
    if (!pixels.Ok)
        throw std::runtime_error("read-back failed: " + pixels.Error);
    return EncodePng(pixels.Width, pixels.Height, pixels.Rgba, withAlpha);
}

void Image::WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // The view carries its length, so zero bytes in the data do not cut it short, and nothing is
    // copied here.
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto error = Files::WriteAtomic(path, view))
        throw std::runtime_error(*error);
}

} // namespace engine
