/*
 * Holds two tables for the whole process: property names turned into small numbers, and shaders by
 * name. The first use of `Shaders` builds the built-in shaders from the property lists here, which
 * intern their names through `ShaderProperty::Id` on the way. Callers then get a shader from
 * `Find` and a declared property with its default from `FindProperty`. Each table has its own
 * non-recursive mutex, so code that holds one must not call a function that takes it again.
 */
#include "Render/Shader.h"

#include "Render/Color.h"
#include "Render/Material.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace engine {

namespace {

// `Ids` leads from a name to its number and `Names` back, with the number as index. Both grow
// together under `Lock`, and entries are never removed, so a number stays valid.
struct PropertyNames {
    std::mutex Lock;
    std::unordered_map<std::string, int> Ids;
    std::vector<std::string> Names;
};

PropertyNames& Names()
{
    // Made on first use, so static initialisers in other source files can ask for ids in any
    // order.
    static PropertyNames names;
    return names;
}

using Type = Shader::PropertyType;

Shader::Property Float(const char* name, float value)
{
    return {ShaderProperty::Id(name), Type::Float, glm::vec4(value, 0, 0, 0)};
}
// Components of 0 and 1 are the same in sRGB and linear, so just the sky's colours below go
// through `Color::ToLinear`.
Shader::Property Colour(const char* name, glm::vec4 linear)
{
    return {ShaderProperty::Id(name), Type::Color, linear};
}
Shader::Property Vector(const char* name, glm::vec4 value)
{
    return {ShaderProperty::Id(name), Type::Vector, value};
}
Shader::Property Tex(const char* name)
{
    return {ShaderProperty::Id(name), Type::Texture, glm::vec4(0)};
}

std::vector<Shader::Property> SurfaceProperties()
{
    // The defaults draw opaque: blend factors one and zero replace what is behind, depth is tested
    // and written, and back faces are culled.
    return {Colour("_BaseColor", glm::vec4(1)),
            Tex("_BaseMap"),
            Vector("_BaseMap_ST", glm::vec4(1, 1, 0, 0)),
            Vector("_BaseMap_Rotation", glm::vec4(1, 0, 0, 1)),
            Float("_Cutoff", 0.5F),
            Float("_AlphaClip", 0),
            Float("_Surface", 0),
            Float("_Blend", 0),
            Float("_SrcBlend", RenderState::BlendOne),
            Float("_DstBlend", RenderState::BlendZero),
            Float("_ZWrite", 1),
            Float("_ZTest", RenderState::LessEqual),
            Float("_Cull", RenderState::CullBack)};
}

std::vector<Shader::Property> LitProperties()
{
    // Starts from the shared surface list, so a property added there reaches the lit, unlit, toon
    // and mirror shaders alike.
    auto properties = SurfaceProperties();
    const Shader::Property lit[] = {
        Float("_Metallic", 0),
        Float("_Smoothness", 0.5F),
        Tex("_MetallicGlossMap"),
        Tex("_BumpMap"),
        Float("_BumpScale", 1),
        Tex("_OcclusionMap"),
        Float("_OcclusionStrength", 1),
        Float("_OcclusionUV", 0),
        Colour("_EmissionColor", glm::vec4(0, 0, 0, 1)),
        Tex("_EmissionMap"),
    };
    properties.insert(properties.end(), std::begin(lit), std::end(lit));
    return properties;
}

/// A toon surface starts black where the light turns away, with no rim, no matcap (until it has a map) and no
/// outline: the avatar format's own defaults.
std::vector<Shader::Property> ToonProperties()
{
    auto properties = SurfaceProperties();
    const Shader::Property toon[] = {
        Colour("_ShadeColor", glm::vec4(0, 0, 0, 1)),
        Tex("_ShadeMap"),
        Float("_ShadingShift", 0),
        Tex("_ShadingShiftMap"),
        Float("_ShadingShiftMapScale", 1),
        Float("_ShadingToony", 0.9F),
        Float("_GiEqualization", 0.9F),
        Tex("_BumpMap"),
        Float("_BumpScale", 1),
        Colour("_EmissionColor", glm::vec4(0, 0, 0, 1)),
        Tex("_EmissionMap"),
        Colour("_MatcapColor", glm::vec4(1)),
        Tex("_MatcapMap"),
        Colour("_RimColor", glm::vec4(0, 0, 0, 1)),
        Float("_RimFresnelPower", 5),
        Float("_RimLift", 0),
        Float("_RimLightingMix", 1),
        Tex("_RimMap"),
        Float("_OutlineWidthMode", 0),
        Float("_OutlineWidth", 0),
        Tex("_OutlineWidthMap"),
        Colour("_OutlineColor", glm::vec4(0, 0, 0, 1)),
        Float("_OutlineLightingMix", 1),
        Float("_UvAnimScrollX", 0),
        Float("_UvAnimScrollY", 0),
        Float("_UvAnimRotation", 0),
        Tex("_UvAnimMaskMap"),
    };
    properties.insert(properties.end(), std::begin(toon), std::end(toon));
    return properties;
}

/// Text blends over what is behind it, writes no depth and shows its front only unless told otherwise.
std::vector<Shader::Property> TextProperties()
{
    // Written out in full rather than built on `SurfaceProperties`, so changes there don't reach
    // text. With these blend factors a pixel of alpha 0.25 becomes 0.25 of the text plus 0.75 of
    // what was behind.
    return {Colour("_BaseColor", glm::vec4(1)),
            Tex("_BaseMap"),
            Vector("_BaseMap_ST", glm::vec4(1, 1, 0, 0)),
            Float("_Cutoff", 0.5F),
            Float("_AlphaClip", 0),
            Float("_Surface", 1),
            Float("_SrcBlend", RenderState::BlendSrcAlpha),
            Float("_DstBlend", RenderState::BlendOneMinusSrcAlpha),
            Float("_ZWrite", 0),
            Float("_ZTest", RenderState::LessEqual),
            Float("_Cull", RenderState::CullBack),
            Float("_OutlineWidth", 0),
            Colour("_OutlineColor", glm::vec4(0, 0, 0, 1)),
            Float("_FieldSpread", 0.1F)};
}

std::vector<Shader::Property> ProceduralSkyProperties()
{
    return {Colour("_TopColor", Color::ToLinear(glm::vec4(0.32F, 0.46F, 0.70F, 1))),
            Colour("_HorizonColor", Color::ToLinear(glm::vec4(0.78F, 0.82F, 0.88F, 1))),
            Colour("_BottomColor", Color::ToLinear(glm::vec4(0.18F, 0.16F, 0.14F, 1))),
            Colour("_SunColor", Color::ToLinear(glm::vec4(1, 0.95F, 0.85F, 1))),
            Vector("_SunDirection", glm::vec4(0, 1, 0, 0)),
            Float("_SunSize", 0.04F),
            Float("_SunGlow", 16),
            Float("_Exposure", 1),
            Float("_HorizonTightness", 1.6F)};
}

struct Library {
    std::mutex Lock;
    // `std::less<>` lets `Find` look up a `string_view` without building a string.
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> ByName;

