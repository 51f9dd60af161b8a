/*
 * Declares a set of property overrides, kept apart from the material so that several renderers can
 * share one and still differ.
 */
#pragma once

#include "Render/Texture.h"

#include <glm/glm.hpp>

#include <memory>
#include <string_view>
#include <vector>

namespace engine {

/// Values that one renderer puts over its materials' without changing them (textures and colours per object).
class MaterialPropertyBlock {
public:
    void SetFloat(std::string_view name, float value);
    void SetColor(std::string_view name, glm::vec4 srgb);
    void SetVector(std::string_view name, glm::vec4 value);
    void SetTexture(std::string_view name, std::shared_ptr<TextureBase> texture);
    bool HasTexture(int id) const;
    // Null means no override, while a pointer to an empty texture means one was set. The pointer
    // is valid until the block is cleared or gains a slot.
    const std::shared_ptr<TextureBase>* FindTexture(int id) const;
    const glm::vec4* FindVector(int id) const;
    bool Empty() const { return _values.empty(); }
    void Clear() { _values.clear(); }

private:
    struct Value {
        int Id = 0;
        glm::vec4 Vector{0};
        std::shared_ptr<TextureBase> Texture;
        // Tells which of the two members counts, so each lookup skips slots of the other kind.
        bool IsTexture = false;
    };
    Value& Slot(int id);
    std::vector<Value> _values;
};

} // namespace engine
