#pragma once

#include "Render/Material.h"
#include "Render/Texture.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace engine {

enum class AmbientMode {
    /// One colour.
    Flat,
    /// The skybox's top, horizon and bottom colours by the surface's facing, after `RefreshEnvironment`.
    Skybox,
    /// Sky, equator and ground colours set directly.
    Trilight,
};
enum class FogMode { Linear, Exponential, ExponentialSquared };
enum class DefaultReflectionMode { Skybox, Custom };

/// The scene-wide state of drawing for the running engine: ambient light, fog, the skybox, reflections and the
/// global shader keywords and textures. Colours are sRGB.
class RenderSettings {
public:
    static AmbientMode GetAmbientMode();
    static void SetAmbientMode(AmbientMode mode);
    static glm::vec4 AmbientLight();
    static void SetAmbientLight(glm::vec4 color);
    static void SetAmbientTrilight(glm::vec4 sky, glm::vec4 equator, glm::vec4 ground);
    static float AmbientIntensity();
    static void SetAmbientIntensity(float intensity);
    /// Recomputes the sky ambient from the skybox material, after its colours changed.
    static void RefreshEnvironment();

    static bool Fog();
    static void SetFog(bool on);
    static FogMode GetFogMode();
    static void SetFogMode(FogMode mode);
    static glm::vec4 FogColor();
    static void SetFogColor(glm::vec4 color);
    static float FogDensity();
    static void SetFogDensity(float density);
    static void SetFogRange(float start, float end);
    static float FogStart();
    static float FogEnd();

    static const std::shared_ptr<Material>& Skybox();
    static void SetSkybox(std::shared_ptr<Material> skybox);

    static float ReflectionIntensity();
    static void SetReflectionIntensity(float intensity);
    static DefaultReflectionMode GetDefaultReflectionMode();
    static void SetDefaultReflectionMode(DefaultReflectionMode mode);
    static const std::shared_ptr<TextureBase>& CustomReflection();
    static void SetCustomReflection(std::shared_ptr<TextureBase> cubemap);

    /// Global keywords are seen by every material as if it had them enabled.
    static void EnableKeyword(std::string_view keyword);
    static void DisableKeyword(std::string_view keyword);
    static bool IsKeywordEnabled(std::string_view keyword);
    /// Global textures fill texture properties that neither the material nor the property block sets.
    static void SetGlobalTexture(std::string_view name, std::shared_ptr<TextureBase> texture);
    static const std::shared_ptr<TextureBase>& GetGlobalTexture(std::string_view name);

    /// The highest LOD level drawn and the bias; kept for the mirrors, which save and restore them.
    static int MaximumLodLevel();
    static void SetMaximumLodLevel(int level);
    static float LodBias();
    static void SetLodBias(float bias);
};

} // namespace engine
