/*
 * Turns a failed OpenXR result into a `CallFailed` that names the call; success codes other than
 * `XR_SUCCESS` pass too.
 */
#include "Xr/OpenXr/OpenXrHandles.h"

#include <fmt/format.h>
#include <openxr/openxr.h>

namespace engine::openxr {

void Check(XrInstance instance, int result, const char* call)
{
    const auto code = static_cast<XrResult>(result);
    if (XR_SUCCEEDED(code))
        return;
    char name[XR_MAX_RESULT_STRING_SIZE] = {};
    // Naming a code takes an instance. Before there is one, or if naming fails, the number is
    // written, as in "XrResult -2".
    if (instance == XR_NULL_HANDLE || XR_FAILED(xrResultToString(instance, code, name)))
        fmt::format_to_n(name, sizeof(name) - 1, "XrResult {}", result);
    throw CallFailed(fmt::format("{} failed: {}", call, name), result);
}

} // namespace engine::openxr
