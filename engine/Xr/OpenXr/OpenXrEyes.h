#pragma once

#include "Xr/OpenXr/OpenXrHandles.h"
#include "Xr/XrDevice.h"

#include <array>
#include <cstdint>
#include <vector>

namespace engine::openxr {

/// The two eyes of the stereo view: one GLES swapchain each, sized as the runtime recommends, the views
/// located each frame, and the projection layer that hands the drawn images back.
class OpenXrEyes {
public:
    OpenXrEyes() = default;
    ~OpenXrEyes();
    OpenXrEyes(const OpenXrEyes&) = delete;
    OpenXrEyes& operator=(const OpenXrEyes&) = delete;

    void Create(XrInstance instance, std::uint64_t system, XrSession session);
    void Destroy();

    /// Locates both eyes at `time` in `space`; false when the runtime cannot place them this frame.
    bool Locate(XrSpace space, std::int64_t time, std::array<EyeView, 2>& eyes);
    /// Draws each eye into its next swapchain image and ends the frame, with the projection layer when drawn.
    void EndFrame(XrSpace space, std::int64_t displayTime, bool draw, const std::array<EyeView, 2>& eyes,
                  const EyeDrawer& drawer);

private:
    struct Eye {
        XrSwapchain Swapchain = nullptr;
        std::vector<std::uint32_t> Images;
        int Width = 0;
        int Height = 0;
    };

    std::int64_t ChooseFormat() const;

    XrInstance _instance = nullptr;
    XrSession _session = nullptr;
    std::array<Eye, 2> _eyes;
    int _blendMode = 1;
    bool _located = false;
    // The located views as the runtime gave them, handed back unchanged in the projection layer: pose (position
    // then orientation) and the four angles.
    std::array<std::array<float, 11>, 2> _rawViews{};
};

} // namespace engine::openxr
