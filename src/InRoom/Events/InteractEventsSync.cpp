#include "InRoom/Events/InteractEventsSync.h"

#include "Core/Log.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/QuamelChannel.h"

#include <chrono>
#include <exception>
#include <fmt/format.h>
#include <stdexcept>

namespace quamel {

namespace {

std::int64_t UnixMillisecondsNow()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

} // namespace

void InteractEventsSync::Publish(Event event)
{
    if (!Channel || !Channel->IsOpen())
        return;
    event.ts_unix_ms = UnixMillisecondsNow();
    try {
        const std::string payload = engine::json::Write(event);
        const engine::Bytes packet = PacketFrame::Write(KindInteract, payload);
        if (packet.empty())
            throw std::length_error(fmt::format("payload of {} bytes does not fit the frame", payload.size()));
        Channel->Send(packet, true);
    } catch (const std::exception& error) {
        engine::Log::Warning("[interact] DC send failed: {}", error.what());
    }
    OnEvent.Raise(event);
}

void InteractEventsSync::OnIncoming(engine::ByteView packet)
{
    if (packet.empty() || packet[0] != KindInteract)
        return;
    const auto payload = PacketFrame::ReadPayload(packet, KindInteract);
    if (!payload || payload->empty()) {
        engine::Log::Warning("[interact] dropped a packet cut short or empty ({} bytes)", packet.size());
        return;
    }
    try {
        const auto event = engine::json::Read<Event>(engine::AsText(*payload));
        if (!event) {
            engine::Log::Warning("[interact] dropped a packet without an event ({} bytes)", packet.size());
            return;
        }
        OnEvent.Raise(*event);
    } catch (const std::exception& error) {
        engine::Log::Warning("[interact] parse failed: {}", error.what());
    }
}

} // namespace quamel
