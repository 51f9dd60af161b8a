#include "Canvas/InputModule.h"

#include "Canvas/EventSystem.h"

namespace engine::ui {

void InputModule::OnEnabled()
{
    EventSystem::Current().AddModule(*this);
}

void InputModule::OnDisabled()
{
    EventSystem::Current().RemoveModule(*this);
}

void InputModule::OnLateUpdate()
{
    // Late, so that the pointers have reported this frame's poses and presses in their updates.
    EventSystem::Current().RunModules();
}

} // namespace engine::ui
