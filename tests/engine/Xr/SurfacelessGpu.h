#pragma once

#include "Xr/XrDevice.h"

#include <memory>
#include <string>

namespace testing_support {

using engine::EyeDrawer;
using engine::GpuHandles;

/// A GLES 3 context with no window, made current on the calling thread, for the display tests that draw without
/// the renderer. It owns the context and frees it.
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

/// Clears each eye (or the flat picture) to a colour of its own: left red, right green, flat blue.
EyeDrawer ClearEachEye();

} // namespace testing_support
