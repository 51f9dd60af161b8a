#pragma once

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Interned names of material properties, so that a draw looks them up by number.
namespace ShaderProperty {
int Id(std::string_view name);
const std::string& Name(int id);
/// The one property that several names stand for ("_Color" is "_BaseColor", "_MainTex" "_BaseMap",
/// "_Glossiness" "_Smoothness", "_CullMode" "_Cull"); any other id is itself.
int Canonical(int id);
} // namespace ShaderProperty

/// What a shader program does. Every program is compiled when the GPU device starts.
enum class ShaderKind {
    /// glTF metal-roughness: base colour, metallic-roughness, normal, emission and occlusion maps.
    Lit,
    /// Base colour times base map, no lighting; fog still applies.
    Unlit,
    /// A gradient sky with a sun disc: top, horizon and bottom colours.
    ProceduralSky,
    /// A cubemap sky.
    CubemapSky,
    /// Raises the colours of its source to at least `_Floor` (for blits).
    ColorFloor,
    /// Copies its source (for blits).
    Copy,
    /// A mirror's surface: "_PlanarReflectionTextureLeft" to the left eye and "_PlanarReflectionTextureRight" to
    /// the right one (the left one without eyes), sampled where the pixel is on the screen, times "_BaseColor".
    Mirror,
    /// Text drawn from a signed distance field in the base map's alpha: face, outline ("_OutlineWidth" in em, and
    /// "_OutlineColor") and edges a pixel wide at any distance. "_FieldSpread" is the em that the field's values
    /// from 0.5 to 1 span; the second UV set's x thickens a glyph by that many em.
    Text,
    /// Toon shading for avatars: "_BaseColor" where a light reaches and "_ShadeColor" (times "_ShadeMap") where it
    /// turns away, over a band that "_ShadingShift" (plus "_ShadingShiftMap"'s red times "_ShadingShiftMapScale")
    /// moves and "_ShadingToony" narrows to a hard edge at 1; "_GiEqualization" flattens the ambient light. A
    /// parametric rim ("_RimColor", "_RimFresnelPower", "_RimLift") and a matcap ("_MatcapMap", looked up by the
    /// view-space normal, times "_MatcapColor") add up, times "_RimMap", lit by "_RimLightingMix". "_BumpMap",
    /// "_EmissionColor" with "_EmissionMap" as on lit surfaces. "_UvAnimScrollX"/"_UvAnimScrollY" (UV per second)
    /// and "_UvAnimRotation" (radians per second, about the texture's centre) move every map, as far as the blue of
    /// "_UvAnimMaskMap" lets them. The pass "Outline", drawn after the surface with its front faces culled, pushes
    /// the vertices out along their normals by "_OutlineWidth" times the green of "_OutlineWidthMap": metres with
    /// "_OutlineWidthMode" 1, a share of the view's height with 2, nothing with 0; it is "_OutlineColor", mixed with
    /// the surface's lighting by "_OutlineLightingMix".
    Toon,
};

/// A shader: a kind of program and the properties a material of it has, with their defaults. Only properties a
/// shader declares exist on its materials (`Material::HasProperty`). The built-in ones are "Engine/Lit",
/// "Engine/Unlit", "Engine/Skybox/Procedural", "Engine/Skybox/Cubemap", "Engine/Blit/ColorFloor",
/// "Engine/Blit/Copy", "Engine/Mirror", "Engine/Text" and "Engine/Toon"; `Alias` gives one of them a further name.
class Shader {
public:
    enum class PropertyType { Float, Color, Vector, Texture };
    struct Property {
        int Id = 0;
        PropertyType Type = PropertyType::Float;
        /// Floats use x; colours are linear.
        glm::vec4 Default{0};
    };

    Shader(std::string name, ShaderKind kind, std::vector<Property> properties, int renderQueue);

    const std::string Name;
    const ShaderKind Kind;
    const std::vector<Property>& Properties() const { return _properties; }
    const Property* FindProperty(int id) const;
    int DefaultRenderQueue() const { return _renderQueue; }

    /// The shader of that name, or null (a caller logs what is missing).
    static std::shared_ptr<Shader> Find(std::string_view name);
    static void Alias(std::string_view existing, std::string alias);

private:
    std::vector<Property> _properties;
    int _renderQueue;
};

} // namespace engine
