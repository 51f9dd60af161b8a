#pragma once

#include "Core/Task.h"
#include "Render/Texture.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Camera;
class Workers;

/// Decoded pixels: RGBA8, rows from the bottom up (as textures keep them).
struct ImagePixels {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgba;
};

/// How far a picture's decode has come, for a caller that sends its finished rows to the GPU while the rest decode.
/// The decoder shows its buffer while it fills it and withdraws it before it returns; a reader holds `Lock` while it
/// reads, so that the buffer cannot go from under it. Pictures that decode another way show nothing.
class DecodeProgress {
public:
    std::mutex& Lock() { return _lock; }
    /// The bottom-up pixels being filled, or null; read with `Lock` held.
    const std::uint8_t* Pixels() const { return _pixels; }
    /// How many rows from the top are final.
    int RowsDone() const { return _rows.load(std::memory_order_acquire); }

    void Show(const std::uint8_t* pixels)
    {
        std::lock_guard lock(_lock);
        _pixels = pixels;
    }
    void Finished(int rows) { _rows.store(rows, std::memory_order_release); }
    void Withdraw()
    {
        std::lock_guard lock(_lock);
        _pixels = nullptr;
    }

private:
    std::mutex _lock;
    const std::uint8_t* _pixels = nullptr;
    std::atomic<int> _rows = 0;
};

/// PNG and JPEG coding, the one place where pictures become bytes and back. Files come from strangers: sizes are
/// limited (`MaxSide` a side, `MaxPixels` in all) before decoding, and a broken file gives an error, never a
/// crash. Decoding and encoding touch no GPU and may run on a worker; the camera captures are main-thread only.
class Image {
public:
    static constexpr int MaxSide = 16384;
    static constexpr std::int64_t MaxPixels = 64LL * 1024 * 1024;

    /// Decodes PNG or JPEG, chosen by the signature. Throws `std::runtime_error` with a reason. Idle threads of
    /// `helpers`, where given, may share the work of a large picture; the call still returns with the picture whole.
    /// `progress`, where given, shows the rows as they are finished.
    static ImagePixels Decode(std::span<const std::uint8_t> bytes, Workers* helpers = nullptr,
                              DecodeProgress* progress = nullptr);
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
