#pragma once

namespace quamel {

/// The client's own layers, by number; `NameLayers` gives them their names in the running engine.
struct LayerNumbers {
    /// The seats' diamonds, which the seat ray looks for.
    static constexpr int Seat = 8;
};

/// Names the layers that components look up by name ("QUAMEL_Seat"). Called once an engine runs, before any scene
/// is built.
void NameLayers();

} // namespace quamel