    Library()
    {
        // Runs while the static in `Shaders` is being built, before any other thread can reach the
        // map, so it takes no lock.
        Add(std::make_shared<Shader>("Engine/Lit", ShaderKind::Lit, LitProperties(), RenderState::QueueGeometry));
        Add(std::make_shared<Shader>("Engine/Unlit", ShaderKind::Unlit, SurfaceProperties(),
                                     RenderState::QueueGeometry));
        Add(std::make_shared<Shader>("Engine/Skybox/Procedural", ShaderKind::ProceduralSky, ProceduralSkyProperties(),
                                     RenderState::QueueBackground));
        Add(std::make_shared<Shader>(
            "Engine/Skybox/Cubemap", ShaderKind::CubemapSky,
            std::vector<Shader::Property>{Tex("_Tex"), Colour("_Tint", glm::vec4(1)), Float("_Exposure", 1)},
            RenderState::QueueBackground));
        Add(std::make_shared<Shader>("Engine/Blit/ColorFloor", ShaderKind::ColorFloor,
                                     std::vector<Shader::Property>{Tex("_BaseMap"), Float("_Floor", 0)},
                                     RenderState::QueueGeometry));
        auto mirror = SurfaceProperties();
        mirror.push_back(Tex("_PlanarReflectionTextureLeft"));
        mirror.push_back(Tex("_PlanarReflectionTextureRight"));
        Add(std::make_shared<Shader>("Engine/Mirror", ShaderKind::Mirror, std::move(mirror),
                                     RenderState::QueueGeometry));
        Add(std::make_shared<Shader>("Engine/Blit/Copy", ShaderKind::Copy,
                                     std::vector<Shader::Property>{Tex("_BaseMap")}, RenderState::QueueGeometry));
        Add(std::make_shared<Shader>("Engine/Text", ShaderKind::Text, TextProperties(), RenderState::QueueTransparent));
        Add(std::make_shared<Shader>("Engine/Toon", ShaderKind::Toon, ToonProperties(), RenderState::QueueGeometry));
    }
    // `emplace` keeps an entry that already has the name, so the first shader added under it wins.
    void Add(std::shared_ptr<Shader> shader) { ByName.emplace(shader->Name, std::move(shader)); }
};

Library& Shaders()
{
    // The language runs this constructor once even if several threads arrive together; the others
    // wait until the map is filled.
    static Library library;
    return library;
}

} // namespace

