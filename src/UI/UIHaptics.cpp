/*
 * Passes vibration requests on to the current XR device. Pulse clamps its values and chooses the
 * hands, then calls the static SendTo, which checks the device and controller on each send and
 * needs no instance. Get, OnCreated and OnDestroyed share _instance to keep a single component.
 */
#include "UI/UIHaptics.h"

#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/XrDevice.h"

#include <algorithm>

namespace quamel {

UIHaptics* UIHaptics::Get()
{
    if (UIHaptics* live = _instance.Get())
        return live;
    if (UIHaptics* found = engine::World::Current().FindFirst<UIHaptics>())
        return found;
    engine::Camera* camera = engine::Camera::Main();
    if (!camera)
        return nullptr;
    engine::Object& holder = engine::World::Current().Create("[QUAMEL_UIHaptics]", &camera->Transform());
    return &holder.AddComponent<UIHaptics>();
}

void UIHaptics::SendTo(engine::XrHand node, float amplitude, float duration)
{
    // A controller that is off or unbound has nothing to vibrate.
    engine::XrDevice* device = engine::XrDevice::Current();
    if (!device || !device->Controller(node).Active)
        return;
    device->SendHaptic(node, {.Amplitude = amplitude, .DurationSeconds = duration, .FrequencyHz = 0});
}

void UIHaptics::Pulse(Hand hand, float amplitude, float duration)
{
    amplitude = std::clamp(amplitude, 0.0F, 1.0F);
    // A zero or negative duration becomes 0.005 s rather than being dropped.
    duration = std::clamp(duration, MinDuration, MaxDuration);
    switch (hand) {
    case Hand::Left:
        SendTo(engine::XrHand::Left, amplitude, duration);
        break;
    case Hand::Right:
        SendTo(engine::XrHand::Right, amplitude, duration);
        break;
    case Hand::Both:
        SendTo(engine::XrHand::Left, amplitude, duration);
        SendTo(engine::XrHand::Right, amplitude, duration);
        break;
    }
}

void UIHaptics::OnCreated()
{
    if (_instance && _instance.Get() != this) {
        // A second component removes its whole object and leaves the registered one in place.
        engine::Destroy(&Object());
        return;
    }
    _instance = this;
}

void UIHaptics::OnDestroyed()
{
    // A rejected duplicate must not unregister the instance that stays.
    if (_instance.Get() == this)
        _instance.Reset();
}

} // namespace quamel
