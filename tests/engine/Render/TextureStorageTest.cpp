#include "RenderFixture.h"

#include <fmt/format.h>

#include <random>

using namespace engine;
using render_test::RenderFixture;

namespace {

/// Stripes and gradients under noise, so that a row in the wrong place or a level left out shows at every size.
std::vector<std::uint8_t> Noise(int width, int height)
{
    std::mt19937 random(11);
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            pixel[0] = static_cast<std::uint8_t>((y / 37) % 2 ? 230 : 20);
            pixel[1] = static_cast<std::uint8_t>(x * 255 / width);
            pixel[2] = static_cast<std::uint8_t>(random());
            pixel[3] = static_cast<std::uint8_t>(y * 255 / height);
        }
    return rgba;
}

struct StorageCase {
    const char* Name;
    int Width;
    int Height;
    bool Srgb;
    /// Rows from the top that the storage is sent before the texture takes it.
    int RowsSent;
};

// Sides that halve evenly have their second level made band by band; the others are made whole at the end.
const StorageCase StorageCases[] = {
    {"square-colour-part-sent", 1024, 1024, true, 300},
    {"square-data-all-sent", 1024, 1024, false, 1024},
    {"wide-colour-part-sent", 1024, 512, true, 256},
    {"uneven-colour-part-sent", 600, 520, true, 300},
};

/// One quad that fills most of the view, drawn with one picture after another.
class TextureStorageTest : public RenderFixture {
protected:
    /// The picture as drawn large and small, so that the full size and the smaller levels all show.
    std::vector<engine::ReadbackResult> Draw(const std::shared_ptr<Texture>& picture, const std::string& sample)
    {
        if (!_quad) {
            _quad = &MakeQuad({0, 0, 0}, glm::vec4(1), 2);
            _camera = &MakeCamera({0, 0, -1.5F}, {0, 0, 1}, 90);
        }
        _quad->SharedMaterial()->SetTexture("_BaseMap", picture);
        std::vector<engine::ReadbackResult> pictures;
        for (const int size : {512, 96, 24})
            pictures.push_back(Render(*_camera, fmt::format("{}-{}", sample, size), size, size));
        return pictures;
    }

    static std::shared_ptr<Texture> Picture(const std::vector<std::uint8_t>& pixels, int width, int height, bool srgb)
    {
        auto picture = std::make_shared<Texture>(1, 1, srgb, true);
        picture->Filter = FilterMode::Trilinear;
        picture->SetPixels(width, height, pixels);
        return picture;
    }

private:
    engine::MeshRenderer* _quad = nullptr;
    engine::Camera* _camera = nullptr;
};

TEST_F(TextureStorageTest, StorageSentRowsAheadDrawsEveryLevelAsAnOrdinaryUploadDoes)
{
    for (const StorageCase& test : StorageCases) {
        SCOPED_TRACE(test.Name);
        const std::vector<std::uint8_t> pixels = Noise(test.Width, test.Height);
        const auto expected =
            Draw(Picture(pixels, test.Width, test.Height, test.Srgb), fmt::format("{}-ordinary", test.Name));

        TextureStorage storage(test.Width, test.Height, test.Srgb, true);
        // Rows arrive as a decoder finishes them; a band goes only once it is whole.
        for (int rows = 0; rows < test.RowsSent; rows += 100)
            storage.SendRows(pixels.data(), rows);
        storage.SendRows(pixels.data(), test.RowsSent);
        auto ahead = Picture(pixels, test.Width, test.Height, test.Srgb);
        ahead->TakeStorage(storage);
        const auto drawn = Draw(ahead, fmt::format("{}-ahead", test.Name));

        ASSERT_EQ(drawn.size(), expected.size());
        for (std::size_t i = 0; i < drawn.size(); ++i)
            EXPECT_TRUE(drawn[i].Rgba == expected[i].Rgba) << "drawn at " << drawn[i].Width << " pixels";
    }
}

TEST_F(TextureStorageTest, StorageOfAnotherSizeOrKindIsLeftAndTheTextureUploadsItself)
{
    const std::vector<std::uint8_t> pixels = Noise(64, 64);
    const auto expected = Draw(Picture(pixels, 64, 64, true), "unfitting-ordinary");
    for (const auto& [width, srgb] : {std::pair{64, false}, std::pair{32, true}}) {
        TextureStorage storage(width, 64, srgb, true);
        storage.SendRows(pixels.data(), 64);
        auto picture = Picture(pixels, 64, 64, true);
        picture->TakeStorage(storage);
        const auto drawn = Draw(picture, "unfitting-storage");
        for (std::size_t i = 0; i < drawn.size(); ++i)
            EXPECT_TRUE(drawn[i].Rgba == expected[i].Rgba) << "drawn at " << drawn[i].Width << " pixels";
    }
}

} // namespace
