/*
 * Stores layer names in a fixed table held by the current context and looks them up in either
 * direction.
 */
#include "Render/Layers.h"

#include "Core/Context.h"

#include <array>

namespace engine::Layers {

namespace {

struct LayerNames {
    std::array<std::string, Count> Names;
};

LayerNames& Table()
{
    return Context::Current().Slot<LayerNames>();
}

bool InRange(int layer)
{
    return layer >= 0 && layer < Count;
}

} // namespace

void SetName(int layer, std::string name)
{
    if (InRange(layer))
        Table().Names[static_cast<std::size_t>(layer)] = std::move(name);
}

int NameToLayer(std::string_view name)
{
    // Unnamed layers hold empty strings, so without this check "" would match the first of them.
    if (name.empty())
        return -1;
    const auto& names = Table().Names;
    // Scanned upwards, so of two layers sharing a name the lower number wins.
    for (std::size_t layer = 0; layer < names.size(); ++layer)
        if (names[layer] == name)
            return static_cast<int>(layer);
    return -1;
}

std::string_view Name(int layer)
{
    // The view points into the table and stops being valid once that layer is renamed.
    return InRange(layer) ? std::string_view(Table().Names[static_cast<std::size_t>(layer)]) : std::string_view();
}

} // namespace engine::Layers
