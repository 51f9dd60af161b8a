/*
 * Readers over untrusted JSON that the migration steps share, all resting on Find, which treats
 * null like an absent member. Structure is strict: a wrong type for an object, array or index goes
 * to Fail, which throws. Scalars and vectors are lenient and give the fallback instead. Missing
 * containers come back empty, so lookups can be chained without checks between them.
 */
#include "Vrm/Migration/MigrationJson.h"

#include "Vrm/VrmMigration.h"

#include <fmt/format.h>

#include <cmath>

namespace engine::vrm::migration {

namespace {

// Static because ObjectAt returns a reference, which has to outlive the call.
const Json& EmptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

const Json& EmptyArray()
{
    static const Json empty = Json::array();
    return empty;
}

} // namespace

// Throws and so does not return, which lets callers use what they checked without a branch of
// their own.
void Fail(const std::string& message)
{
    throw MigrationError(message);
}

const Json* Find(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

const Json& ObjectAt(const Json& object, std::string_view key)
{
    const Json* found = Find(object, key);
    if (found == nullptr)
        return EmptyObject();
    if (!found->is_object())
        Fail(fmt::format("\"{}\" is not an object", key));
    return *found;
}

const Json& ArrayAt(const Json& object, std::string_view key)
{
    const Json* found = Find(object, key);
    if (found == nullptr)
        return EmptyArray();
    if (!found->is_array())
        Fail(fmt::format("\"{}\" is not an array", key));
    return *found;
}

const Json& ObjectsAt(const Json& object, std::string_view key)
{
    const Json& array = ArrayAt(object, key);
    // Checks the entries up front, so callers can loop over them without testing the type.
    for (const Json& entry : array)
        if (!entry.is_object())
            Fail(fmt::format("an entry of \"{}\" is not an object", key));
    return array;
}

float NumberAt(const Json& object, std::string_view key, float fallback)
{
    const Json* found = Find(object, key);
    if (found == nullptr || !found->is_number())
        return fallback;
    const auto value = found->get<double>();
    // The value is tested as a double, before it is narrowed.
    return std::isfinite(value) ? static_cast<float>(value) : fallback;
}

bool FlagAt(const Json& object, std::string_view key, bool fallback)
{
    const Json* found = Find(object, key);
    return found != nullptr && found->is_boolean() ? found->get<bool>() : fallback;
}

std::string TextAt(const Json& object, std::string_view key, std::string_view fallback)
{
    const Json* found = Find(object, key);
    return found != nullptr && found->is_string() ? found->get<std::string>() : std::string(fallback);
}

int IndexAt(const Json& object, std::string_view key, std::size_t count, std::string_view what)
{
    const Json* found = Find(object, key);
    if (found == nullptr)
        return -1;
    // Strict about the JSON type: 2 is accepted, 2.0 fails.
    if (!found->is_number_integer())
        Fail(fmt::format("\"{}\" is not an index of a {}", key, what));
    const auto value = found->get<std::int64_t>();
    // Has to come before the range check, which would reject -1 like other negatives.
    if (value == -1)
        return -1;
    // With a count of 5, index 4 passes, while 5 and -2 fail.
    if (value < 0 || static_cast<std::uint64_t>(value) >= count)
        Fail(fmt::format("\"{}\" names {} {}, of {}", key, what, value, count));
    return static_cast<int>(value);
}

glm::vec3 VectorAt(const Json& object, std::string_view key, glm::vec3 fallback)
{
    const Json* found = Find(object, key);
    if (found == nullptr || !found->is_object())
        return fallback;
    // Components fall back one by one: {"x": 1} with a fallback of (0, -1, 0) gives (1, -1, 0).
    return {NumberAt(*found, "x", fallback.x), NumberAt(*found, "y", fallback.y), NumberAt(*found, "z", fallback.z)};
}

Json ToArray(glm::vec3 value)
{
    return Json::array({value.x, value.y, value.z});
}

} // namespace engine::vrm::migration
