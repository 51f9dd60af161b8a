/*
 * Builds small box rooms and lamps in the test world and reads back the light that the rig has put
 * into the sun, the sky and the render settings. A test makes its settings with Mood, gets them to
 * the rig directly or through a session, and compares two snapshots from LookNow with Same. A
 * snapshot holds plain values read at the moment of the call, so it stays valid after another mood
 * replaces the light. Probe bakes are counted from the log, not asked of the probe.
 */
#pragma once

#include "Physics/PrimitiveColliders.h"
#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/RenderSettings.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Worlds/Lighting/QuamelLightRig.h"
#include "support/EngineFixture.h"

#include <glm/glm.hpp>

#include <string>

namespace lighting_testing {

/// Worlds made of a few boxes, and a look at what the rig has lit.
class LightRigFixture : public testing_support::EngineFixture {
protected:
    using LightingSettings = quamel::RoomStateSync::LightingSettings;

    // The default timeOfDay of -1 leaves the hour to the mood: night at -1 lights the world like
    // night at 0.05.
    static LightingSettings Mood(std::string mood, float timeOfDay = -1, float warmth = 0)
    {
        LightingSettings settings;
        settings.mood = std::move(mood);
        settings.time_of_day = timeOfDay;
        settings.warmth = warmth;
        return settings;
    }

    // The position is the box's centre in the root's space, so a floor 0.1 thick centred at y =
    // -0.05 has its top at 0.
    engine::Object& Box(engine::Object& root, const char* name, glm::vec3 position, glm::vec3 size)
    {
        engine::Object& box = engine::PrimitiveColliders::Create(engine::PrimitiveType::Cube, name);
        box.Transform.SetParent(&root.Transform, false);
        box.Transform.SetLocalPosition(position);
        box.Transform.SetLocalScale(size);
        return box;
    }

    /// A room 10 x 3 x 8 m: a floor, and a roof when it is indoor.
    engine::Object& Room(bool withRoof)
    {
        // With the roof the boxes span y = -0.1 to 3.1, which is the 3.2 m height that the rig's
        // tests reckon with, not 3.
        engine::Object& root = World().Create("World");
        Box(root, "Floor", {0, -0.05F, 0}, {10, 0.1F, 8});
        if (withRoof)
            Box(root, "Roof", {0, 3.05F, 0}, {10, 0.1F, 8});
        return root;
    }

    engine::Light& Lamp(engine::Object& root, engine::LightType type, float intensity, float range = 10)
    {
        engine::Object& object = World().Create("Lamp", &root.Transform);
        object.Transform.SetLocalPosition({0, 2, 0});
        auto& light = object.AddComponent<engine::Light>();
        light.Type = type;
        light.Intensity = intensity;
        light.Range = range;
        return light;
    }

    // Gives null both when no object has the name and when the object carries no light, so callers
    // can treat the two alike.
    engine::Light* NamedLight(const std::string& name) const
    {
        // The cast lets const helpers such as a fill reading call this, since the lookup goes
        // through a non-const World().
        engine::Object* object = const_cast<LightRigFixture*>(this)->World().FindObject(name);
        return object ? object->GetComponent<engine::Light>() : nullptr;
    }

    /// What a mood leaves on the screen apart from the fill: the sun, the sky, the ambient and the reflections.
    struct Look {
        glm::vec3 SunForward;
        float SunIntensity;
        glm::vec4 SunColour;
        glm::vec4 Ambient;
        glm::vec4 SkyTop;
        glm::vec4 SkyHorizon;
        float SkyExposure;
        float Reflections;
    };
    static Look LookNow()
    {
        quamel::QuamelLightRig& rig = quamel::QuamelLightRig::EnsureExists();
        // Needs a skybox material to be set already, because it is read without a null check.
        const auto& sky = engine::RenderSettings::Skybox();
        return {rig.Sun()->Transform().Forward(),
                rig.Sun()->Intensity,
                rig.Sun()->Color,
                engine::RenderSettings::AmbientLight(),
                sky->GetColor("_TopColor"),
                sky->GetColor("_HorizonColor"),
                sky->GetFloat("_Exposure"),
                engine::RenderSettings::ReflectionIntensity()};
    }
    // Each component must differ by less than 0.0001, so one stray channel is enough to fail.
    static bool Near(glm::vec4 a, glm::vec4 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec4(1e-4F))); }
    static bool Same(const Look& a, const Look& b)
    {
        // The direction and the intensity share one vec4, so a single Near call checks all four
        // numbers; the two-number case below is padded with zeros.
        return Near(glm::vec4(a.SunForward, a.SunIntensity), glm::vec4(b.SunForward, b.SunIntensity))
               && Near(a.SunColour, b.SunColour) && Near(a.Ambient, b.Ambient) && Near(a.SkyTop, b.SkyTop)
               && Near(a.SkyHorizon, b.SkyHorizon)
               && Near({a.SkyExposure, a.Reflections, 0, 0}, {b.SkyExposure, b.Reflections, 0, 0});
    }

    // The count runs from the log, so a test compares it with an earlier count or with a known
    // total.
    int Bakes() const { return CountLogged("[QuamelLightRig] reflection probe bake scheduled"); }
};

} // namespace lighting_testing
