/*
 * Writes two log lines about the light as it stands: one on the rig's sun, the competing
 * directional lights and the render settings, one on the surface straight ahead of the main
 * camera. Both read live state and alter none of it, so they must run after a mood has been
 * written; `ApplyMoodMode` calls them at its end, each under its own throttle. A missing sun, sky,
 * camera, renderer or material becomes a word or a zero in the text.
 */
#include "Worlds/Lighting/QuamelLightRig.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Physics/Collider.h"
#include "Physics/Physics.h"
#include "Render/Camera.h"
#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/RenderSettings.h"
#include "Render/Renderer.h"
#include "Render/Shader.h"
#include "Scene/Object.h"
#include "Worlds/WorldShaders.h"

#include <fmt/format.h>

#include <string>

namespace quamel {

namespace {

// In world units; a surface farther away is reported as no hit.
constexpr float HitRayLength = 50;

std::string AmbientModeName(engine::AmbientMode mode)
{
    switch (mode) {
    case engine::AmbientMode::Flat:
        return "Flat";
    case engine::AmbientMode::Skybox:
        return "Skybox";
    case engine::AmbientMode::Trilight:
        return "Trilight";
    }
    return "?";
}

// `Brightest` is set whenever `Count` is above 0. It is a borrowed pointer, meant to last for one
// log line.
struct Directionals {
    int Count = 0;
    const engine::Light* Brightest = nullptr;
};

/// The directional lights that are shining now: enabled, on active objects.
Directionals ShiningDirectionals()
{
    Directionals found;
    for (const engine::Light* light : engine::Light::Active()) {
        if (light->Type != engine::LightType::Directional || !light->IsActiveAndEnabled())
            continue;
        ++found.Count;
        // Ranks by intensity alone, ignoring colour. The strict comparison keeps the first of
        // equally bright lights, and a sun dimmed to 0 at night is still counted.
        if (!found.Brightest || light->Intensity > found.Brightest->Intensity)
            found.Brightest = light;
    }
    return found;
}

// Asks for the property first, so a shader that lacks it yields "?" instead of a misleading
// colour.
std::string ColourOf(const engine::Material& material, std::string_view property)
{
    return material.HasProperty(property) ? engine::FormatVector(material.GetColor(property)) : "?";
}

/// The rig's own sky by the name the rig asks for it, any other by its shader's.
std::string SkyboxShaderName(const engine::Material* skybox)
{
    if (!skybox)
        return "null";
    if (skybox->Shader() == engine::Shader::Find(WorldShaders::ProceduralSky))
        return WorldShaders::ProceduralSky;
    return skybox->Shader()->Name;
}

// The colour as the renderer has it; after a named mood that is the tinted base already multiplied
// by the ambient multiplier.
std::string AppliedAmbient()
{
    return engine::FormatVector(engine::RenderSettings::AmbientLight());
}

} // namespace

// Every read of the sun is guarded, so without one the line shows false, 0 and a zero vector.
void QuamelLightRig::LogStateLine() const
{
    const engine::Light* sun = _sun.Get();
    const Directionals directionals = ShiningDirectionals();
    const auto& skybox = engine::RenderSettings::Skybox();
    // Tells whether the rig has a sun, not which mood is active.
    std::string line = std::string("[QuamelLightRig:DIAG] mood=") + (sun ? "applied" : "no sun") + " ";
    line += fmt::format("sun.enabled={} sun.go.activeInHierarchy={} ", engine::TrueFalse(sun && sun->Enabled()),
                        engine::TrueFalse(sun && sun->Object().ActiveInHierarchy()));
    line += fmt::format("sun.intensity={} sun.fwd={} ", engine::FixedPoint(sun ? sun->Intensity : 0, 2),
                        engine::FormatVector(sun ? sun->Transform().Forward() : glm::vec3(0)));
    // A count above 1, or a brightest light that is not the rig's sun, shows that another light is
    // competing with it.
    line += fmt::format("directionals_in_scene={} brightest_directional={}@{} ", directionals.Count,
                        directionals.Brightest ? directionals.Brightest->Object().Name : "(none)",
                        engine::FixedPoint(directionals.Brightest ? directionals.Brightest->Intensity : 0, 2));
    line +=
        fmt::format("ambientMode={} ambientIntensity={} ", AmbientModeName(engine::RenderSettings::GetAmbientMode()),
                    engine::FixedPoint(engine::RenderSettings::AmbientIntensity(), 2));
    line += "skybox=" + SkyboxShaderName(skybox.get()) + " ";
    line +=
        fmt::format("reflectionIntensity={} ", engine::FixedPoint(engine::RenderSettings::ReflectionIntensity(), 2));
    line += std::string("customReflection=") + (engine::RenderSettings::CustomReflection() ? "set" : "null");
    engine::Log::Info("{}", line);
}

void QuamelLightRig::LogForwardHitMaterial()
{
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera) {
        engine::Log::Info("[QuamelLightRig:HIT] no main camera for the forward ray");
        return;
    }
    engine::RaycastHit hit;
    const engine::Transform& eye = camera->Transform();
    // The collider is tested as well as the result because the code below dereferences it.
    if (!engine::Physics::Raycast(eye.Position(), eye.Forward(), HitRayLength, engine::Physics::AllLayers, hit)
        || !hit.Collider) {
        engine::Log::Info("[QuamelLightRig:HIT] forward ray hit nothing (appliedAmbient={})", AppliedAmbient());
        return;
    }
    const engine::Object& hitObject = hit.Collider->Object();
    const engine::Renderer* renderer = hitObject.GetComponent<engine::Renderer>();
    // A collider may sit on a child of the object that is drawn, so the direct parent is tried
    // too, but nothing higher. The logged name remains that of the collider's object.
    if (!renderer && hitObject.Transform.Parent())
        renderer = hitObject.Transform.Parent()->Owner().GetComponent<engine::Renderer>();
    const engine::Material* material = renderer ? renderer->SharedMaterial().get() : nullptr;

    // Three outcomes: no renderer found, a renderer whose material or shader is missing, or the
    // shader's name.
    std::string shader = "(no renderer)";
    if (renderer)
        shader = material && material->Shader() ? material->Shader()->Name : "(null shader)";
    const std::string baseColour = material ? ColourOf(*material, "_BaseColor") : "?";
    const std::string emission = material ? ColourOf(*material, "_EmissionColor") : "?";
    engine::Log::Info("[QuamelLightRig:HIT] obj={} dist={} shader={} baseColor={} emission={} appliedAmbient={}",
                      hitObject.Name, engine::FixedPoint(hit.Distance, 1), shader, baseColour, emission,
                      AppliedAmbient());
}

} // namespace quamel
