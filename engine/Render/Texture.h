#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

namespace gl {
struct TextureUpload;
}

enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Repeat, Clamp, Mirror };

/// Anything a material can sample: a picture, a render texture or a cubemap.
class TextureBase {
public:
    virtual ~TextureBase() = default;
    std::string Name;
    FilterMode Filter = FilterMode::Bilinear;
    WrapMode Wrap = WrapMode::Repeat;
    /// The wrap along v where it differs from `Wrap` along u (a model's sampler may set them apart).
    std::optional<WrapMode> WrapV;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    /// Binds the texture's GL name, uploading first when needed; zero when it has none.
    virtual std::uint32_t GlName() = 0;
    virtual bool IsCube() const { return false; }
};

class Texture;

/// GPU storage made ahead for a picture that is still decoding: in a software renderer, making the storage of a large
/// picture is a good part of its upload. Main thread only, with the GPU running. A texture of its size and kind takes
/// it over (`Texture::TakeStorage`); storage that none takes is freed with this.
class TextureStorage {
public:
    TextureStorage(int width, int height, bool srgb, bool mipmaps);
    ~TextureStorage();
    TextureStorage(const TextureStorage&) = delete;
    TextureStorage& operator=(const TextureStorage&) = delete;

    /// Sends the rows of a picture still decoding that are final, `rows` from the top of the bottom-up `rgba`, in
    /// whole bands, with the next smaller level made under each band where the sizes let it be made so. The texture
    /// that takes the storage then sends only the rest.
    void SendRows(const std::uint8_t* rgba, int rows);

private:
    friend class Texture;
    bool Fits(const Texture& texture) const;
    /// Whether bands of the second level can be made as the whole level would be: sides that halve evenly all the way.
    bool HalvesEvenly() const;
    /// Sends the full-size rows [bottom, top), counted from the bottom, and makes the second level under them.
    void SendBand(const std::uint8_t* rgba, int bottom, int top);
    /// Sends what is left of `rgba` and makes the levels; the storage then holds the picture whole.
    void Complete(const std::uint8_t* rgba);

    int _width;
    int _height;
    bool _srgb;
    bool _mipmaps;
    /// Rows from the top sent so far.
    int _rowsSent = 0;
    std::unique_ptr<gl::TextureUpload> _gpu;
};

/// An RGBA8 picture with a CPU copy that stays readable. Rows run from the bottom (v = 0) up, as the quad
/// expects; `Image` turns files' top-down rows around. `Srgb` pictures hold colours, linear ones data
/// (normal, metal-roughness and occlusion maps). Changes reach the GPU at the next draw after `Apply`.
class Texture : public TextureBase {
public:
    Texture(int width, int height, bool srgb = true, bool mipmaps = true);
    ~Texture() override;

    int Width() const override { return _width; }
    int Height() const override { return _height; }
    bool Srgb() const { return _srgb; }
    bool Mipmaps() const { return _mipmaps; }

    /// Replaces the size and pixels at once; `rgba` holds width x height x 4 bytes, bottom row first.
    void SetPixels(int width, int height, std::vector<std::uint8_t> rgba);
    void SetPixel(int x, int y, glm::u8vec4 rgba);
    glm::u8vec4 GetPixel(int x, int y) const;
    const std::vector<std::uint8_t>& Pixels() const { return _pixels; }
    /// Sends the CPU copy to the GPU at the next draw.
    void Apply() { ++_version; }
    /// Sends it now, on the main thread with the GPU running, so that an importer can spread uploads over frames.
    void Upload() { GlName(); }
    /// Takes over storage made ahead for this texture's size and kind, before its first upload; main thread only.
    /// Storage that does not fit, or a texture that has its own already, leaves both as they are. Storage that has
    /// rows of this texture's picture already is completed from its pixels, and the texture is uploaded.
    void TakeStorage(TextureStorage& storage);

    std::uint32_t GlName() override;

    /// A 1 x 1 texture of one colour, shared and made once per engine.
    static std::shared_ptr<Texture> White();
    static std::shared_ptr<Texture> Black();
    /// A flat normal map.
    static std::shared_ptr<Texture> FlatNormal();

private:
    int _width;
    int _height;
    bool _srgb;
    bool _mipmaps;
    std::vector<std::uint8_t> _pixels;
    std::uint64_t _version = 1;
    std::unique_ptr<gl::TextureUpload> _gpu;
};

/// Six square faces in the order +x, -x, +y, -y, +z, -z, for a cubemap skybox. Faces are RGBA8 sRGB.
class Cubemap : public TextureBase {
public:
    explicit Cubemap(int size);
    ~Cubemap() override;
    int Width() const override { return _size; }
    int Height() const override { return _size; }
    bool IsCube() const override { return true; }
    /// One face's pixels, size x size x 4 bytes, bottom row first.
    void SetFace(int face, std::vector<std::uint8_t> rgba);
    /// The mean linear colour of a face.
    glm::vec3 FaceAverage(int face) const;
    std::uint32_t GlName() override;

private:
    int _size;
    std::vector<std::uint8_t> _faces[6];
    std::uint64_t _version = 1;
    std::unique_ptr<gl::TextureUpload> _gpu;
};

} // namespace engine
