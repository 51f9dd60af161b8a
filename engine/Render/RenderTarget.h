#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

/// What the platform's GL context is made of, for a headset runtime that must share it. The pointers are EGL's
/// display, config and context, and eglGetProcAddress; they are opaque here so that no EGL header leaks.
struct GpuHandles {
    void* Display = nullptr;
    void* Config = nullptr;
    void* Context = nullptr;
    void* (*GetProcAddress)(const char*) = nullptr;
};

/// Where a camera draws this frame.
struct RenderTarget {
    enum class Kind {
        /// The window's own framebuffer.
        Window,
        /// A colour texture that someone else owns, such as a headset's swapchain image.
        ExternalTexture,
    };
    Kind Type = Kind::Window;
    /// The GL texture name, for `ExternalTexture`.
    std::uint32_t GlTexture = 0;
    /// The layer of an array texture, or -1 for a plain 2D texture.
    int ArrayLayer = -1;
    int Width = 0;
    int Height = 0;
};

/// One eye's view for a frame, in the engine's left-handed space: where the eye is and how it projects.
struct EyeView {
    glm::vec3 Position{0};
    glm::quat Rotation{1, 0, 0, 0};
    /// Left, right, up and down half-angles of the view, in radians (left and down negative).
    float AngleLeft = -0.8F;
    float AngleRight = 0.8F;
    float AngleUp = 0.8F;
    float AngleDown = -0.8F;
};

} // namespace engine
