/*
 * Keeps the GPU copies of meshes, textures, cubemaps and render textures in step with their CPU
 * side. Each copy remembers the GL generation it was made in, and those filled from CPU data also
 * remember the version they hold; a mismatch leads to a new upload or new objects on next use.
 * Names from an earlier generation are set to 0 without being deleted, and a current generation of
 * 0 means nothing can be made. TextureStorage instead takes a picture in bands while it is still
 * decoding, and Complete finishes its mipmaps.
 */
#include "Render/Gl/GlUploads.h"

#include "Core/Log.h"
#include "Render/Mesh.h"
#include "Render/RenderTexture.h"
#include "Render/Texture.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace engine::gl {

namespace {

// Position 3, normal 3, tangent 4, colour 4 and two UV sets of 2 each. FillVertices and
// SetupLayout both depend on this order.
constexpr int FloatsPerVertex = 18;

/// Levels from the full size down to 1 x 1.
int MipLevels(int width, int height)
{
    // The bit width of the longer side is the number of halvings down to 1, plus one: 1024 x 256
    // gives 11 and 100 x 60 gives 7. The 1 in the list keeps an empty size at one level.
    return std::bit_width(static_cast<unsigned>(std::max({width, height, 1})));
}

/// Storage made once with every level: a texture given its levels one call at a time is copied whole again when its
/// mipmaps are made, which in a software renderer is most of an avatar's upload.
void MakeStorage(TextureUpload& gpu, int width, int height, bool srgb, bool mipmaps)
{
    glGenTextures(1, &gpu.Name);
    gpu.Generation = CurrentGeneration();
    glBindTexture(GL_TEXTURE_2D, gpu.Name);
    // Storage made this way cannot change its size afterwards, so a resized texture needs a new
    // name.
    glTexStorage2D(GL_TEXTURE_2D, mipmaps ? MipLevels(width, height) : 1, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, width,
                   height);
    gpu.Width = width;
    gpu.Height = height;
}

/// Rows of a picture's full size sent at a time while it decodes: each band made into the next level is one more blit,
/// and a blit has a cost of its own in a software renderer.
constexpr int BandRows = 256;

/// Makes rows [bottom, top) of a texture's level `level` - 1 into rows [bottom / 2, top / 2) of `level`, as GL makes a
/// whole level from the one above when it makes mipmaps; both rows are even, or the level is one row high. The
/// framebuffers bound before, and the scissor test that a view may have left on, are as they were after.
void BlitHalf(std::uint32_t texture, int level, int width, int bottom, int top)
{
    // A blit obeys the scissor test, which would cut off part of the level.
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    GLint readBefore = 0;
    GLint drawBefore = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBefore);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBefore);
    GLuint framebuffers[2] = {};
    glGenFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level - 1);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
    // For level 1 of a texture 1024 wide, rows [256, 512) are read at full width and written 512
    // wide into rows [128, 256). At exactly half size, linear filtering samples between four
    // texels and so averages each 2 x 2 block.
    const int levelWidth = std::max(1, width >> (level - 1));
    // A side that is down to one stays one.
    glBlitFramebuffer(0, bottom, levelWidth, top, 0, bottom / 2, std::max(1, levelWidth / 2),
                      std::max(bottom / 2 + 1, top / 2), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBefore));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBefore));
    glDeleteFramebuffers(2, framebuffers);
    if (scissored)
        glEnable(GL_SCISSOR_TEST);
}

// Reused between uploads, so that re-uploading a skinned mesh every frame allocates nothing.
std::vector<float>& Scratch()
{
    static std::vector<float> scratch;
    return scratch;
}

