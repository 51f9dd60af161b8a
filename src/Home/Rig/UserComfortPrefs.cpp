/*
 * Reads and writes two string preferences, with both setters going through `Store`, which checks,
 * saves and then notifies.
 */
#include "Home/Rig/UserComfortPrefs.h"

#include "Core/Prefs.h"

namespace quamel {

namespace {

// `current` includes the getter's default, so choosing "smooth" locomotion while nothing is stored
// writes nothing and raises nothing.
void Store(std::string_view key, std::string_view value, std::string_view current, std::string_view allowedA,
           std::string_view allowedB)
{
    if (value != allowedA && value != allowedB)
        return;
    if (value == current)
        return;
    engine::Prefs::SetString(key, value);
    engine::Prefs::Save();
    UserComfortPrefs::Changed().Raise();
}

} // namespace

std::string UserComfortPrefs::LocomotionMode()
{
    return engine::Prefs::GetString(PrefLocomotion, LocomotionSmooth);
}

void UserComfortPrefs::SetLocomotionMode(std::string_view mode)
{
    Store(PrefLocomotion, mode, LocomotionMode(), LocomotionSmooth, LocomotionTeleport);
}

std::string UserComfortPrefs::TurnMode()
{
    return engine::Prefs::GetString(PrefTurn, TurnSnap);
}

void UserComfortPrefs::SetTurnMode(std::string_view mode)
{
    Store(PrefTurn, mode, TurnMode(), TurnSmooth, TurnSnap);
}

engine::Event<>& UserComfortPrefs::Changed()
{
    // Made on the first call, so subscribers and `Store` share one event whatever the
    // initialisation order.
    static engine::Event<> changed;
    return changed;
}

} // namespace quamel
