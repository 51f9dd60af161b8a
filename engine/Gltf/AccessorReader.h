#pragma once

#include "Gltf/GltfDocument.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::gltf {

/// Decodes the accessors of a checked document: strides, sparse values, and integer components as numbers or, when
/// normalised, as the fractions glTF defines. Runs on any thread. Throws `ImportError` for data that the checks of the
/// document could not see (a sparse index past the elements, an index type glTF does not allow).
class AccessorReader {
public:
    explicit AccessorReader(const Document& document)
        : _document(document)
    {
    }

    const Accessor& Get(int accessor) const { return _document.Accessors.at(static_cast<std::size_t>(accessor)); }

    /// Count x components numbers. `use` names what the values are for in a complaint about their shape.
    std::vector<float> Floats(int accessor, std::string_view use, std::initializer_list<int> components) const;
    std::vector<glm::vec2> Vec2(int accessor, std::string_view use) const;
    std::vector<glm::vec3> Vec3(int accessor, std::string_view use) const;
    std::vector<glm::vec4> Vec4(int accessor, std::string_view use) const;
    /// VEC3 or VEC4; a missing alpha is 1.
    std::vector<glm::vec4> Colors(int accessor) const;
    std::vector<glm::mat4> Mat4(int accessor, std::string_view use) const;
    /// Unsigned scalars, as the indices of a primitive.
    std::vector<std::uint32_t> Indices(int accessor) const;
    /// Unsigned VEC4s, as the joints of a skinned primitive.
    std::vector<glm::u16vec4> Joints(int accessor) const;

private:
    std::vector<float> Decode(int accessor) const;
    std::vector<std::uint32_t> DecodeIntegers(int accessor) const;
    const Document& _document;
};

} // namespace engine::gltf
