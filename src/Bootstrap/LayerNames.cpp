#include "Bootstrap/LayerNames.h"

#include "Render/Layers.h"

#include <array>
#include <utility>

namespace quamel {

void NameLayers()
{
    static constexpr std::array<std::pair<int, const char*>, 1> Names{{
        {LayerNumbers::Seat, "QUAMEL_Seat"},
    }};
    for (const auto& [layer, name] : Names)
        engine::Layers::SetName(layer, name);
}

} // namespace quamel
