#pragma once

#include "Render/Shader.h"
#include "Render/Texture.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Numbers that materials store in their state properties, as the importers write them.
namespace RenderState {
/// "_Cull" and "_CullMode".
enum Cull { CullOff = 0, CullFront = 1, CullBack = 2 };
/// "_SrcBlend" and "_DstBlend".
enum Blend {
    BlendZero = 0,
    BlendOne = 1,
    BlendDstColor = 2,
    BlendSrcColor = 3,
    BlendOneMinusDstColor = 4,
    BlendSrcAlpha = 5,
    BlendOneMinusSrcColor = 6,
    BlendDstAlpha = 7,
    BlendOneMinusDstAlpha = 8,
    BlendSrcAlphaSaturate = 9,
    BlendOneMinusSrcAlpha = 10,
};
/// "_ZTest".
enum Compare { Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8 };
/// Render queues: below `Transparent` draws front to back with depth, from it on back to front.
constexpr int QueueBackground = 1000;
constexpr int QueueGeometry = 2000;
constexpr int QueueAlphaTest = 2450;
constexpr int QueueTransparent = 3000;
constexpr int QueueOverlay = 4000;
} // namespace RenderState

/// A shader with its property values, keywords, passes, tags and queue. These decide the drawing:
/// - "_Cull"/"_CullMode" which faces are dropped, "_ZWrite" and "_ZTest" the depth test, "_SrcBlend"/"_DstBlend"
///   the blending (one/zero is none);
/// - "_Surface" 1 keeps the alpha that blending needs, 0 makes the surface opaque;
/// - "_AlphaClip" (or the keyword "_ALPHATEST_ON") discards fragments whose alpha is below "_Cutoff";
/// - "_BaseColor"/"_Color" and "_BaseMap"/"_MainTex" are one colour under two names, as are "_Smoothness" and
///   "_Glossiness"; "_Metallic", "_MetallicGlossMap", "_BumpMap", "_OcclusionMap" with "_OcclusionStrength",
///   "_EmissionColor" with "_EmissionMap" shade the lit surface ("_EmissionColor" may exceed 1: it is linear HDR);
/// - "_BaseMap_ST" scales (xy) and offsets (zw) the first UV set for every map, after "_BaseMap_Rotation" (the
///   columns of a 2 x 2 matrix, xy and zw) turned the scaled coordinates; "_OcclusionUV" 1 reads the occlusion map
///   with the second UV set; vertex colours multiply the base colour;
/// - the passes "ShadowCaster" and "DepthOnly", when disabled, keep the material out of the shadow map;
/// - the render queue orders the drawing (`RenderState`).
/// Colours set through `SetColor` are sRGB, those through `SetColorLinear` linear (glTF factors).
/// Setting a property the shader does not have does nothing, as `HasProperty` tells.
class Material {
public:
    explicit Material(std::shared_ptr<engine::Shader> shader, std::string name = {});
    /// A copy with its own values.
    Material(const Material& other) = default;
    Material& operator=(const Material&) = delete;

    std::string Name;

    const std::shared_ptr<engine::Shader>& Shader() const { return _shader; }
    /// Changes the shader; values of properties that both declare are kept.
    void SetShader(std::shared_ptr<engine::Shader> shader);

    bool HasProperty(std::string_view name) const { return HasProperty(ShaderProperty::Id(name)); }
    bool HasProperty(int id) const;

    void SetFloat(std::string_view name, float value) { SetFloat(ShaderProperty::Id(name), value); }
    void SetFloat(int id, float value);
    float GetFloat(std::string_view name) const { return GetFloat(ShaderProperty::Id(name)); }
    float GetFloat(int id) const;
    void SetInt(std::string_view name, int value) { SetFloat(name, static_cast<float>(value)); }
    int GetInt(std::string_view name) const { return static_cast<int>(GetFloat(name)); }

    void SetColor(std::string_view name, glm::vec4 srgb);
    void SetColorLinear(std::string_view name, glm::vec4 linear) { SetVector(ShaderProperty::Id(name), linear); }
    glm::vec4 GetColor(std::string_view name) const;
    glm::vec4 GetColorLinear(std::string_view name) const { return GetVector(ShaderProperty::Id(name)); }
    void SetVector(std::string_view name, glm::vec4 value) { SetVector(ShaderProperty::Id(name), value); }
    void SetVector(int id, glm::vec4 value);
    glm::vec4 GetVector(std::string_view name) const { return GetVector(ShaderProperty::Id(name)); }
    glm::vec4 GetVector(int id) const;

    void SetTexture(std::string_view name, std::shared_ptr<TextureBase> texture);
    void SetTexture(int id, std::shared_ptr<TextureBase> texture);
    const std::shared_ptr<TextureBase>& GetTexture(std::string_view name) const;
    const std::shared_ptr<TextureBase>& GetTexture(int id) const;

    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    void SetKeyword(std::string_view keyword, bool on);
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& Keywords() const { return _keywords; }

    void SetShaderPassEnabled(std::string_view pass, bool enabled);
    bool GetShaderPassEnabled(std::string_view pass) const;

    void SetOverrideTag(std::string_view tag, std::string_view value);
    /// The tag's value, or "" when it is not set.
    std::string GetTag(std::string_view tag) const;

    /// The queue set on the material, or the shader's default.
    int RenderQueue() const { return _renderQueue >= 0 ? _renderQueue : _shader->DefaultRenderQueue(); }
    /// -1 goes back to the shader's default.
    void SetRenderQueue(int queue) { _renderQueue = queue; }

    /// Bumped on every change, so that the renderer can cache what it derives.
    std::uint64_t Version() const { return _version; }

private:
    struct Value {
        int Id = 0;
        glm::vec4 Vector{0};
        std::shared_ptr<TextureBase> Texture;
    };
    Value* Find(int id);
    const Value* Find(int id) const;

    std::shared_ptr<engine::Shader> _shader;
    std::vector<Value> _values;
    std::vector<std::string> _keywords;
    std::vector<std::string> _disabledPasses;
    std::vector<std::pair<std::string, std::string>> _tags;
    int _renderQueue = -1;
    std::uint64_t _version = 1;
};

} // namespace engine
