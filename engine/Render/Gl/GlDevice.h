#pragma once

#include "Render/Gl/GlProgram.h"
#include "Render/Gl/GlUploads.h"
#include "Render/RenderTarget.h"
#include "Render/Shader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::gl {

/// The GL context of a running engine, made surfaceless or adopted from the window, with the compiled programs
/// and the few objects every draw shares. Lives in the context's slot; `Start` makes it work.
class Device {
public:
    Device() = default;
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    static Device& Get();
    /// The running device, or null when none has started.
    static Device* Running();

    bool Start(std::string& error);
    bool Ready() const { return _ready; }
    GpuHandles Handles() const { return _handles; }
    std::uint64_t Generation() const { return _generation; }
    /// Makes the device's context current again, for a window that switched contexts.
    void MakeCurrent();

    Program& ProgramFor(ShaderKind kind) { return *_programs[static_cast<int>(kind)]; }
    Program& Composite() { return *_composite; }
    Program& Bloom() { return *_bloom; }
    Program& Present() { return *_present; }
    Program& ShadowDepth() { return *_shadowDepth; }
    /// The toon surface's outline pass.
    Program& ToonOutline() { return *_toonOutline; }
    std::uint32_t FullscreenVao() const { return _fullscreenVao; }

private:
    bool CreateSurfaceless(std::string& error);
    bool CompilePrograms(std::string& error);

    bool _ready = false;
    bool _ownsContext = false;
    GpuHandles _handles;
    std::uint64_t _generation = 0;
    std::vector<std::unique_ptr<Program>> _programs;
    std::unique_ptr<Program> _composite;
    std::unique_ptr<Program> _bloom;
    std::unique_ptr<Program> _present;
    std::unique_ptr<Program> _shadowDepth;
    std::unique_ptr<Program> _toonOutline;
    std::uint32_t _fullscreenVao = 0;
    Device* _replaced = nullptr;
};

} // namespace engine::gl
