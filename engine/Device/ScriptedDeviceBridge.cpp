/*
 * Keeps one state per permission name, pairing the scripted answer with the request count and the
 * time of the first request. HasPermission works out the answer from the clock on each call, so no
 * timer has to fire.
 */
#include "Device/ScriptedDeviceBridge.h"

#include "Core/Time.h"

namespace engine {

void ScriptedDeviceBridge::Script(std::string name, Answer answer)
{
    // Scripting a name again starts afresh: its request count and first request time are dropped.
    State state;
    state.Script = answer;
    _permissions[std::move(name)] = state;
}

int ScriptedDeviceBridge::Requests(std::string_view name) const
{
    const auto found = _permissions.find(name);
    return found == _permissions.end() ? 0 : found->second.Requests;
}

bool ScriptedDeviceBridge::HasPermission(std::string_view name)
{
    const auto found = _permissions.find(name);
    if (found == _permissions.end())
        return false;
    const State& state = found->second;
    if (state.Script.AlreadyGranted)
        return true;
    if (!state.FirstRequestAt || !state.Script.GrantAfter)
        return false;
    // With a delay of 2 and a first request at 10, this turns true at 12.
    return Time::Realtime() - *state.FirstRequestAt >= *state.Script.GrantAfter;
}

void ScriptedDeviceBridge::RequestPermission(std::string_view name)
{
    auto found = _permissions.find(name);
    // An unscripted name gets the default denied answer, so its requests are still counted.
    if (found == _permissions.end())
        found = _permissions.emplace(std::string(name), State{}).first;
    State& state = found->second;
    ++state.Requests;
    if (!state.FirstRequestAt)
        state.FirstRequestAt = Time::Realtime();
}

} // namespace engine
