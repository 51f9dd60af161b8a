/*
 * Draws the scene around a reflection probe into the six faces of a cube texture, then builds that
 * texture's smaller levels. RenderProbe keeps the target in the caller's shared pointer and
 * replaces it when it is of another kind, has another size or belongs to an earlier GL generation.
 * For each face it builds a world-to-face matrix from the Faces table, binds the face and draws
 * the scene. The mipmaps come last, since they are made from the finished faces.
 */
#include "Render/Gl/GlProbe.h"

#include "Render/Gl/GlFrame.h"
#include "Render/RenderSettings.h"
#include "Scene/Object.h"

#include <GLES3/gl32.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace engine::gl {

namespace {

/// A cubemap that the renderer draws into.
class ProbeCubemap : public TextureBase {
public:
    // Storage for the whole mip chain is set aside at once: a size of 256 gives 1 + 8 = 9 levels,
    // and 100 gives 1 + 6 = 7. The framebuffer has no attachments until BindFace is called.
    ProbeCubemap(int size, bool hdr)
        : _size(size)
    {
        _generation = CurrentGeneration();
        const int levels = 1 + static_cast<int>(std::log2(size));
        glGenTextures(1, &_texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, _texture);
        glTexStorage2D(GL_TEXTURE_CUBE_MAP, levels, hdr ? GL_RGBA16F : GL_RGBA8, size, size);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenRenderbuffers(1, &_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, _depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
        glGenFramebuffers(1, &_fbo);
    }
    ~ProbeCubemap() override
    {
        // Names from an earlier generation are left alone, since the same numbers may now belong
        // to other objects.
        if (_generation != CurrentGeneration())
            return;
        glDeleteTextures(1, &_texture);
        glDeleteRenderbuffers(1, &_depth);
        glDeleteFramebuffers(1, &_fbo);
    }
    int Width() const override { return _size; }
    int Height() const override { return _size; }
    bool IsCube() const override { return true; }
    std::uint32_t GlName() override
    {
        if (_generation != CurrentGeneration())
            return 0;
        glBindTexture(GL_TEXTURE_CUBE_MAP, _texture);
        return _texture;
    }
    bool Valid(int size) const { return _size == size && _generation == CurrentGeneration(); }
    // The six faces share one depth buffer, which works because they are drawn one after another.
    void BindFace(int face)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                               static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), _texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depth);
    }
    void FilterMipmaps()
    {
        glBindTexture(GL_TEXTURE_CUBE_MAP, _texture);
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    }

private:
    int _size;
    std::uint64_t _generation = 0;
    GLuint _texture = 0;
    GLuint _depth = 0;
    GLuint _fbo = 0;
};

/// The axes of GL's cube faces: the face's direction, and the world directions of its s and t.
struct Face {
    glm::vec3 Forward, Right, Up;
};
// The rows follow GL's face targets (+X, -X, +Y, -Y, +Z, -Z), so a row's index can be added to
// GL_TEXTURE_CUBE_MAP_POSITIVE_X. In each row Right cross Up is minus Forward; this mirrored
// handedness is why RenderProbe inverts the culling.
constexpr Face Faces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
};

} // namespace

void RenderProbe(ReflectionProbe& probe, std::shared_ptr<TextureBase>& cubemap)
{
    const int size = std::clamp(probe.Resolution, 16, 2048);
    auto* existing = dynamic_cast<ProbeCubemap*>(cubemap.get());
    if (!existing || !existing->Valid(size)) {
        cubemap = std::make_shared<ProbeCubemap>(size, probe.Hdr);
        existing = static_cast<ProbeCubemap*>(cubemap.get());
    }
    const glm::vec3 origin = probe.Transform().Position() + probe.Center;
    ViewParams view;
    // With 90 degrees and an aspect of 1, the six views meet at their edges without gaps or
    // overlaps.
    view.Projection = glm::perspectiveLH_NO(glm::radians(90.0F), 1.0F, probe.NearClip, probe.FarClip);
    view.Eye = origin;
    view.CullingMask = probe.CullingMask & ~Layers::AfterPostMask;
    view.Clear = probe.ClearToSkybox && RenderSettings::Skybox() ? CameraClear::Skybox : CameraClear::Color;
    view.Background = probe.BackgroundColor;
    view.Shadows = false;
    view.PostProcessing = false;
    view.AfterPostStage = false;
    view.Width = view.Height = size;
    // Cube faces are laid out mirrored against our space, so each face is drawn with its winding turned round.
    view.InvertCulling = true;
    auto& state = FrameState::Get();
    state.RenderingProbe = true;
    for (int face = 0; face < 6; ++face) {
        const Face& axes = Faces[face];
        // glm indexes columns first, so the three axes end up as the rows of the matrix. For the
        // +X face and an origin of (2, 3, 4) the last column is (4, 3, -2, 1), and the point (7,
        // 3, 4) maps to (0, 0, 5), five units straight ahead.
        glm::mat4 worldToFace(1);
        worldToFace[0] = glm::vec4(axes.Right.x, axes.Up.x, axes.Forward.x, 0);
        worldToFace[1] = glm::vec4(axes.Right.y, axes.Up.y, axes.Forward.y, 0);
        worldToFace[2] = glm::vec4(axes.Right.z, axes.Up.z, axes.Forward.z, 0);
        worldToFace[3] =
            glm::vec4(-glm::dot(axes.Right, origin), -glm::dot(axes.Up, origin), -glm::dot(axes.Forward, origin), 1);
        view.View = worldToFace;
        existing->BindFace(face);
        glViewport(0, 0, size, size);
        RenderSceneInto(view);
    }
    state.RenderingProbe = false;
    existing->FilterMipmaps();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace engine::gl
