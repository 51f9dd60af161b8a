/*
 * Tests the ways pixels leave the GPU and pass through picture files: immediate, callback and
 * awaited readbacks, PNG and JPEG coding, camera captures and blits. Most tests draw or build a
 * small known image, send it along one path and compare bytes with the source or with a second
 * path. Pixels are four bytes each, and rows in memory run from the bottom up, while picture files
 * start at the top, so several checks use images whose rows differ.
 */
#include "RenderFixture.h"

#include "Core/Task.h"

#include <stdexcept>

using namespace engine;
using render_test::RenderFixture;

namespace {

using Readback = RenderFixture;

// Shared ownership is needed because a camera's `TargetTexture` can hold the target too.
std::shared_ptr<RenderTexture> Target(int width, int height, RenderTextureFormat format = RenderTextureFormat::Rgba8)
{
    RenderTextureDesc desc;
    desc.Width = width;
    desc.Height = height;
    desc.Format = format;
    return std::make_shared<RenderTexture>(desc);
}

TEST_F(Readback, WaitingAndNotWaitingGiveTheSamePixels)
{
    auto& camera = MakeCamera();
    MakeQuad({0, 0, 0}, {1, 0.5F, 0, 1});
    auto target = Target(48, 32);
    Graphics::DrawCamera(camera, *target);
    const auto now = Graphics::ReadPixels(*target);
    ASSERT_TRUE(now.Ok);

    std::optional<ReadbackResult> later;
    // The callback writes to `later` by reference, so it has to run while this test's locals are
    // alive; `RunUntil` below waits for that.
    Graphics::RequestReadback(*target, [&](ReadbackResult result) { later = std::move(result); });
    // Delivery must be deferred: a caller may rely on its own code after the request running
    // before the callback. Until then the request counts as pending.
    EXPECT_FALSE(later) << "delivered inside the call that asked";
    EXPECT_EQ(Graphics::PendingReadbacks(), 1);
    ASSERT_TRUE(RunUntil([&] { return later.has_value(); }));
    ASSERT_TRUE(later->Ok) << later->Error;
    EXPECT_EQ(later->Width, 48);
    EXPECT_EQ(later->Height, 32);
    // Compares all 48 * 32 * 4 = 6144 bytes, so a difference in row order or encoding between the
    // two paths shows too.
    EXPECT_EQ(later->Rgba, now.Rgba);
    EXPECT_EQ(Graphics::PendingReadbacks(), 0);
    EXPECT_THAT(Pixel(now, 24, 16), render_test::RgbNear(glm::ivec4(255, 128, 0, 255), 2));
}

TEST_F(Readback, AnAwaitedReadbackOfAFloatTargetGivesEncodedBytes)
{
    auto& camera = MakeCamera();
    MakeQuad({0, 0, 0}, {0.5F, 0.5F, 0.5F, 1}, 3);
    auto target = Target(16, 16, RenderTextureFormat::Rgba16F);
    Graphics::DrawCamera(camera, *target);
    const ReadbackResult result = Await(Graphics::ReadbackAsync(*target));
    ASSERT_TRUE(result.Ok);
    // The quad is large enough to cover the corner pixel at index 0. sRGB 0.5 is about 0.214 in
    // linear light, which would read as 55 if the float were merely scaled to a byte; 128 shows
    // that it was encoded.
    EXPECT_NEAR(result.Rgba[0], 128, 2);
}

TEST_F(Readback, PngSurvivesARoundTripWithItsRowsTheRightWayUp)
{
    std::vector<std::uint8_t> rgba;
    // Gives all six pixels different values, so swapped rows or columns are noticed. Pixel 0 has
    // alpha 0 but green 255, which also checks that colour under full transparency is kept.
    for (int i = 0; i < 3 * 2; ++i)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(255 - i), 7,
                                 static_cast<std::uint8_t>(i * 30)});
    const auto png = Image::EncodePng(3, 2, rgba);
    const ImagePixels decoded = Image::Decode(png);
    EXPECT_EQ(decoded.Width, 3);
    EXPECT_EQ(decoded.Height, 2);
    EXPECT_EQ(decoded.Rgba, rgba);
    // In the file the top row comes first: the last row in memory.
    auto texture = Image::DecodeTexture(png);
    // Pixel index 3 is x = 0, y = 1 in a picture 3 wide, so its red is 3 * 40 = 120.
    EXPECT_EQ(texture->GetPixel(0, 1).r, 3 * 40);

    // With the last argument false the alpha is dropped, and decoding fills in 255 where pixel 0
    // had 0. Index 4 is the red of pixel 1, so the decoded data still has four bytes per pixel.
    const auto rgb = Image::EncodePng(3, 2, rgba, false);
    const ImagePixels opaque = Image::Decode(rgb);
    EXPECT_EQ(opaque.Rgba[3], 255);
    EXPECT_EQ(opaque.Rgba[4], rgba[4]);
}

