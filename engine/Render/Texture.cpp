/*
 * Holds pictures and cubemap faces as RGBA8 bytes in CPU memory, with a version number that tells
 * the GPU side when they have changed. SetPixels and SetFace raise the version themselves, while
 * SetPixel only writes bytes and needs an Apply after the last one. Before its first upload a
 * texture can also trade its empty GPU object for storage made ahead.
 */
#include "Render/Texture.h"

#include "Render/Color.h"
#include "Render/Gl/GlUploads.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {

std::shared_ptr<Texture> Solid(glm::u8vec4 rgba, bool srgb)
{
    auto texture = std::make_shared<Texture>(1, 1, srgb, false);
    texture->SetPixel(0, 0, rgba);
    texture->Apply();
    return texture;
}

} // namespace

Texture::Texture(int width, int height, bool srgb, bool mipmaps)
    : _width(std::max(width, 1))
    , _height(std::max(height, 1))
    , _srgb(srgb)
    , _mipmaps(mipmaps)
    , _pixels(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height) * 4, 255)
    , _gpu(std::make_unique<gl::TextureUpload>())
{
}

Texture::~Texture() = default;

bool TextureStorage::Fits(const Texture& texture) const
{
    return _gpu->Name && _width == texture.Width() && _height == texture.Height() && _srgb == texture.Srgb()
           && _mipmaps == texture.Mipmaps();
}

void Texture::TakeStorage(TextureStorage& storage)
{
    if (_gpu->Name || !storage.Fits(*this))
        return;
    // Rows sent during decoding cover only part of the picture, so the rest is sent from this
    // texture's pixels. Stamping the storage with the current version records that it already
    // holds them.
    if (storage._rowsSent > 0) {
        storage.Complete(_pixels.data());
        storage._gpu->Version = _version;
    }
    std::swap(_gpu, storage._gpu);
}

void Texture::SetPixels(int width, int height, std::vector<std::uint8_t> rgba)
{
    // Checked before anything is assigned, so a throw leaves the texture as it was. A 2 x 2
    // picture needs exactly 16 bytes.
    if (width <= 0 || height <= 0
        || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw std::invalid_argument("texture pixels do not match the size");
    _width = width;
    _height = height;
    _pixels = std::move(rgba);
    ++_version;
}

void Texture::SetPixel(int x, int y, glm::u8vec4 rgba)
{
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        return;
    // Rows are packed without padding: in a texture 4 wide, pixel (1, 2) starts at byte (2 * 4 +
    // 1) * 4 = 36.
    const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)) * 4;
    for (int c = 0; c < 4; ++c)
        _pixels[at + static_cast<std::size_t>(c)] = rgba[c];
}

glm::u8vec4 Texture::GetPixel(int x, int y) const
{
    x = std::clamp(x, 0, _width - 1);
    y = std::clamp(y, 0, _height - 1);
    const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)) * 4;
    return {_pixels[at], _pixels[at + 1], _pixels[at + 2], _pixels[at + 3]};
}

std::shared_ptr<Texture> Texture::White()
{
    static const auto white = Solid({255, 255, 255, 255}, true);
    return white;
}

std::shared_ptr<Texture> Texture::Black()
{
    static const auto black = Solid({0, 0, 0, 255}, true);
    return black;
}

std::shared_ptr<Texture> Texture::FlatNormal()
{
    // Made linear because these bytes are a direction, not a colour: 128, 128, 255 stands for
    // roughly (0, 0, 1), straight out of the surface.
    static const auto flat = Solid({128, 128, 255, 255}, false);
    return flat;
}

Cubemap::Cubemap(int size)
    : _size(std::max(size, 1))
    , _gpu(std::make_unique<gl::TextureUpload>())
{
    for (auto& face : _faces)
        face.assign(static_cast<std::size_t>(_size) * static_cast<std::size_t>(_size) * 4, 255);
}

Cubemap::~Cubemap() = default;

void Cubemap::SetFace(int face, std::vector<std::uint8_t> rgba)
{
    if (face < 0 || face >= 6 || rgba.size() != static_cast<std::size_t>(_size) * static_cast<std::size_t>(_size) * 4)
        throw std::invalid_argument("cubemap face does not match the size");
    _faces[face] = std::move(rgba);
    ++_version;
}

glm::vec3 Cubemap::FaceAverage(int face) const
{
    const auto& pixels = _faces[std::clamp(face, 0, 5)];
    // The mean is taken after conversion to linear, so a face half black and half white gives 0.5.
    // Alpha is left out, and doubles keep the long sum precise.
    glm::dvec3 sum(0);
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            sum[c] += Color::ToLinear(pixels[i + static_cast<std::size_t>(c)] / 255.0F);
    const double count = std::max<double>(1, static_cast<double>(pixels.size() / 4));
    return glm::vec3(sum / count);
}

} // namespace engine
