#pragma once

#include "Scene/Component.h"

namespace engine::ui {

/// A source of UI input that the event system runs: once a frame every enabled module gets `UpdateModule`, and then
/// the current one `Process`, where it finds its pointers and hands them to `EventSystem::Dispatch`. The current
/// module stays current while it is enabled; when it is not, the first enabled module, in the order they were
/// enabled, takes over. Derived modules that override the enable callbacks call these.
class InputModule : public Component {
public:
    virtual void UpdateModule() {}
    virtual void Process() = 0;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnLateUpdate() override;
};

} // namespace engine::ui