// An 8 x 8 baseline JPEG: the top four rows red, the bottom four blue.
const std::vector<std::uint8_t> RedOverBlueJpeg = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01,
    0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01, 0x02,
    0x02, 0x02, 0x02, 0x02, 0x04, 0x03, 0x02, 0x02, 0x02, 0x02, 0x05, 0x04, 0x04, 0x03, 0x04, 0x06, 0x05, 0x06,
    0x06, 0x06, 0x05, 0x06, 0x06, 0x06, 0x07, 0x09, 0x08, 0x06, 0x07, 0x09, 0x07, 0x06, 0x06, 0x08, 0x0b, 0x08,
    0x09, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x06, 0x08, 0x0b, 0x0c, 0x0b, 0x0a, 0x0c, 0x09, 0x0a, 0x0a, 0x0a, 0xff,
    0xdb, 0x00, 0x43, 0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x05, 0x03, 0x03, 0x05, 0x0a, 0x07, 0x06, 0x07,
    0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a,
    0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a,
    0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0xff, 0xc0, 0x00, 0x11,
    0x08, 0x00, 0x08, 0x00, 0x08, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00,
    0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x09, 0xff, 0xc4, 0x00, 0x18, 0x10, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x66, 0xa5, 0xe3, 0xff, 0xc4, 0x00, 0x14, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xff, 0xc4, 0x00, 0x18, 0x11,
    0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19,
    0x66, 0xa4, 0xe4, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x34,
    0x5a, 0xa8, 0x1d, 0xa6, 0x42, 0xa1, 0x65, 0xca, 0xe8, 0xec, 0x1a, 0x8c, 0x32, 0x33, 0x77, 0x21, 0xff, 0xd9};

TEST_F(Readback, JpegDecodesIntoAReadableTextureTheRightWayUp)
{
    auto texture = Image::DecodeTexture(RedOverBlueJpeg);
    ASSERT_EQ(texture->Width(), 8);
    ASSERT_EQ(texture->Height(), 8);
    // `GetPixel` counts y from the bottom: row 1 falls in the blue half and row 6 in the red half.
    // The limits are loose because JPEG is lossy, and alpha must be 255 because the file carries
    // none.
    const glm::u8vec4 bottom = texture->GetPixel(4, 1);
    const glm::u8vec4 top = texture->GetPixel(4, 6);
    EXPECT_GT(top.r, 230);
    EXPECT_LT(top.b, 30);
    EXPECT_GT(bottom.b, 230);
    EXPECT_LT(bottom.r, 30);
    EXPECT_EQ(top.a, 255);
}

TEST_F(Readback, BrokenOrHugePicturesAreRefusedWithAReason)
{
    // 2 x 2 pixels of four bytes make the 16 bytes. The PNG signature and header chunk take 33
    // bytes, so the 40-byte cut below keeps the header whole but loses the pixel data.
    const auto png = Image::EncodePng(2, 2, std::vector<std::uint8_t>(16, 9));
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    } cases[] = {
        {"empty", {}},
        {"not a picture", {'G', 'I', 'F', '8'}},
        {"truncated", std::vector<std::uint8_t>(png.begin(), png.begin() + 40)},
        {"jpeg header only", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}},
    };
    for (const Case& c : cases)
        EXPECT_THROW(Image::Decode(c.Bytes), std::runtime_error) << c.Name;

    // A header that claims 100000 x 100000 pixels (with a CRC to match) is stopped before decoding.
    auto huge = png;
    // 0x000186A0 is 100000, high byte first as PNG stores it. Width sits at byte 16, after the
    // 8-byte signature and the chunk's length and type, and height follows at byte 20.
    const std::uint8_t side[] = {0x00, 0x01, 0x86, 0xA0};
    std::copy(std::begin(side), std::end(side), huge.begin() + 16);
    std::copy(std::begin(side), std::end(side), huge.begin() + 20);
    EXPECT_THROW(Image::Decode(huge), std::runtime_error);

    Texture texture(1, 1);
    // Unlike `Decode`, `LoadInto` reports the truncated picture by returning false, and the
    // texture keeps its old size.
    EXPECT_FALSE(Image::LoadInto(texture, cases[2].Bytes));
    EXPECT_EQ(texture.Width(), 1);
}

TEST_F(Readback, ACameraBecomesAPngWithoutTouchingItsOwnTarget)
{
    auto& camera = MakeCamera();
    MakeQuad({0, 0, 0}, {0, 0, 1, 1});
    auto own = Target(8, 8);
    // The camera's own 8 x 8 target differs from the 40 x 30 capture, so a picture taken from the
    // wrong target would have the wrong size.
    camera.TargetTexture = own;
    const auto png = Await(Image::CaptureCameraPng(camera, 40, 30));
    EXPECT_EQ(camera.TargetTexture, own);
    const ImagePixels picture = Image::Decode(png);
    EXPECT_EQ(picture.Width, 40);
    EXPECT_EQ(picture.Height, 30);
    // Byte offset of the pixel at x = 20, y = 15: (15 * 40 + 20) * 4 = 2480, and blue is at 2482.
    const auto center = (15 * 40 + 20) * 4;
    EXPECT_GT(picture.Rgba[center + 2], 250);
    const auto now = Image::CaptureCameraPngNow(camera, 40, 30);
    // Compares decoded pixels rather than PNG bytes, so only the picture itself has to match
    // between the awaited and the immediate capture.
    EXPECT_EQ(Image::Decode(now).Rgba, picture.Rgba);
}

TEST_F(Readback, BlitsGoThroughTheirMaterial)
{
    auto source = std::make_shared<Texture>(4, 4);
    source->SetPixels(4, 4, std::vector<std::uint8_t>(64, 20));
    auto target = Target(4, 4);
    // Without a material the blit is a plain copy, so 20 stays 20. This is the baseline for the
    // second blit, which overwrites the same target.
    Graphics::Blit(*source, *target);
    EXPECT_NEAR(Graphics::ReadPixels(*target).Rgba[0], 20, 1);
    Material floor(Shader::Find("Engine/Blit/ColorFloor"));
    floor.SetFloat("_Floor", 0.5F);
    Graphics::Blit(*source, *target, &floor);
    // The floor lifts 20 to 0.5 * 255 = 127.5, about 128, which could not come from the plain
    // copy.
    EXPECT_NEAR(Graphics::ReadPixels(*target).Rgba[0], 128, 1);
}

} // namespace
