/*
 * Gives the renderer its GL context and the shader programs built in it. Start borrows the context
 * that is current on the thread, or makes a surfaceless one when there is none, then compiles
 * every program before it marks the device ready. The running device is a global that nested
 * engines hand back, so they must end in the reverse order of their start. Ownership of the
 * context decides the rest: a borrowed one is neither made current nor destroyed here.
 */
#include "Render/Gl/GlDevice.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Render/Gl/GlShaderSources.h"

#include <GLES3/gl32.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <fmt/format.h>

#include <atomic>
#include <stdexcept>

namespace engine::gl {

namespace {

// Starts at 1 because CurrentGeneration answers 0 when no device runs. Each start takes a new
// number, so a later device can be told from an earlier one.
std::atomic<std::uint64_t> nextGeneration{1};
// The device of the engine that runs now. Engines nest (a test's second engine), so each remembers the one
// it replaced and gives it back when it goes.
Device* running = nullptr;

// Reading the EGL error also clears it, so call this right after the failing call and before any
// other EGL call, clean-up included.
std::string EglError(const char* what)
{
    return fmt::format("{} failed (EGL error 0x{:04X})", what, eglGetError());
}

void* ProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

} // namespace

std::uint64_t CurrentGeneration()
{
    const Device* device = Device::Running();
    return device ? device->Generation() : 0;
}

Device& Device::Get()
{
    return Context::Current().Slot<Device>();
}

Device* Device::Running()
{
    return running;
}

Device::~Device()
{
    if (!_ready)
        return;
    // GL objects can only be deleted in their own context. The programs are released by hand below
    // because the members' own destructors would run after this body, when an owned context is
    // already gone.
    MakeCurrent();
    _programs.clear();
    _composite.reset();
    _bloom.reset();
    _present.reset();
    _shadowDepth.reset();
    _toonOutline.reset();
    if (_fullscreenVao)
        glDeleteVertexArrays(1, &_fullscreenVao);
    running = _replaced;
    if (_ownsContext) {
        auto display = static_cast<EGLDisplay>(_handles.Display);
        // Released first, since EGL puts off destroying a context that is still current. The
        // display is not terminated: another device may be using the same one. No context is
        // current afterwards, so an outer device with its own needs MakeCurrent before its next GL
        // call.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, static_cast<EGLContext>(_handles.Context));
    }
}

bool Device::Start(std::string& error)
{
    if (_ready)
        return true;
    if (EGLContext current = eglGetCurrentContext(); current != EGL_NO_CONTEXT) {
        // The window made its context current before handing over: share it rather than make another.
        EGLDisplay display = eglGetCurrentDisplay();
        EGLint configId = 0;
        eglQueryContext(display, current, EGL_CONFIG_ID, &configId);
        // A config id picks out exactly one config and makes EGL ignore other criteria, so this
        // finds the very config the context was made with.
        const EGLint attributes[] = {EGL_CONFIG_ID, configId, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        eglChooseConfig(display, attributes, &config, 1, &count);
        _handles = {display, config, current, &ProcAddress};
        _ownsContext = false;
    } else if (!CreateSurfaceless(error)) {
        return false;
    }
    _generation = nextGeneration++;
    // The device is made the running one before compiling, so whatever the Program constructors
    // call already sees it and its generation. A failure below puts the replaced device back.
    _replaced = running;
    running = this;
    if (!CompilePrograms(error)) {
        running = _replaced;
        _generation = 0;
        return false;
    }
    glGenVertexArrays(1, &_fullscreenVao);
    _ready = true;
    Log::Info("[Render] GPU ready: {} ({})", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
}

bool Device::CreateSurfaceless(std::string& error)
{
    // Mesa's surfaceless platform needs no window system, so this also works on a machine without
    // a display.
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        error = "no GL context: " + EglError("eglGetPlatformDisplay(surfaceless)");
        return false;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        error = "no GL context: " + EglError("eglInitialize");
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The attributes leave the surface type at EGL's default, window, which a surfaceless display
    // may not offer. Finding nothing is therefore no error: the null config asks for a context
    // without one, which EGL allows where it supports EGL_KHR_no_config_context.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        config = nullptr;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = "no GL context: " + EglError("eglCreateContext(OpenGL ES 3.2)");
        return false;
    }
    // With no surface there is no default framebuffer to draw to, so pictures must go to
    // framebuffer objects.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = "no GL context: " + EglError("eglMakeCurrent(surfaceless)");
        eglDestroyContext(display, context);
        return false;
    }
    // Stored only once everything has worked, so a failure above leaves no handle to a destroyed
    // context.
    _handles = {display, config, context, &ProcAddress};
    _ownsContext = true;
    return true;
}

// Needed where nested engines each own a context, as the other's may be current. The comparison
// spares a switch, which can force a flush, when this one already is.
void Device::MakeCurrent()
{
    if (!_ownsContext || !_handles.Context)
        return;
    auto context = static_cast<EGLContext>(_handles.Context);
    if (eglGetCurrentContext() != context)
        eglMakeCurrent(static_cast<EGLDisplay>(_handles.Display), EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

// Stops at the first program that throws and hands its message back as the error, so Start can
// report a shader failure without an exception reaching its caller.
bool Device::CompilePrograms(std::string& error)
{
    using namespace Sources;
    try {
        // Start may be called again after a failure that left some programs behind; clearing
        // avoids listing them twice.
        _programs.clear();
        _programs.push_back(std::make_unique<Program>("Lit", SurfaceVertex, LitFragment));
        _programs.push_back(std::make_unique<Program>("Unlit", SurfaceVertex, UnlitFragment));
        _programs.push_back(std::make_unique<Program>("ProceduralSky", FullscreenVertex, ProceduralSkyFragment));
        _programs.push_back(std::make_unique<Program>("CubemapSky", FullscreenVertex, CubemapSkyFragment));
        _programs.push_back(std::make_unique<Program>("ColorFloor", FullscreenVertex, ColorFloorFragment));
        _programs.push_back(std::make_unique<Program>("Copy", FullscreenVertex, CopyFragment));
        _programs.push_back(std::make_unique<Program>("Mirror", SurfaceVertex, MirrorFragment));
        _programs.push_back(std::make_unique<Program>("Text", TextVertex, TextFragment));
        _programs.push_back(std::make_unique<Program>("Toon", SurfaceVertex, ToonFragment));
        _toonOutline = std::make_unique<Program>("ToonOutline", ToonOutlineVertex, ToonFragment);
        _composite = std::make_unique<Program>("Composite", FullscreenVertex, CompositeFragment);
        _bloom = std::make_unique<Program>("Bloom", FullscreenVertex, BloomFragment);
        _present = std::make_unique<Program>("Present", FullscreenVertex, PresentFragment);
        _shadowDepth = std::make_unique<Program>("ShadowDepth", ShadowVertex, ShadowFragment);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    return true;
}

} // namespace engine::gl
