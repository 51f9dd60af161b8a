/*
 * Collects per-renderer overrides in a small list with one slot per canonical property id. Setters
 * go through Slot, which finds or adds the entry, while the Find methods return null for what was
 * not overridden, so the caller can fall back to the material.
 */
#include "Render/MaterialPropertyBlock.h"

#include "Render/Color.h"
#include "Render/Shader.h"

namespace engine {

MaterialPropertyBlock::Value& MaterialPropertyBlock::Slot(int id)
{
    id = ShaderProperty::Canonical(id);
    for (auto& value : _values)
        if (value.Id == id)
            return value;
    // The reference holds only until another slot is added, since the vector may then move its
    // elements.
    return _values.emplace_back(Value{id, glm::vec4(0), nullptr, false});
}

void MaterialPropertyBlock::SetFloat(std::string_view name, float value)
{
    // Clears y, z and w, unlike Material::SetFloat, which keeps them.
    Slot(ShaderProperty::Id(name)).Vector = glm::vec4(value, 0, 0, 0);
}

void MaterialPropertyBlock::SetColor(std::string_view name, glm::vec4 srgb)
{
    Slot(ShaderProperty::Id(name)).Vector = Color::ToLinear(srgb);
}

void MaterialPropertyBlock::SetVector(std::string_view name, glm::vec4 value)
{
    Slot(ShaderProperty::Id(name)).Vector = value;
}

void MaterialPropertyBlock::SetTexture(std::string_view name, std::shared_ptr<TextureBase> texture)
{
    Value& slot = Slot(ShaderProperty::Id(name));
    slot.Texture = std::move(texture);
    // The flag makes FindTexture report the slot even if the texture is null, and hides it from
    // FindVector.
    slot.IsTexture = true;
}

bool MaterialPropertyBlock::HasTexture(int id) const
{
    return FindTexture(id) != nullptr;
}

const std::shared_ptr<TextureBase>* MaterialPropertyBlock::FindTexture(int id) const
{
    id = ShaderProperty::Canonical(id);
    for (const auto& value : _values)
        if (value.Id == id && value.IsTexture)
            return &value.Texture;
    return nullptr;
}

const glm::vec4* MaterialPropertyBlock::FindVector(int id) const
{
    id = ShaderProperty::Canonical(id);
    for (const auto& value : _values)
        if (value.Id == id && !value.IsTexture)
            return &value.Vector;
    return nullptr;
}

} // namespace engine
