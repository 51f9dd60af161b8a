#pragma once

#include "Scene/Component.h"

namespace engine {
class Object;
} // namespace engine

namespace engine::ui {

/// Settings for an element and everything under it: its alpha multiplies those of the groups above it, and
/// a group that is not interactable or does not block raycasts makes its whole subtree so.
class CanvasGroup : public Component {
public:
    float Alpha = 1;
    /// Off, the elements below take no pointer events (they still catch the ray while they block it).
    bool Interactable = true;
    /// Off, the pointer's ray passes through the elements below to what lies behind them.
    bool BlocksRaycasts = true;

    /// What every group from the object up to its canvas says together.
    struct Effect {
        float Alpha = 1;
        bool Interactable = true;
        bool BlocksRaycasts = true;
    };
    static Effect Resolve(const engine::Object& object);
};

} // namespace engine::ui
