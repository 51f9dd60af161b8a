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
};

/// A shader: a kind of program and the properties a material of it has, with their defaults. Only properties a
/// shader declares exist on its materials (`Material::HasProperty`). The built-in ones are "Engine/Lit",
/// "Engine/Unlit", "Engine/Skybox/Procedural", "Engine/Skybox/Cubemap", "Engine/Blit/ColorFloor",
/// "Engine/Blit/Copy" and "Engine/Mirror"; `Alias` gives one of them a further name.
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
