/*
 * Lets a component switch itself on and off and start work that it owns. The world is told of a
 * switch only when the component is created and its object active, and tasks go to the current
 * context's scheduler with the component as owner.
 */
#include "Scene/Component.h"

#include "Core/Log.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <cxxabi.h>
#include <memory>

namespace engine {

Component::~Component() = default;

engine::Transform& Component::Transform() const
{
    return _object->Transform;
}

void Component::SetEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    // Otherwise only the flag changes and no callback is due now.
    if (!_created || !_object->ActiveInHierarchy())
        return;
    if (enabled)
        _object->World().Enable(*this);
    else
        _object->World().Disable(*this);
}

bool Component::IsActiveAndEnabled() const
{
    // `_pendingDestroy` is not asked, so a component waiting for destruction can still count as
    // active.
    return _enabled && !_destroyed && _object->ActiveInHierarchy();
}

void Component::StartTask(Task<> task)
{
    if (_destroyed || _pendingDestroy)
        return;
    // The flag separates plain tasks (false) from routines (true); `StopRoutines` cancels with
    // true.
    Context::Current().Tasks().Start(std::move(task), this, false, TypeName());
}

void Component::StartRoutine(Task<> routine)
{
    // A routine needs an active object, as it would end at once anyway.
    if (_destroyed || _pendingDestroy || !_object->ActiveInHierarchy())
        return;
    Context::Current().Tasks().Start(std::move(routine), this, true, TypeName());
}

void Component::StopRoutines()
{
    Context::Current().Tasks().CancelOwnedBy(this, true);
}

std::string Component::TypeName() const
{
    int status = 0;
    // `__cxa_demangle` allocates with malloc, hence `std::free` as the deleter.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status),
                                                std::free);
    std::string text = status == 0 && name ? name.get() : typeid(*this).name();
    // Drops the namespaces: "engine::Camera" becomes "Camera".
    if (const auto colon = text.rfind("::"); colon != std::string::npos)
        text = text.substr(colon + 2);
    return text;
}

} // namespace engine