// Interleaves the mesh's separate arrays into one. An array that is missing or shorter than
// Positions is filled up with defaults: a normal along -Z, a tangent along +X, white, and UVs of
// zero.
void FillVertices(const Mesh& mesh, std::vector<float>& out)
{
    const std::size_t count = mesh.Positions.size();
    out.resize(count * FloatsPerVertex);
    for (std::size_t v = 0; v < count; ++v) {
        float* o = out.data() + v * FloatsPerVertex;
        const glm::vec3 p = mesh.Positions[v];
        const glm::vec3 n = v < mesh.Normals.size() ? mesh.Normals[v] : glm::vec3(0, 0, -1);
        const glm::vec4 t = v < mesh.Tangents.size() ? mesh.Tangents[v] : glm::vec4(1, 0, 0, 1);
        const glm::vec4 c = v < mesh.Colors.size() ? mesh.Colors[v] : glm::vec4(1);
        const glm::vec2 uv0 = v < mesh.Uv0.size() ? mesh.Uv0[v] : glm::vec2(0);
        const glm::vec2 uv1 = v < mesh.Uv1.size() ? mesh.Uv1[v] : glm::vec2(0);
        const float values[FloatsPerVertex] = {p.x, p.y, p.z, n.x, n.y, n.z,   t.x,   t.y,   t.z,
                                               t.w, c.r, c.g, c.b, c.a, uv0.x, uv0.y, uv1.x, uv1.y};
        std::copy(std::begin(values), std::end(values), o);
    }
}

// Needs the vertex array and its vertex buffer bound, as glVertexAttribPointer records both. The
// attributes start at bytes 0, 12, 24, 40, 56 and 64 of a 72-byte vertex.
void SetupLayout()
{
    constexpr GLsizei stride = FloatsPerVertex * sizeof(float);
    const int sizes[] = {3, 3, 4, 4, 2, 2};
    std::size_t offset = 0;
    for (GLuint attribute = 0; attribute < 6; ++attribute) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, sizes[attribute], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset * sizeof(float)));
        offset += static_cast<std::size_t>(sizes[attribute]);
    }
}

GLenum Filter(FilterMode mode, bool mipmaps)
{
    if (mode == FilterMode::Point)
        return mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    if (!mipmaps)
        return GL_LINEAR;
    // Without trilinear filtering the nearest level is picked and only the texels within it are
    // blended.
    return mode == FilterMode::Trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
}

GLenum Wrap(WrapMode mode)
{
    switch (mode) {
    case WrapMode::Clamp:
        return GL_CLAMP_TO_EDGE;
    case WrapMode::Mirror:
        return GL_MIRRORED_REPEAT;
    case WrapMode::Repeat:
        break;
    }
    return GL_REPEAT;
}

// Acts on the texture bound to `target`. Without `wrapV` both directions wrap alike. Magnifying
// never uses mipmaps, so its filter has just the two plain forms.
void ApplySampling(GLenum target, FilterMode filter, WrapMode wrap, bool mipmaps, std::optional<WrapMode> wrapV = {})
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(Filter(filter, mipmaps)));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(Wrap(wrap)));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(Wrap(wrapV.value_or(wrap))));
}

bool Stale(std::uint64_t generation)
{
    return generation != CurrentGeneration();
}

} // namespace

MeshUpload::~MeshUpload()
{
    Release();
}

void MeshUpload::Release()
{
    if (!Stale(Generation)) {
        glDeleteVertexArrays(1, &Vao);
        glDeleteBuffers(1, &Vbo);
        glDeleteBuffers(1, &Ibo);
    }
    // Cleared in either case, so that a second Release deletes nothing and the next Sync starts
    // afresh.
    Vao = Vbo = Ibo = 0;
    VertexCapacity = IndexCapacity = 0;
    Version = 0;
}

