#pragma once

#include "Core/Task.h"
#include "Render/Texture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Camera;

/// Decoded pixels: RGBA8, rows from the bottom up (as textures keep them).
struct ImagePixels {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgba;
};

/// PNG and JPEG coding, the one place where pictures become bytes and back. Files come from strangers: sizes are
/// limited (`MaxSide` a side, `MaxPixels` in all) before decoding, and a broken file gives an error, never a
/// crash. Decoding and encoding touch no GPU and may run on a worker; the camera captures are main-thread only.
class Image {
public:
    static constexpr int MaxSide = 16384;
    static constexpr std::int64_t MaxPixels = 64LL * 1024 * 1024;

    /// Decodes PNG or JPEG, chosen by the signature. Throws `std::runtime_error` with a reason.
    static ImagePixels Decode(std::span<const std::uint8_t> bytes);
    /// The width and height that a PNG or JPEG header gives, read without decoding; none for what is neither.
    static std::optional<glm::ivec2> ReadSize(std::span<const std::uint8_t> bytes);
    /// Into a readable texture (sRGB unless told otherwise).
    static std::shared_ptr<Texture> DecodeTexture(std::span<const std::uint8_t> bytes, bool srgb = true,
                                                  bool mipmaps = true);
    /// Decodes into an existing texture, replacing its size and pixels; false (and a texture unchanged) on a
    /// broken file.
    static bool LoadInto(Texture& texture, std::span<const std::uint8_t> bytes);

    /// RGBA8 or RGB8 PNG of bottom-up rows.
    static std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba,
                                               bool withAlpha = true);
    static std::vector<std::uint8_t> EncodePng(const Texture& texture, bool withAlpha = true);

    /// Renders the camera once into an off-screen target of this size and gives it as PNG bytes, without
    /// waiting for the GPU inside the frame; the camera's own target is left as it was.
    static Task<std::vector<std::uint8_t>> CaptureCameraPng(Camera& camera, int width, int height,
                                                            bool withAlpha = true);
    /// The same, waiting for the pixels now.
    static std::vector<std::uint8_t> CaptureCameraPngNow(Camera& camera, int width, int height, bool withAlpha = true);
    /// Writes bytes through a temporary sibling, so that a reader never sees half a file; throws with the reason.
    static void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
};

} // namespace engine
