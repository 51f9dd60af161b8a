/*
 * Sets up a GLES context with no window through EGL's surfaceless platform, and supplies a drawer
 * that fills each target with a plain colour. Create builds display, config and context in turn
 * and reports the first failure as text; the resulting object owns the context but not the
 * display. The drawer issues its GL calls on whichever context is current when it runs, so
 * MakeCurrent has to come before drawing.
 */
#include "SurfacelessGpu.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <fmt/format.h>
#include <memory>

namespace testing_support {

using engine::EyeView;
using engine::RenderTarget;

namespace {

constexpr int GlesMajorVersion = 3;

// eglGetError reports on the latest EGL call of this thread and then resets, so this has to run
// straight after the failure and before any cleanup such as eglTerminate.
std::string EglError(const char* call)
{
    return fmt::format("{} failed (EGL error 0x{:X})", call, eglGetError());
}

} // namespace

std::unique_ptr<SurfacelessGpu> SurfacelessGpu::Create(std::string& error)
{
    // An extension function, so it is looked up at run time and may be null.
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error = "EGL has no platform displays";
        return nullptr;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        error = EglError("eglInitialize(surfaceless)");
        return nullptr;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES3_BIT,
                                       EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // eglChooseConfig can succeed and still match nothing, hence the check of the count. The API
    // is bound before the context is created because eglCreateContext makes a context for the
    // thread's current API.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs == 0
        || !eglBindAPI(EGL_OPENGL_ES_API)) {
        error = EglError("eglChooseConfig");
        eglTerminate(display);
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, GlesMajorVersion, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = EglError("eglCreateContext");
        eglTerminate(display);
        return nullptr;
    }
    // The constructor is private, out of reach of make_unique. Once the handles are stored, the
    // object owns the context, so the failure return below frees it through the destructor.
    auto gpu = std::unique_ptr<SurfacelessGpu>(new SurfacelessGpu());
    gpu->_handles = {display, config, context, reinterpret_cast<void* (*)(const char*)>(eglGetProcAddress)};
    gpu->MakeCurrent();
    // MakeCurrent returns nothing, so success is judged by which context is current afterwards.
    if (eglGetCurrentContext() != context) {
        error = EglError("eglMakeCurrent(surfaceless)");
        return nullptr;
    }
    return gpu;
}

SurfacelessGpu::~SurfacelessGpu()
{
    // Unbinds only its own context; another one that has since been made current on this thread
    // stays bound.
    if (eglGetCurrentContext() == _handles.Context)
        eglMakeCurrent(_handles.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // The display is left initialised: EGL hands every caller the same display for the same platform, and
    // terminating it would pull it from under anyone else drawing on it.
    eglDestroyContext(_handles.Display, _handles.Context);
}

// Binds the context with neither a draw nor a read surface, so pictures go to textures through a
// framebuffer object.
void SurfacelessGpu::MakeCurrent()
{
    eglMakeCurrent(_handles.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, _handles.Context);
}

namespace {

// The framebuffer that the clearing draws through, freed with the drawer while a context is current.
struct ClearTarget {
    GLuint Framebuffer = 0;
    // Even counts clear red and odd ones green, so calls 0, 1, 2, 3 give left, right, left, right.
    // Flat pictures do not advance it.
    int EyesDrawn = 0;
    // The name stays 0 until a texture target is first drawn, and GL may only be called with a
    // context current.
    ~ClearTarget()
    {
        if (Framebuffer != 0 && eglGetCurrentContext() != EGL_NO_CONTEXT)
            glDeleteFramebuffers(1, &Framebuffer);
    }
};

} // namespace

// The state is shared, so copies of the drawer use one framebuffer and one count, and the last
// copy to go frees it.
EyeDrawer ClearEachEye()
{
    auto state = std::make_shared<ClearTarget>();
    return [state](const RenderTarget& target, const EyeView* eye) {
        if (target.Type == RenderTarget::Kind::ExternalTexture) {
            // Generated on first use, because no context need be current when the drawer is made.
            if (state->Framebuffer == 0)
                glGenFramebuffers(1, &state->Framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, state->Framebuffer);
            // Attached anew on each call, since the texture can differ from one call to the next.
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.GlTexture, 0);
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        glViewport(0, 0, target.Width, target.Height);
        // The displays draw the left eye first, then the right.
        if (!eye)
            glClearColor(0.1F, 0.2F, 0.9F, 1);
        else if (state->EyesDrawn++ % 2 == 0)
            glClearColor(0.9F, 0.1F, 0.1F, 1);
        else
            glClearColor(0.1F, 0.9F, 0.1F, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (target.Type == RenderTarget::Kind::ExternalTexture) {
            // Detaches the texture, which belongs to the caller, so that the framebuffer keeps no
            // hold on it between calls.
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
    };
}

} // namespace testing_support
