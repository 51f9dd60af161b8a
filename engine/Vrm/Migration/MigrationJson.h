#pragma once

#include "Gltf/GltfDocument.h"

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::vrm::migration {

using Json = nlohmann::json;

/// What every step reads: the file's glTF JSON, its "VRM" extension, and the checked document, whose counts bound
/// every index the extension names.
struct Source {
    const Json& Gltf;
    const Json& Vrm0;
    const gltf::Document& Doc;
};

[[noreturn]] void Fail(const std::string& message);

/// The member, or null when it is absent, null, or the holder is no object.
const Json* Find(const Json& object, std::string_view key);
/// The member as an object; an empty one when it is absent. Fails when it is something else.
const Json& ObjectAt(const Json& object, std::string_view key);
/// The member as an array; an empty one when it is absent. Fails when it is something else.
const Json& ArrayAt(const Json& object, std::string_view key);
/// The member as an array of objects; an empty one when it is absent. Fails when it or one of its entries is
/// something else.
const Json& ObjectsAt(const Json& object, std::string_view key);
float NumberAt(const Json& object, std::string_view key, float fallback);
bool FlagAt(const Json& object, std::string_view key, bool fallback);
std::string TextAt(const Json& object, std::string_view key, std::string_view fallback = "");
/// An index into something with `count` entries; -1 when absent or -1, which 0.x writes for "none". Fails when it is
/// not an integer or names nothing, saying what it should have named.
int IndexAt(const Json& object, std::string_view key, std::size_t count, std::string_view what);
/// An {"x", "y", "z"} object.
glm::vec3 VectorAt(const Json& object, std::string_view key, glm::vec3 fallback);
Json ToArray(glm::vec3 value);

/// 0.x keeps collider and look-at offsets and gravity directions in the authoring tool's left-handed space, whose
/// forward is +z; 1.0 keeps them in glTF space with the model facing +z. Only x changes sign.
inline glm::vec3 FromAuthoringSpace(glm::vec3 value)
{
    return {-value.x, value.y, value.z};
}

} // namespace engine::vrm::migration
