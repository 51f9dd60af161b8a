/*
 * Turns a material colour type into its property name, using the type's value as an index into a
 * fixed table.
 */
#include "Vrm/ToonMaterials.h"

#include <array>

namespace engine::vrm {

std::string_view ToonColorProperty(MaterialColorType type)
{
    // The order must follow the enumerators' values, 0 to 5.
    static constexpr std::array<std::string_view, 6> Properties = {
        "_BaseColor", "_EmissionColor", "_ShadeColor", "_MatcapColor", "_RimColor", "_OutlineColor",
    };
    return Properties[static_cast<std::size_t>(type)];
}

} // namespace engine::vrm
