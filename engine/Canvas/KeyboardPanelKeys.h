#pragma once

// The keys of the headset's keyboard panel, shared by its building and its behaviour.
#include "Canvas/Selectable.h"

#include <glm/vec4.hpp>

#include <span>

namespace engine::ui {

enum class KeyAction { Type, Shift, Backspace, Enter, Done, Cancel };

struct KeyboardKey {
    /// Its object is "Key_" and this.
    const char* Name;
    /// What it types, unshifted and shifted, for `Type`.
    const char* Lower;
    const char* Upper;
    /// What it shows when that is not what it types; null for what it types.
    const char* Caption;
    /// In widths of a letter key.
    float Width;
    KeyAction Action;
};

inline constexpr glm::vec4 KeyColor{0.24F, 0.24F, 0.29F, 1};
inline constexpr glm::vec4 ControlKeyColor{0.17F, 0.17F, 0.21F, 1};
/// Done, and the shift while it is on.
inline constexpr glm::vec4 AccentColor{0.62F, 0.42F, 0.86F, 1};

/// A key's colours over its base: lighter under a ray, lighter still while pressed.
ColorBlock KeyColors(glm::vec4 base);

/// The rows of keys from the top; a keyboard of several lines gets a line break on the last row.
std::span<const std::span<const KeyboardKey>> KeyRows(bool multiline);

} // namespace engine::ui
