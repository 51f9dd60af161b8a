#pragma once

// The GPU side of meshes, textures and render textures, without GL's headers, so that the classes that own
// them need not see GL. Their GL work is in Gl/GlResources.cpp.
#include <cstdint>
#include <memory>

namespace engine {
class Mesh;
}

namespace engine::gl {

/// Which device made a GL name: names of a device that has gone are dropped, never deleted in another context.
std::uint64_t CurrentGeneration();

/// Uploaded vertex and index buffers of a mesh.
struct MeshUpload {
    ~MeshUpload();
    std::uint32_t Vao = 0;
    std::uint32_t Vbo = 0;
    std::uint32_t Ibo = 0;
    std::uint64_t Version = 0;
    std::uint64_t Generation = 0;
    std::size_t VertexCapacity = 0;
    std::size_t IndexCapacity = 0;
    /// The mesh's indices run past its vertices: it is not drawn until it changes.
    bool Refused = false;
    bool RefusalLogged = false;
    /// Uploads when the mesh changed; false when there is nothing to draw.
    bool Sync(engine::Mesh& mesh);
    void Release();
};

struct TextureUpload {
    ~TextureUpload();
    std::uint32_t Name = 0;
    std::uint64_t Version = 0;
    std::uint64_t Generation = 0;
    /// The size that a picture's storage was made for: it is fixed once made, so another size needs a new name.
    int Width = 0;
    int Height = 0;
    void Release();
};

/// The framebuffer and attachments of a render texture.
struct RenderTextureGpu {
    ~RenderTextureGpu();
    std::uint32_t Color = 0;
    std::uint32_t Depth = 0;
    std::uint32_t Fbo = 0;
    int Width = 0;
    int Height = 0;
    std::uint64_t Generation = 0;
    void Release();
};

} // namespace engine::gl
