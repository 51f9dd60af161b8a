/*
 * Reads and writes the settings in the current context's render scene, which every accessor
 * reaches through `S`. Setters only store their value, some after clamping it at zero, and
 * recompute nothing. `RefreshEnvironment` is where data is derived: it boils the skybox material
 * down to three linear colours. Keywords and global textures are plain lists searched from the
 * front.
 */
#include "Render/RenderSettings.h"

#include "Render/Color.h"
#include "Render/RenderScene.h"

#include <algorithm>

namespace engine {

namespace {

RenderScene::SceneSettings& S()
{
    return RenderScene::Get().Settings;
}

// `GetGlobalTexture` returns a reference, so a miss needs a null pointer that outlives the call.
const std::shared_ptr<TextureBase> noTexture;

glm::vec3 Linear(const Material& sky, const char* name)
{
    return glm::vec3(sky.GetColorLinear(name));
}

} // namespace

AmbientMode RenderSettings::GetAmbientMode()
{
    return S().Ambient;
}
void RenderSettings::SetAmbientMode(AmbientMode mode)
{
    S().Ambient = mode;
}
glm::vec4 RenderSettings::AmbientLight()
{
    return S().AmbientLight;
}
void RenderSettings::SetAmbientLight(glm::vec4 color)
{
    S().AmbientLight = color;
}

void RenderSettings::SetAmbientTrilight(glm::vec4 sky, glm::vec4 equator, glm::vec4 ground)
{
    S().AmbientSky = sky;
    S().AmbientEquator = equator;
    S().AmbientGround = ground;
}

float RenderSettings::AmbientIntensity()
{
    return S().AmbientIntensity;
}
void RenderSettings::SetAmbientIntensity(float intensity)
{
    // A negative intensity becomes 0, so ambient light can't be subtracted: -0.5 is stored as 0.
    S().AmbientIntensity = std::max(intensity, 0.0F);
}

void RenderSettings::RefreshEnvironment()
{
    auto& settings = S();
    const Material* sky = settings.Skybox.get();
    if (!sky) {
        // Without a skybox the sky colours go black; leaving the old ones would keep the light of
        // a sky that is gone.
        settings.SkySky = settings.SkyEquator = settings.SkyGround = glm::vec3(0);
        return;
    }
    // The gradient sky already has its three colours. Exposure scales them after the conversion to
    // linear, so an exposure of 2 doubles the light.
    if (sky->Shader()->Kind == ShaderKind::ProceduralSky) {
        const float exposure = sky->GetFloat("_Exposure");
        settings.SkySky = Linear(*sky, "_TopColor") * exposure;
        settings.SkyEquator = Linear(*sky, "_HorizonColor") * exposure;
        settings.SkyGround = Linear(*sky, "_BottomColor") * exposure;
        return;
    }
    // The cast gives null both for an unset texture and for one that isn't a `Cubemap`; either way
    // the sky colours go black.
    const auto* cube = dynamic_cast<const Cubemap*>(sky->GetTexture("_Tex").get());
    if (!cube) {
        settings.SkySky = settings.SkyEquator = settings.SkyGround = glm::vec3(0);
        return;
    }
    const float exposure = sky->GetFloat("_Exposure");
    const glm::vec3 tint = Linear(*sky, "_Tint") * exposure;
    // Cubemap faces come in the order +X, -X, +Y, -Y, +Z, -Z, so 2 looks up and 3 looks down.
    constexpr int PositiveY = 2;
    constexpr int NegativeY = 3;
    settings.SkySky = cube->FaceAverage(PositiveY) * tint;
    settings.SkyGround = cube->FaceAverage(NegativeY) * tint;
    // The horizon is the plain mean of the four side faces: reds of 0.2, 0.4, 0.6 and 0.8 give 2.0
    // * 0.25 = 0.5 before the tint.
    settings.SkyEquator =
        (cube->FaceAverage(0) + cube->FaceAverage(1) + cube->FaceAverage(4) + cube->FaceAverage(5)) * 0.25F * tint;
}

bool RenderSettings::Fog()
{
    return S().Fog;
}
void RenderSettings::SetFog(bool on)
{
    S().Fog = on;
}
FogMode RenderSettings::GetFogMode()
{
    return S().FogKind;
}
void RenderSettings::SetFogMode(FogMode mode)
{
    S().FogKind = mode;
}
glm::vec4 RenderSettings::FogColor()
{
    return S().FogColor;
}
void RenderSettings::SetFogColor(glm::vec4 color)
{
    S().FogColor = color;
}
float RenderSettings::FogDensity()
{
    return S().FogDensity;
}
void RenderSettings::SetFogDensity(float density)
{
    S().FogDensity = std::max(density, 0.0F);
}

void RenderSettings::SetFogRange(float start, float end)
{
    S().FogStart = start;
    S().FogEnd = end;
}

float RenderSettings::FogStart()
{
    return S().FogStart;
}
float RenderSettings::FogEnd()
{
    return S().FogEnd;
}

const std::shared_ptr<Material>& RenderSettings::Skybox()
{
    return S().Skybox;
}
void RenderSettings::SetSkybox(std::shared_ptr<Material> skybox)
{
    // The ambient sky colours stay as they were; call `RefreshEnvironment` afterwards to take them
    // from the new material.
    S().Skybox = std::move(skybox);
}

float RenderSettings::ReflectionIntensity()
{
    return S().ReflectionIntensity;
}
void RenderSettings::SetReflectionIntensity(float intensity)
{
    S().ReflectionIntensity = std::max(intensity, 0.0F);
}
DefaultReflectionMode RenderSettings::GetDefaultReflectionMode()
{
    return S().ReflectionMode;
}
void RenderSettings::SetDefaultReflectionMode(DefaultReflectionMode mode)
{
    S().ReflectionMode = mode;
}
const std::shared_ptr<TextureBase>& RenderSettings::CustomReflection()
{
    return S().CustomReflection;
}

void RenderSettings::SetCustomReflection(std::shared_ptr<TextureBase> cubemap)
{
    S().CustomReflection = std::move(cubemap);
}

void RenderSettings::EnableKeyword(std::string_view keyword)
{
    // The check keeps each keyword in the list once.
    if (!IsKeywordEnabled(keyword))
        S().Keywords.emplace_back(keyword);
}

void RenderSettings::DisableKeyword(std::string_view keyword)
{
    std::erase(S().Keywords, keyword);
}

bool RenderSettings::IsKeywordEnabled(std::string_view keyword)
{
    const auto& keywords = S().Keywords;
    return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

void RenderSettings::SetGlobalTexture(std::string_view name, std::shared_ptr<TextureBase> texture)
{
    // Names that stand for one property share an entry: setting "_MainTex" and then "_BaseMap"
    // replaces the first texture.
    const int id = ShaderProperty::Canonical(ShaderProperty::Id(name));
    for (auto& [key, value] : S().GlobalTextures)
        if (key == id) {
            // A null texture keeps its entry, and `GetGlobalTexture` then returns null just as for
            // a name never set.
            value = std::move(texture);
            return;
        }
    // A new entry may move the list's storage, so a reference from `GetGlobalTexture` must not be
    // held across this.
    S().GlobalTextures.emplace_back(id, std::move(texture));
}

const std::shared_ptr<TextureBase>& RenderSettings::GetGlobalTexture(std::string_view name)
{
    const int id = ShaderProperty::Canonical(ShaderProperty::Id(name));
    for (const auto& [key, value] : S().GlobalTextures)
        if (key == id)
            return value;
    return noTexture;
}

int RenderSettings::MaximumLodLevel()
{
    return S().MaxLod;
}
void RenderSettings::SetMaximumLodLevel(int level)
{
    S().MaxLod = level;
}
float RenderSettings::LodBias()
{
    return S().LodBias;
}
void RenderSettings::SetLodBias(float bias)
{
    S().LodBias = bias;
}

} // namespace engine
