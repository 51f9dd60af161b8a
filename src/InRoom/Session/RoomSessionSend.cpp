#include "InRoom/Session/RoomSession.h"

#include "Auth/IdentityProvider.h"
#include "Core/Log.h"
#include "Rtc/DataChannel.h"

#include <exception>

namespace quamel {

namespace {

bool IsOpen(const std::shared_ptr<engine::DataChannel>& channel)
{
    return channel && channel->IsOpen();
}

} // namespace

bool RoomSession::ReliableOpen() const
{
    return IsOpen(_transformsDC);
}

void RoomSession::PublishData(engine::ByteView packet, bool reliable)
{
    const std::shared_ptr<engine::DataChannel>& picked = reliable ? _transformsDC : _lossyDC;
    if (!picked)
        return;
    if (picked->IsOpen()) {
        picked->Send(packet);
        return;
    }
    // An unreliable packet may go reliably while the lossy channel is still opening; never the other way round.
    if (!reliable && IsOpen(_transformsDC))
        _transformsDC->Send(packet);
}

void RoomSession::PublishDataTo(engine::ByteView packet, const std::string& /*destinationIdentity*/)
{
    PublishData(packet, true);
}

void RoomSession::BroadcastIdentity()
{
    SendIdentity();
}

void RoomSession::SendIdentity()
{
    if (!ReliableOpen())
        return;
    try {
        _transformsDC->Send(QuamelChannel::IdentityPacket(_participantIdentity, IdentityProvider::DisplayName()));
    } catch (const std::exception& error) {
        engine::Log::Warning("[RoomSession] SendIdentity: {}", error.what());
    }
}

engine::Task<> RoomSession::IdentitySchedule()
{
    // The host may not be listening yet when the channel opens, so the identity goes out a few times.
    for (int sent = 0; sent < IdentitySends; ++sent) {
        SendIdentity();
        co_await engine::Wait::Seconds(IdentityIntervalSeconds);
    }
}

} // namespace quamel
