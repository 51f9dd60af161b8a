/*
 * Looks the render scene up in the current engine context's slots.
 */
#include "Render/RenderScene.h"

#include "Core/Context.h"

namespace engine {

RenderScene& RenderScene::Get()
{
    return Context::Current().Slot<RenderScene>();
}

} // namespace engine