// Returns whether the mesh can be drawn. An unchanged mesh returns early with the answer of its
// last check, so the index scan and the upload run only for a new version or a new generation.
bool MeshUpload::Sync(Mesh& mesh)
{
    if (mesh.Positions.empty() || mesh.Indices.empty())
        return false;
    if (!Stale(Generation) && Version == mesh.Version() && (Vao || Refused))
        return !Refused;
    // Meshes come from strangers' files: an index past the vertices would have the GPU read beyond its buffer.
    const auto vertexCount = static_cast<std::uint32_t>(mesh.Positions.size());
    Refused = std::any_of(mesh.Indices.begin(), mesh.Indices.end(), [&](std::uint32_t i) { return i >= vertexCount; });
    if (Refused) {
        // Generation is about to become the current one, which would make names from the old one
        // look valid.
        if (Stale(Generation))
            Vao = Vbo = Ibo = 0;
        // Noting the version for a refused mesh as well keeps its indices from being scanned again
        // until it changes.
        Generation = CurrentGeneration();
        Version = mesh.Version();
        if (!RefusalLogged)
            Log::Warning("[Render] mesh '{}' has indices beyond its {} vertices; it is not drawn", mesh.Name,
                         vertexCount);
        RefusalLogged = true;
        return false;
    }
    if (Stale(Generation) || !Vao) {
        Vao = Vbo = Ibo = 0;
        VertexCapacity = IndexCapacity = 0;
        glGenVertexArrays(1, &Vao);
        glGenBuffers(1, &Vbo);
        glGenBuffers(1, &Ibo);
        Generation = CurrentGeneration();
        glBindVertexArray(Vao);
        glBindBuffer(GL_ARRAY_BUFFER, Vbo);
        SetupLayout();
        // The index buffer's binding is stored in the vertex array, so binding Vao below brings it
        // back. The GL_ARRAY_BUFFER binding is not stored there and has to be made each time.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, Ibo);
    }
    auto& vertices = Scratch();
    FillVertices(mesh, vertices);
    glBindVertexArray(Vao);
    glBindBuffer(GL_ARRAY_BUFFER, Vbo);
    const auto vertexBytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(float));
    // Capacities are counted in elements and only grow while the buffers live. After 100 vertices,
    // a version with 80 overwrites the first 80 * 72 = 5760 bytes and the capacity stays 100.
    if (mesh.Positions.size() > VertexCapacity) {
        glBufferData(GL_ARRAY_BUFFER, vertexBytes, vertices.data(), GL_DYNAMIC_DRAW);
        VertexCapacity = mesh.Positions.size();
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, vertices.data());
    }
    const auto indexBytes = static_cast<GLsizeiptr>(mesh.Indices.size() * sizeof(std::uint32_t));
    if (mesh.Indices.size() > IndexCapacity) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, mesh.Indices.data(), GL_STATIC_DRAW);
        IndexCapacity = mesh.Indices.size();
    } else {
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, mesh.Indices.data());
    }
    Version = mesh.Version();
    return true;
}

TextureUpload::~TextureUpload()
{
    Release();
}

// Setting the version and size back as well makes the next use build the texture from scratch.
void TextureUpload::Release()
{
    if (Name && !Stale(Generation))
        glDeleteTextures(1, &Name);
    Name = 0;
    Version = 0;
    Width = Height = 0;
}

RenderTextureGpu::~RenderTextureGpu()
{
    Release();
}

void RenderTextureGpu::Release()
{
    if (!Stale(Generation)) {
        glDeleteFramebuffers(1, &Fbo);
        glDeleteTextures(1, &Color);
        glDeleteRenderbuffers(1, &Depth);
    }
    Color = Depth = Fbo = 0;
    Width = Height = 0;
}

} // namespace engine::gl

