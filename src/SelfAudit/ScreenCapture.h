#pragma once

#include "Core/Lifetime.h"
#include "Render/Graphics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quamel {

/// The capture that the periodic and the requested screenshots share: the main camera rendered once into an
/// off-screen target of its own and read back without waiting for the GPU. At most one capture is in flight; the
/// target is made at the first capture and kept, at that size, until the capture dies.
class ScreenCapture {
public:
    /// The pixels, on the main thread some frames after `Start`; not called once the capture is gone.
    using Done = std::function<void(const engine::ReadbackResult& pixels)>;

    ScreenCapture(std::string tag, int width, int height);
    ~ScreenCapture();

    bool Busy() const { return _busy; }
    /// Takes the last camera again while it is active and enabled, else the scene's main camera; none without.
    engine::Camera* FindCamera();
    /// Renders the camera now and starts the read-back. Throws when the render or the read-back cannot start,
    /// leaving the capture idle.
    void Start(engine::Camera& camera, Done done);

private:
    std::string _tag;
    int _width;
    int _height;
    bool _busy = false;
    engine::Ref<engine::Camera> _camera;
    std::shared_ptr<engine::RenderTexture> _target;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quamel
