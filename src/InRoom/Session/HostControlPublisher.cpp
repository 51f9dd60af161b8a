#include "InRoom/Session/HostControlPublisher.h"

#include "Core/Json.h"
#include "Core/Log.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/QuamelChannel.h"

namespace quamel {

namespace {

struct HostControlMsg {
    std::string type;
    std::string value;
    ENGINE_RECORD(HostControlMsg, type, value)
};

} // namespace

bool HostControlPublisher::IsLocalUserHost() const
{
    return RoomStateSync::IsLocalHost(RoomState, TokenStore.get());
}

void HostControlPublisher::SetWorld(const std::string& worldId)
{
    Send("world", worldId);
}

void HostControlPublisher::SetSource(const std::string& value)
{
    Send("source", value);
}

void HostControlPublisher::Send(const std::string& type, const std::string& value)
{
    if (!IsLocalUserHost()) {
        engine::Log::Warning("[HostControlPublisher] dropped — not local host.");
        return;
    }
    if (!Channel || !Channel->IsOpen()) {
        engine::Log::Warning("[HostControlPublisher] dropped — DC not open.");
        return;
    }
    // The JSON writer escapes control characters as well, so that a value with a line break still parses.
    const std::string payload = engine::json::Write(HostControlMsg{type, value});
    if (payload.size() > MaxFrameLength) {
        engine::Log::Warning("[HostControlPublisher] payload too large.");
        return;
    }
    Channel->Send(PacketFrame::Write(KindClientHostControl, payload), true);
    engine::Log::Info("[HostControlPublisher] sent {}={}", type, value);
}

} // namespace quamel
