#pragma once

#include "Core/Event.h"

#include <string>
#include <string_view>

namespace quamel {

/// The user's two comfort choices, how to move (smooth walking or teleport) and how to turn (snap or smooth),
/// kept in the preference store so that they outlive the run and hold in every scene. Locomotion reads them each
/// frame; the comfort toggles of the menus show and write them. Main thread only.
class UserComfortPrefs {
public:
    UserComfortPrefs() = delete;

    static constexpr std::string_view LocomotionSmooth = "smooth";
    static constexpr std::string_view LocomotionTeleport = "teleport";
    static constexpr std::string_view TurnSmooth = "smooth";
    static constexpr std::string_view TurnSnap = "snap";
    static constexpr std::string_view PrefLocomotion = "quamel.comfort.locomotion";
    static constexpr std::string_view PrefTurn = "quamel.comfort.turn";

    /// The stored value, "smooth" when none is stored; a value another program stored is given as it stands.
    static std::string LocomotionMode();
    /// Stores "smooth" or "teleport" and raises `Changed`; any other value, or the current one, changes nothing.
    static void SetLocomotionMode(std::string_view mode);
    /// The stored value, "snap" when none is stored.
    static std::string TurnMode();
    /// Stores "smooth" or "snap" and raises `Changed`; any other value, or the current one, changes nothing.
    static void SetTurnMode(std::string_view mode);

    static bool IsTeleport() { return LocomotionMode() == LocomotionTeleport; }
    static bool IsSnapTurn() { return TurnMode() == TurnSnap; }

    /// Raised after a stored choice changes, once it is on disk.
    static engine::Event<>& Changed();
};

} // namespace quamel