namespace engine {

void Mesh::Upload()
{
    if (gl::CurrentGeneration() != 0)
        Gpu().Sync(*this);
}

// Without a GL context or with an empty size, the upload record exists but its name stays 0, and
// SendRows and Complete then do nothing.
TextureStorage::TextureStorage(int width, int height, bool srgb, bool mipmaps)
    : _width(width)
    , _height(height)
    , _srgb(srgb)
    , _mipmaps(mipmaps)
    , _gpu(std::make_unique<gl::TextureUpload>())
{
    if (gl::CurrentGeneration() != 0 && width > 0 && height > 0)
        gl::MakeStorage(*_gpu, width, height, srgb, mipmaps);
}

// Defaulted here, where TextureUpload is a complete type, as the unique_ptr needs in order to
// delete it.
TextureStorage::~TextureStorage() = default;

// Whether the second level can be made band by band. Sides that are powers of two, with a height
// of at least 512, make each band an even 256 rows, or 128 rows one level down. A height of 256
// would be a single band and gains nothing.
bool TextureStorage::HalvesEvenly() const
{
    return _mipmaps && std::has_single_bit(static_cast<unsigned>(_width))
           && std::has_single_bit(static_cast<unsigned>(_height)) && _height >= 2 * gl::BandRows;
}

// `rgba` is the whole picture and `rows` says how many rows are finished, counted from its last
// row in memory backwards. Only full bands go out, or the last short one. With a height of 600 and
// 300 rows ready, [344, 600) is sent; once all 600 are ready, [88, 344) and [0, 88) follow.
void TextureStorage::SendRows(const std::uint8_t* rgba, int rows)
{
    if (!_gpu->Name || _gpu->Generation != gl::CurrentGeneration())
        return;
    while (_rowsSent < _height && std::min(_height, _rowsSent + gl::BandRows) <= rows) {
        const int next = std::min(_height, _rowsSent + gl::BandRows);
        SendBand(rgba, _height - next, _height - _rowsSent);
        _rowsSent = next;
    }
}

void TextureStorage::SendBand(const std::uint8_t* rgba, int bottom, int top)
{
    glBindTexture(GL_TEXTURE_2D, _gpu->Name);
    // Rows lie directly behind one another in memory, with no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, bottom, _width, top - bottom, GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba + static_cast<std::size_t>(bottom) * static_cast<std::size_t>(_width) * 4);
    if (HalvesEvenly())
        gl::BlitHalf(_gpu->Name, 1, _width, bottom, top);
    // A software renderer queues the blit until something needs it; sent now, it runs while the picture decodes.
    glFlush();
}

// Sends what SendRows has not, as one band; if it was never called, that is the whole picture.
void TextureStorage::Complete(const std::uint8_t* rgba)
{
    if (!_gpu->Name || _gpu->Generation != gl::CurrentGeneration())
        return;
    if (_rowsSent < _height)
        SendBand(rgba, 0, _height - _rowsSent);
    _rowsSent = _height;
    // Bound again because no band may have been sent just now, and glGenerateMipmap works on the
    // bound texture.
    glBindTexture(GL_TEXTURE_2D, _gpu->Name);
    if (!_mipmaps)
        return;
    if (!HalvesEvenly()) {
        glGenerateMipmap(GL_TEXTURE_2D);
        return;
    }
    // The second level is whole already. The rest are made as GL makes them, a level from the one above, which a
    // software renderer does quicker by blits of our own than when asked to make them.
    const int levels = gl::MipLevels(_width, _height);
    // For 1024 x 512 there are 11 levels, so this makes 2 to 10. Level 2 is read from the 256 rows
    // of level 1, and level 10 from the single row of level 9.
    for (int level = 2; level < levels; ++level)
        gl::BlitHalf(_gpu->Name, level, _width, 0, std::max(1, _height >> (level - 1)));
}

// Returns the texture's name and leaves it bound to GL_TEXTURE_2D, uploading the pixels first if
// they changed. Without a GL context it returns 0.
std::uint32_t Texture::GlName()
{
    if (gl::CurrentGeneration() == 0)
        return 0;
    auto& gpu = *_gpu;
    if (gpu.Name && gpu.Generation == gl::CurrentGeneration() && gpu.Version == _version) {
        glBindTexture(GL_TEXTURE_2D, gpu.Name);
        // Set even when the pixels are current, so that a changed filter or wrap mode takes effect
        // without a new upload.
        gl::ApplySampling(GL_TEXTURE_2D, Filter, Wrap, _mipmaps, WrapV);
        return gpu.Name;
    }
    // This comes before the size check, so that Release is not given a name from another
    // generation.
    if (gpu.Generation != gl::CurrentGeneration())
        gpu.Name = 0;
    // The storage has a fixed size, so another size needs a new texture; with the same size the
    // pixels are replaced in place.
    if (gpu.Name && (gpu.Width != _width || gpu.Height != _height))
        gpu.Release();
    if (!gpu.Name)
        gl::MakeStorage(gpu, _width, _height, _srgb, _mipmaps);
    glBindTexture(GL_TEXTURE_2D, gpu.Name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, _pixels.data());
    if (_mipmaps)
        glGenerateMipmap(GL_TEXTURE_2D);
    gl::ApplySampling(GL_TEXTURE_2D, Filter, Wrap, _mipmaps, WrapV);
    gpu.Version = _version;
    return gpu.Name;
}

// Like Texture::GlName, but the cube texture stays bound to GL_TEXTURE_CUBE_MAP and its sampling
// is fixed, so it is set only with an upload.
std::uint32_t Cubemap::GlName()
{
    if (gl::CurrentGeneration() == 0)
        return 0;
    auto& gpu = *_gpu;
    if (gpu.Generation != gl::CurrentGeneration())
        gpu.Name = 0;
    if (gpu.Name && gpu.Version == _version) {
        glBindTexture(GL_TEXTURE_CUBE_MAP, gpu.Name);
        return gpu.Name;
    }
    if (!gpu.Name) {
        glGenTextures(1, &gpu.Name);
        gpu.Generation = gl::CurrentGeneration();
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, gpu.Name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // glTexImage2D gives each face new storage, so a changed size can keep the same texture name.
    // The faces must be in GL's order, starting with +X.
    for (int face = 0; face < 6; ++face)
        glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_SRGB8_ALPHA8, _size, _size, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, _faces[face].data());
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gpu.Version = _version;
    return gpu.Name;
}

RenderTexture::RenderTexture(RenderTextureDesc desc)
    : _desc(desc)
    , _gpu(std::make_unique<gl::RenderTextureGpu>())
{
    // GL refuses storage with a side of zero, so each side is at least 1. The GPU objects
    // themselves are made at the first call of Gpu().
    _desc.Width = std::max(_desc.Width, 1);
    _desc.Height = std::max(_desc.Height, 1);
    Wrap = WrapMode::Clamp;
}

RenderTexture::~RenderTexture() = default;

// Only the wanted size changes here; the next Gpu() call sees the difference and rebuilds the
// objects, and the old contents are lost.
void RenderTexture::Resize(int width, int height)
{
    _desc.Width = std::max(width, 1);
    _desc.Height = std::max(height, 1);
}

// Returns the GPU objects, rebuilding them when the size or the generation has changed. Building
// leaves framebuffer 0 bound, so callers have to bind their target after this call, not before it.
gl::RenderTextureGpu& RenderTexture::Gpu()
{
    auto& gpu = *_gpu;
    if (gpu.Fbo && gpu.Generation == gl::CurrentGeneration() && gpu.Width == _desc.Width && gpu.Height == _desc.Height)
        return gpu;
    // Has to run before Generation is updated, because Release uses the old value to decide
    // whether the names may be deleted.
    gpu.Release();
    if (gl::CurrentGeneration() == 0)
        return gpu;
    gpu.Generation = gl::CurrentGeneration();
    gpu.Width = _desc.Width;
    gpu.Height = _desc.Height;
    const bool isFloat = _desc.Format == RenderTextureFormat::Rgba16F;
    // The float format wins over the sRGB setting, as it stores linear values.
    const GLenum colorFormat = isFloat ? GL_RGBA16F : (_desc.Srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8);
    // From 24 bits up the depth buffer has 24, and below that 16; with zero bits none is made at
    // all.
    const GLenum depthFormat = _desc.DepthBits >= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
    const int levels = _desc.AutoMipmaps ? gl::MipLevels(_desc.Width, _desc.Height) : 1;

    glGenTextures(1, &gpu.Color);
    glBindTexture(GL_TEXTURE_2D, gpu.Color);
    glTexStorage2D(GL_TEXTURE_2D, levels, colorFormat, _desc.Width, _desc.Height);
    gl::ApplySampling(GL_TEXTURE_2D, Filter, Wrap, _desc.AutoMipmaps, WrapV);
    glGenFramebuffers(1, &gpu.Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, gpu.Fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gpu.Color, 0);
    if (_desc.DepthBits > 0) {
        glGenRenderbuffers(1, &gpu.Depth);
        glBindRenderbuffer(GL_RENDERBUFFER, gpu.Depth);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, _desc.Width, _desc.Height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gpu.Depth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return gpu;
}

std::uint32_t RenderTexture::GlName()
{
    auto& gpu = Gpu();
    glBindTexture(GL_TEXTURE_2D, gpu.Color);
    // With no texture made, these settings would land on GL's default texture.
    if (gpu.Color)
        gl::ApplySampling(GL_TEXTURE_2D, Filter, Wrap, _desc.AutoMipmaps, WrapV);
    return gpu.Color;
}

} // namespace engine
