#pragma once

#include "Core/Log.h"
#include "Gltf/GltfDocument.h"
#include "Gltf/Reading/JsonRecord.h"
#include "Vrm/VrmDocument.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace engine::vrm::reading {

/// The extensions keep their objects in file order, since custom expressions are listed as the file lists them.
using Json = nlohmann::ordered_json;
using Record = gltf::BasicRecord<Json>;

/// Avatars come from strangers: lists longer than any real avatar's are refused before anything walks them.
constexpr std::size_t MaxHumanBoneEntries = 256;
constexpr std::size_t MaxMetaTexts = 256;
constexpr std::size_t MaxPresetEntries = 64;
constexpr std::size_t MaxCustomExpressions = 1024;
constexpr std::size_t MaxBindsPerExpression = 4096;
constexpr std::size_t MaxAnnotations = 4096;
constexpr std::size_t MaxColliders = 4096;
constexpr std::size_t MaxColliderGroups = 1024;
constexpr std::size_t MaxSprings = 1024;
constexpr std::size_t MaxJointsPerSpring = 256;

/// An index into `count` things, -1 when absent; names what it should have named when it names nothing.
inline int IndexIn(const Record& record, const char* key, std::size_t count, std::string_view what)
{
    const int index = record.Int(key, -1);
    if (!record.Has(key))
        return -1;
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        gltf::Fail(record.Where(), fmt::format("\"{}\" names {} {}, of {}", key, what, index, count));
    return index;
}

/// The same for an index that must be there.
inline int RequiredIndex(const Record& record, const char* key, std::size_t count, std::string_view what)
{
    if (!record.Has(key))
        gltf::Fail(record.Where(), fmt::format("has no \"{}\"", key));
    return IndexIn(record, key, count, what);
}

/// The object under the key, null when absent, refused when it has more than `limit` members.
inline const Json* BoundedObject(const Record& record, const char* key, std::size_t limit)
{
    const Json* object = record.Object(key);
    if (object && object->size() > limit)
        gltf::Fail(record.Where(), fmt::format("\"{}\" holds {} entries, more than {}", key, object->size(), limit));
    return object;
}

/// The array under the key, refused when it is longer than `limit`.
inline const Json& BoundedArray(const Record& record, const char* key, std::size_t limit)
{
    const Json& array = record.Array(key);
    if (array.size() > limit)
        gltf::Fail(record.Where(), fmt::format("\"{}\" holds {} entries, more than {}", key, array.size(), limit));
    return array;
}

/// The file's right-handed axes as the avatar is imported: x negated, so that it faces +z with its left at -x.
inline glm::vec3 EngineAxes(glm::vec3 file)
{
    return {-file.x, file.y, file.z};
}

/// The value of a word the format defines; an unknown word falls back with a warning, since other readers take it
/// as the default too.
template <class T, std::size_t N>
T WordOf(const Record& record, const char* key, const std::pair<std::string_view, T> (&words)[N], T fallback)
{
    if (!record.Has(key))
        return fallback;
    const std::string word = record.String(key);
    const auto* found =
        std::find_if(std::begin(words), std::end(words), [&](const auto& entry) { return entry.first == word; });
    if (found != std::end(words))
        return found->second;
    Log::Warning("[Vrm] {}: \"{}\" is not a known {}; taking the default", record.Where(), word, key);
    return fallback;
}

/// One of the words the format allows, as written; an unknown one falls back with a warning.
inline std::string OneOf(const Record& record, const char* key, std::initializer_list<std::string_view> words,
                         std::string_view fallback)
{
    if (!record.Has(key))
        return std::string(fallback);
    std::string word = record.String(key);
    if (std::find(words.begin(), words.end(), word) != words.end())
        return word;
    Log::Warning("[Vrm] {}: \"{}\" is not a known {}; taking the default", record.Where(), word, key);
    return std::string(fallback);
}

void ReadExpressions(const Record& vrm, const gltf::Document& gltf, VrmDocument& out);
void ReadSprings(const Json* springBone, const gltf::Document& gltf, VrmDocument& out);

} // namespace engine::vrm::reading
