#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The runtime's opaque handles, declared as the OpenXR headers declare them on 64-bit systems, so that the back
// end's own headers need not include them.
struct XrInstance_T;
struct XrSession_T;
struct XrSpace_T;
struct XrActionSet_T;
struct XrAction_T;
struct XrSwapchain_T;
struct XrHandTrackerEXT_T;
using XrInstance = XrInstance_T*;
using XrSession = XrSession_T*;
using XrSpace = XrSpace_T*;
using XrActionSet = XrActionSet_T*;
using XrAction = XrAction_T*;
using XrSwapchain = XrSwapchain_T*;
using XrHandTrackerEXT = XrHandTrackerEXT_T*;

namespace engine::openxr {

/// A call that the runtime refused, with the call's name and the runtime's name for the result.
class CallFailed : public std::runtime_error {
public:
    CallFailed(std::string message, int result)
        : std::runtime_error(std::move(message))
        , Result(result)
    {
    }
    const int Result;
};

/// Throws `CallFailed` when the result is an error; success codes such as "session not focused" pass.
void Check(XrInstance instance, int result, const char* call);

} // namespace engine::openxr
