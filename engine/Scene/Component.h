#pragma once

#include "Core/Lifetime.h"
#include "Core/Task.h"

#include <cstdint>
#include <string>
#include <typeinfo>

namespace engine {

class Object;
class Transform;

/// Behaviour attached to an object. The engine calls, in this order: `OnCreated` (once, when the object first
/// is active), `OnEnabled`, `OnStart` (once, before the first update), `OnUpdate` and `OnLateUpdate` every
/// frame while enabled on an active object, `OnDisabled`, and `OnDestroyed` (once). An exception that leaves
/// one of them is logged as an exception entry and the frame goes on.
class Component : public Lifetime {
public:
    Component() = default;
    ~Component() override;

    engine::Object& Object() const { return *_object; }
    engine::Transform& Transform() const;

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    /// Enabled, on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;

    /// Runs a task owned by this component: it ends when the component is destroyed.
    void StartTask(Task<> task);
    /// Runs a frame-stepped routine: it also ends when the object is deactivated.
    void StartRoutine(Task<> routine);
    /// Ends every routine of this component.
    void StopRoutines();

    /// The demangled class name, for log lines.
    std::string TypeName() const;

protected:
    virtual void OnCreated() {}
    virtual void OnEnabled() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnDisabled() {}
    virtual void OnDestroyed() {}

private:
    friend class Object;
    friend class World;
    friend void Destroy(engine::Object*);
    friend void Destroy(Component*);

    engine::Object* _object = nullptr;
    const std::type_info* _type = nullptr;
    std::uint64_t _order = 0;
    bool _enabled = true;
    bool _created = false;
    bool _enabledCalled = false;
    bool _started = false;
    bool _destroyed = false;
    bool _pendingDestroy = false;
};

} // namespace engine
