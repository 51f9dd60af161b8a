/*
 * Ties the three world shader names to the engine's own shaders as aliases, once only, however
 * often it is called.
 */
#include "Worlds/WorldShaders.h"

#include "Render/Shader.h"

namespace quamel {

void WorldShaders::Register()
{
    static const bool registered = [] {
        engine::Shader::Alias("Engine/Skybox/Procedural", ProceduralSky);
        engine::Shader::Alias("Engine/Blit/ColorFloor", AlbedoFloor);
        engine::Shader::Alias("Engine/Mirror", MirrorSurface);
        return true;
    }();
    (void)registered;
}

} // namespace quamel
