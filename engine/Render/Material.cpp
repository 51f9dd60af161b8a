/*
 * Holds the property values of a material in slots that its shader declares, together with
 * keywords, disabled passes and tags. Names become ids, and Find maps each id to its canonical
 * form before searching, so aliases reach the same slot. Setters for undeclared properties do
 * nothing, and getters then return zero or an empty texture. Setters that write a slot also bump
 * the version, from which cached results can be seen to be stale.
 */
#include "Render/Material.h"

#include "Render/Color.h"

#include <algorithm>

namespace engine {

namespace {
// GetTexture returns a reference, so a missing property needs an empty pointer that outlives the
// call.
const std::shared_ptr<TextureBase> noTexture;
}

Material::Material(std::shared_ptr<engine::Shader> shader, std::string name)
    : Name(std::move(name))
    , _shader(std::move(shader))
{
    // Slots are created only here and in SetShader, each starting from the shader's default
    // without a texture. The shader must not be null.
    for (const auto& property : _shader->Properties())
        _values.push_back({property.Id, property.Default, nullptr});
}

void Material::SetShader(std::shared_ptr<engine::Shader> shader)
{
    // The new list is built aside because Find still searches the old one. A property that both
    // shaders declare keeps its whole slot, vector and texture; the others are dropped or start at
    // their default.
    std::vector<Value> values;
    for (const auto& property : shader->Properties()) {
        const Value* old = Find(property.Id);
        values.push_back(old ? *old : Value{property.Id, property.Default, nullptr});
    }
    _values = std::move(values);
    _shader = std::move(shader);
    ++_version;
}

Material::Value* Material::Find(int id)
{
    // Stored ids are compared as they are, so a shader's properties must be declared under
    // canonical ids to be found.
    id = ShaderProperty::Canonical(id);
    for (auto& value : _values)
        if (value.Id == id)
            return &value;
    return nullptr;
}

const Material::Value* Material::Find(int id) const
{
    return const_cast<Material*>(this)->Find(id);
}

bool Material::HasProperty(int id) const
{
    return Find(id) != nullptr;
}

void Material::SetFloat(int id, float value)
{
    if (Value* slot = Find(id)) {
        // A float lives in x; y, z and w keep what they held.
        slot->Vector.x = value;
        ++_version;
    }
}

float Material::GetFloat(int id) const
{
    const Value* slot = Find(id);
    return slot ? slot->Vector.x : 0.0F;
}

void Material::SetColor(std::string_view name, glm::vec4 srgb)
{
    // Colours are stored linear, and GetColor converts back. Reading a colour with GetVector
    // therefore gives linear values.
    SetVector(ShaderProperty::Id(name), Color::ToLinear(srgb));
}

glm::vec4 Material::GetColor(std::string_view name) const
{
    return Color::ToSrgb(GetVector(ShaderProperty::Id(name)));
}

void Material::SetVector(int id, glm::vec4 value)
{
    if (Value* slot = Find(id)) {
        slot->Vector = value;
        ++_version;
    }
}

glm::vec4 Material::GetVector(int id) const
{
    const Value* slot = Find(id);
    return slot ? slot->Vector : glm::vec4(0);
}

void Material::SetTexture(std::string_view name, std::shared_ptr<TextureBase> texture)
{
    SetTexture(ShaderProperty::Id(name), std::move(texture));
}

void Material::SetTexture(int id, std::shared_ptr<TextureBase> texture)
{
    if (Value* slot = Find(id)) {
        slot->Texture = std::move(texture);
        ++_version;
    }
}

const std::shared_ptr<TextureBase>& Material::GetTexture(std::string_view name) const
{
    return GetTexture(ShaderProperty::Id(name));
}

const std::shared_ptr<TextureBase>& Material::GetTexture(int id) const
{
    const Value* slot = Find(id);
    return slot ? slot->Texture : noTexture;
}

void Material::EnableKeyword(std::string_view keyword)
{
    // Checking first keeps each keyword in the list once and leaves the version alone when nothing
    // changes.
    if (!IsKeywordEnabled(keyword)) {
        _keywords.emplace_back(keyword);
        ++_version;
    }
}

void Material::DisableKeyword(std::string_view keyword)
{
    if (std::erase(_keywords, keyword) > 0)
        ++_version;
}

void Material::SetKeyword(std::string_view keyword, bool on)
{
    on ? EnableKeyword(keyword) : DisableKeyword(keyword);
}

bool Material::IsKeywordEnabled(std::string_view keyword) const
{
    return std::find(_keywords.begin(), _keywords.end(), keyword) != _keywords.end();
}

void Material::SetShaderPassEnabled(std::string_view pass, bool enabled)
{
    // Only disabled passes are listed, so a pass that was never mentioned counts as enabled.
    const bool disabled = !GetShaderPassEnabled(pass);
    if (enabled && disabled)
        std::erase(_disabledPasses, pass);
    else if (!enabled && !disabled)
        _disabledPasses.emplace_back(pass);
    ++_version;
}

bool Material::GetShaderPassEnabled(std::string_view pass) const
{
    return std::find(_disabledPasses.begin(), _disabledPasses.end(), pass) == _disabledPasses.end();
}

void Material::SetOverrideTag(std::string_view tag, std::string_view value)
{
    // An existing tag is overwritten in place, so a name occurs once and GetTag can stop at the
    // first match.
    for (auto& [name, text] : _tags)
        if (name == tag) {
            text = value;
            return;
        }
    _tags.emplace_back(tag, value);
}

std::string Material::GetTag(std::string_view tag) const
{
    for (const auto& [name, text] : _tags)
        if (name == tag)
            return text;
    return {};
}

} // namespace engine
