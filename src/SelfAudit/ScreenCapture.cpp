#include "SelfAudit/ScreenCapture.h"

#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/RenderTexture.h"
#include "Scene/Object.h"

namespace quamel {

ScreenCapture::ScreenCapture(std::string tag, int width, int height)
    : _tag(std::move(tag))
    , _width(width)
    , _height(height)
{
}

ScreenCapture::~ScreenCapture()
{
    *_alive = false;
}

engine::Camera* ScreenCapture::FindCamera()
{
    engine::Camera* camera = _camera.Get();
    if (!camera || !camera->IsActiveAndEnabled())
        _camera = camera = engine::Camera::Main();
    return camera;
}

void ScreenCapture::Start(engine::Camera& camera, Done done)
{
    _busy = true;
    try {
        if (!_target)
            _target = std::make_shared<engine::RenderTexture>(engine::RenderTextureDesc{_width, _height});
        // The camera draws into our target once and then goes on as it was.
        const auto previousTarget = camera.TargetTexture;
        const bool wasEnabled = camera.Enabled();
        camera.TargetTexture = _target;
        try {
            camera.Render();
        } catch (...) {
            camera.TargetTexture = previousTarget;
            camera.SetEnabled(wasEnabled);
            throw;
        }
        camera.TargetTexture = previousTarget;
        camera.SetEnabled(wasEnabled);

        std::weak_ptr<bool> alive = _alive;
        engine::Graphics::RequestReadback(*_target,
                                          [this, alive, done = std::move(done)](engine::ReadbackResult pixels) {
                                              if (alive.expired())
                                                  return;
                                              _busy = false;
                                              done(pixels);
                                          });
    } catch (...) {
        _busy = false;
        throw;
    }
}

} // namespace quamel
