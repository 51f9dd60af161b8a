/*
 * Answers permission checks by combining two maps: the script's answers and the device's own
 * record of requests. As they are separate, a test can change an answer after the request without
 * losing the count or the starting time.
 */
#include "Core/Time.h"
#include "Device/ScriptedDevice.h"

namespace engine {

bool ScriptedDevice::HasPermission(std::string_view name)
{
    const auto answer = Scripted.Permissions.find(name);
    if (answer == Scripted.Permissions.end())
        return false;
    if (answer->second.AlreadyGranted)
        return true;
    const auto asked = _asked.find(name);
    if (asked == _asked.end() || !answer->second.GrantAfter)
        return false;
    // Asked at 5 with a delay of 3, the permission is held from 8 on.
    return Time::Realtime() - asked->second.FirstAt >= *answer->second.GrantAfter;
}

void ScriptedDevice::RequestPermission(std::string_view name)
{
    auto asked = _asked.find(name);
    // Only the first request sets the time; asking again does not postpone the grant.
    if (asked == _asked.end())
        asked = _asked.emplace(std::string(name), Asked{.Count = 0, .FirstAt = Time::Realtime()}).first;
    ++asked->second.Count;
}

int ScriptedDevice::PermissionRequests(std::string_view name) const
{
    const auto asked = _asked.find(name);
    return asked == _asked.end() ? 0 : asked->second.Count;
}

} // namespace engine
