#pragma once

#include "Render/Texture.h"

#include <cstdint>
#include <memory>

namespace engine {

namespace gl {
struct RenderTextureGpu;
}

enum class RenderTextureFormat {
    /// 8 bits a channel. With `Srgb` the texture stores colours encoded and reads them back linear.
    Rgba8,
    /// Half floats: linear, HDR.
    Rgba16F,
};

struct RenderTextureDesc {
    int Width = 256;
    int Height = 256;
    RenderTextureFormat Format = RenderTextureFormat::Rgba8;
    bool Srgb = true;
    /// 0, 16 or 24 bits.
    int DepthBits = 24;
    /// 1, or 4 for a camera that draws into it to multisample its scene (resolved before it lands here). Blits
    /// are never multisampled.
    int Samples = 1;
    /// Mipmaps are regenerated after every render into it.
    bool AutoMipmaps = false;
};

/// A texture that cameras and blits draw into, and that materials then sample. Its GL objects are made on first
/// use and rebuilt when `Desc` changes size.
class RenderTexture : public TextureBase {
public:
    explicit RenderTexture(RenderTextureDesc desc);
    ~RenderTexture() override;
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    const RenderTextureDesc& Desc() const { return _desc; }
    int Width() const override { return _desc.Width; }
    int Height() const override { return _desc.Height; }
    /// Changes the size; the contents are lost.
    void Resize(int width, int height);

    std::uint32_t GlName() override;
    gl::RenderTextureGpu& Gpu();

private:
    RenderTextureDesc _desc;
    std::unique_ptr<gl::RenderTextureGpu> _gpu;
};

} // namespace engine
