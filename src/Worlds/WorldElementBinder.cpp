/*
 * Turns a world manifest's text into components on objects already in the scene. Bind parses the
 * text, finds the object for each entry by its composed name and passes both to BindElement, which
 * looks the type up in a table and calls the method for that kind. The boolean that comes back
 * decides whether the entry counts towards Bind's total. Nothing is kept between calls, so the
 * results live in the components alone.
 */
#include "Worlds/WorldElementBinder.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "InRoom/Seats/SitMarker.h"
#include "Render/Light.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"

#include <algorithm>
#include <array>

namespace quamel {

using engine::Log;

namespace {

/// What each element type does here; the other known types bind nothing here.
enum class ElementKind { Mirror, Screen, Light, Sit, Known };

struct ElementType {
    std::string_view Name;
    ElementKind Kind;
};

// Names are compared exactly, so "Mirror" is unknown where "mirror" binds. A `Known` row makes its
// type pass without the unknown-type warning, though it is not counted as bound.
constexpr std::array<ElementType, 10> ElementTypes{{
    {"mirror", ElementKind::Mirror},
    {"screen", ElementKind::Screen},
    {"light", ElementKind::Light},
    {"sit", ElementKind::Sit},
    {"door", ElementKind::Known},
    {"spawn", ElementKind::Known},
    {"button", ElementKind::Known},
    {"particle", ElementKind::Known},
    {"teleport", ElementKind::Known},
    {"audio", ElementKind::Known},
}};

constexpr float DefaultLightIntensity = 2;
constexpr float MaxLightIntensity = 8;
constexpr float DefaultLightRange = 8;
constexpr float MinLightRange = 0.5F;
constexpr float MaxLightRange = 40;
constexpr float DefaultSpotAngle = 60;
constexpr float MinSpotAngle = 1;
constexpr float MaxSpotAngle = 170;
constexpr glm::vec4 DefaultLightColour{1.0F, 0.94F, 0.86F, 1};

/// `value` clamped into the range when it is above 0, else the fallback.
float PositiveOr(float value, float fallback, float low, float high)
{
    // The test comes before the clamp because an option left out arrives as 0: for a range, 0
    // gives the fallback 8, while 0.2 is raised to 0.5 and 100 is cut to 40. NaN fails the
    // comparison and takes the fallback too.
    return value > 0 ? std::clamp(value, low, high) : fallback;
}

// Case is ignored, and an empty or unrecognised kind becomes a point light without a message.
engine::LightType LightTypeOf(const std::string& kind)
{
    const std::string lower = kind.empty() ? "point" : engine::ToLowerAscii(kind);
    if (lower == "directional")
        return engine::LightType::Directional;
    if (lower == "spot")
        return engine::LightType::Spot;
    return engine::LightType::Point;
}

} // namespace

std::string WorldElementBinder::ElementName(const ManifestEntry& entry)
{
    return "[QUAMEL_" + entry.type + "]_" + entry.id;
}

int WorldElementBinder::Bind(const std::string& manifestJson, engine::Object* worldRoot)
{
    if (manifestJson.empty() || !worldRoot)
        return 0;
    std::optional<FullManifest> manifest;
    try {
        manifest = engine::json::Read<FullManifest>(manifestJson);
    } catch (const std::exception& error) {
        Log::Warning("[WorldElementBinder] manifest parse failed: {}", error.what());
        return 0;
    }
    if (!manifest)
        return 0;
    int bound = 0;
    for (const ManifestEntry& entry : manifest->interactables) {
        // Both parts are needed to compose the object's name; an entry lacking either is skipped
        // silently.
        if (entry.type.empty() || entry.id.empty())
            continue;
        const std::string name = ElementName(entry);
        engine::Object* object = FindByNameRecursive(&worldRoot->Transform, name);
        if (!object) {
            Log::Warning("[WorldElementBinder] no object named '{}' for element id={} type={}; entry skipped.", name,
                         entry.id, entry.type);
            continue;
        }
        bound += BindElement(entry, *object) ? 1 : 0;
    }
    return bound;
}

engine::Object* WorldElementBinder::FindByNameRecursive(engine::Transform* root, std::string_view name)
{
    if (!root)
        return nullptr;
    if (root->Owner().Name == name)
        return &root->Owner();
    // The first match ends the search at every level, so later siblings with the same name are
    // never reached.
    for (engine::Transform* child : root->Children())
        if (engine::Object* found = FindByNameRecursive(child, name))
            return found;
    return nullptr;
}

bool WorldElementBinder::BindElement(const ManifestEntry& entry, engine::Object& object)
{
    const auto type = std::find_if(ElementTypes.begin(), ElementTypes.end(),
                                   [&entry](const ElementType& known) { return known.Name == entry.type; });
    if (type == ElementTypes.end()) {
        Log::Warning("[WorldElementBinder] unknown element type '{}' (id={}); ignored. Update "
                     "WorldElementBinder.BindElement to add support.",
                     entry.type, entry.id);
        return false;
    }
    switch (type->Kind) {
    case ElementKind::Mirror:
        return BindMirror(entry, object);
    case ElementKind::Screen:
        return BindScreen(entry, object);
    case ElementKind::Light:
        return BindLight(entry, object);
    case ElementKind::Sit:
        return BindSit(entry, object);
    case ElementKind::Known:
        return false;
    }
    return false;
}

bool WorldElementBinder::ExtraHasFlipH(std::string_view extraJson)
{
    // Searching the raw text tells a key that was left out from one set to false, since both parse
    // to the same `ScreenExtras` value. The words count even inside another key or a value.
    return engine::Contains(engine::ToLowerAscii(extraJson), "flip_h");
}

bool WorldElementBinder::BindSit(const ManifestEntry& entry, engine::Object& object)
{
    auto* marker = object.GetComponent<SitMarker>();
    // A marker already on the object is reused and overwritten, so binding the object again adds
    // no second one.
    if (!marker)
        marker = &object.AddComponent<SitMarker>();
    marker->MarkerId = entry.id;
    // The result is not wrapped: `rot_y` 30 gives 150, and 270 gives -90.
    marker->SeatYaw = 180 - entry.rot_y;
    marker->BuildVisuals();
    return true;
}

bool WorldElementBinder::BindLight(const ManifestEntry& entry, engine::Object& object)
{
    // Empty or unparsable options become a zeroed record, which the steps below turn into a point
    // light of intensity 2 and range 8, in the default colour and without shadows.
    const LightExtras options = ParseExtras<LightExtras>(entry.extra).value_or(LightExtras{});
    auto* light = object.GetComponent<engine::Light>();
    if (!light)
        light = &object.AddComponent<engine::Light>();
    // The type must be set before the range and cone, because the branches below read it back from
    // the light.
    light->Type = LightTypeOf(options.kind);
    // Zero cannot switch a light off, as it selects the default of 2; a small positive value such
    // as 0.1 is kept.
    light->Intensity = PositiveOr(options.intensity, DefaultLightIntensity, 0, MaxLightIntensity);
    if (light->Type != engine::LightType::Directional)
        light->Range = PositiveOr(options.range, DefaultLightRange, MinLightRange, MaxLightRange);
    if (light->Type == engine::LightType::Spot) {
        light->SpotAngle = PositiveOr(options.spot_angle_deg, DefaultSpotAngle, MinSpotAngle, MaxSpotAngle);
        // The fade starts inside the cone, however narrow the cone is.
        light->InnerSpotAngle = std::min(light->InnerSpotAngle, light->SpotAngle);
    }
    // Fewer than three numbers select the default colour; numbers past the third are ignored, and
    // those used are not clamped.
    light->Color = options.color.size() >= 3 ? glm::vec4(options.color[0], options.color[1], options.color[2], 1)
                                             : DefaultLightColour;
    light->Shadows = options.cast_shadows ? engine::LightShadows::Soft : engine::LightShadows::None;
    light->RenderMode = engine::LightRenderMode::NotImportant;
    return true;
}

} // namespace quamel
