#pragma once

#include "Xr/XrDevice.h"

#include <memory>
#include <string>

namespace engine {

/// A GLES 3 context with no window, made current on the calling thread: what a headset or `none` draws with
/// when no window made a context. It owns the context and frees it.
class SurfacelessGpu {
public:
    /// Null, with the reason in `error`, when EGL offers no surfaceless GLES 3 context.
    static std::unique_ptr<SurfacelessGpu> Create(std::string& error);
    ~SurfacelessGpu();
    SurfacelessGpu(const SurfacelessGpu&) = delete;
    SurfacelessGpu& operator=(const SurfacelessGpu&) = delete;

    const GpuHandles& Handles() const { return _handles; }
    void MakeCurrent();

private:
    SurfacelessGpu() = default;
    GpuHandles _handles;
};

/// Clears each eye (or the flat picture) to a colour of its own: left red, right green, flat blue. What the
/// display shows until a renderer draws, and what the display tests look for.
EyeDrawer ClearEachEye();

} // namespace engine
