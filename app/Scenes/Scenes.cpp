#include "Scenes/Scenes.h"

namespace quamel::app {

void RegisterScenes(engine::World& world)
{
    world.RegisterScene("Boot", [](engine::World& w) { w.Create("AppEntry"); });
    world.RegisterScene("Home", [](engine::World& w) { w.Create("Home"); });
    world.RegisterScene("InRoom", [](engine::World& w) { w.Create("InRoom"); });
}

} // namespace quamel::app