namespace ShaderProperty {

int Id(std::string_view name)
{
    auto& names = Names();
    const std::lock_guard lock(names.Lock);
    const std::string key(name);
    // A known name gives its old number back and a new one takes the next: the first three
    // different names get 0, 1 and 2, and asking for the first again still gives 0. Numbers depend
    // on the order of the calls, so they hold for one run and must not be saved.
    if (auto found = names.Ids.find(key); found != names.Ids.end())
        return found->second;
    const int id = static_cast<int>(names.Names.size());
    names.Names.push_back(key);
    names.Ids.emplace(key, id);
    return id;
}

const std::string& Name(int id)
{
    auto& names = Names();
    const std::lock_guard lock(names.Lock);
    // `at` throws `std::out_of_range` for a number never handed out; a negative one turns into a
    // huge index and throws too.
    return names.Names.at(static_cast<std::size_t>(id));
}

int Canonical(int id)
{
    // Interned on the first call, so later calls just compare integers. That first call takes the
    // name lock, so don't call this while holding it.
    static const int color = Id("_Color");
    static const int baseColor = Id("_BaseColor");
    static const int mainTex = Id("_MainTex");
    static const int baseMap = Id("_BaseMap");
    static const int glossiness = Id("_Glossiness");
    static const int smoothness = Id("_Smoothness");
    static const int cullMode = Id("_CullMode");
    static const int cull = Id("_Cull");
    if (id == color)
        return baseColor;
    if (id == mainTex)
        return baseMap;
    if (id == glossiness)
        return smoothness;
    if (id == cullMode)
        return cull;
    return id;
}

} // namespace ShaderProperty

Shader::Shader(std::string name, ShaderKind kind, std::vector<Property> properties, int renderQueue)
    : Name(std::move(name))
    , Kind(kind)
    , _properties(std::move(properties))
    , _renderQueue(renderQueue)
{
}

const Shader::Property* Shader::FindProperty(int id) const
{
    // The stored ids aren't translated, so a shader must declare a property under its canonical
    // name: one declared as "_Color" would never match, since a query for it becomes "_BaseColor".
    id = ShaderProperty::Canonical(id);
    for (const auto& property : _properties)
        if (property.Id == id)
            return &property;
    return nullptr;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name)
{
    auto& library = Shaders();
    const std::lock_guard lock(library.Lock);
    auto found = library.ByName.find(name);
    // Everyone who asks for a name shares one shader object.
    return found == library.ByName.end() ? nullptr : found->second;
}

void Shader::Alias(std::string_view existing, std::string alias)
{
    // Must come before the lock below: `Find` takes the same mutex, and one thread may not lock it
    // twice. The shared pointer keeps the shader alive in between.
    auto shader = Find(existing);
    if (!shader)
        return;
    auto& library = Shaders();
    const std::lock_guard lock(library.Lock);
    // Both names now lead to the same object, whose `Name` stays the original. Unlike `Add`, this
    // replaces a shader already stored under the alias.
    library.ByName.insert_or_assign(std::move(alias), std::move(shader));
}

} // namespace engine
