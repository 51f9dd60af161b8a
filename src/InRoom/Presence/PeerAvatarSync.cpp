/*
 * Keeps one avatar announcement waiting in `_pending` until it can be sent. `Announce` stores it
 * and tries at once, `OnUpdate` counts `_retryIn` down and tries again, and both go through
 * `TrySend`, which clears the message or sets the next wait.
 */
#include "InRoom/Presence/PeerAvatarSync.h"

#include "Core/Log.h"
#include "Core/Time.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/QuamelChannel.h"

#include <exception>

namespace quamel {

void PeerAvatarSync::Announce(const std::string& myPeerId, const std::string& url)
{
    _pending = AnnounceMsg{myPeerId, url};
    _retryIn = 0;
    TrySend();
}

void PeerAvatarSync::OnUpdate()
{
    if (!_pending)
        return;
    // Unscaled time keeps the retries going while game time is slowed or stopped. At 0.1 s a
    // frame, a wait of 0.25 runs 0.15, 0.05, -0.05, and the fourth frame sends.
    if (_retryIn > 0) {
        _retryIn -= engine::Time::UnscaledDeltaTime();
        return;
    }
    TrySend();
}

void PeerAvatarSync::TrySend()
{
    // A connected peer is not enough: the channel may still be opening, and what it is handed then is lost.
    const QuamelChannel* channel = Channel.Get();
    if (!channel || !channel->IsReliableOpen()) {
        _retryIn = RetrySeconds;
        return;
    }
    try {
        const engine::Bytes packet = PacketFrame::Write(KindPeerAvatar, engine::json::Write(*_pending));
        if (packet.empty()) {
            // Trying again would never make it shorter.
            engine::Log::Warning("[peer-avatar] announce send failed: longer than one packet; dropped");
            _pending.reset();
            return;
        }
        channel->Send(packet, true);
        engine::Log::Info("[peer-avatar] announced {} as {}", _pending->url, _pending->peer_id);
        // Last, because the log line above still reads the message and a throwing `Send` must
        // leave it waiting.
        _pending.reset();
    } catch (const std::exception& error) {
        engine::Log::Warning("[peer-avatar] announce send failed: {}", error.what());
        _retryIn = FailureRetrySeconds;
    }
}

void PeerAvatarSync::OnIncoming(engine::ByteView packet)
{
    if (packet.size() <= PacketFrame::HeadSize || packet[0] != KindPeerAvatar)
        return;
    const auto payload = PacketFrame::ReadPayload(packet, KindPeerAvatar);
    if (!payload)
        return;
    try {
        // Parsed only for the exception a malformed payload throws; the result is dropped.
        engine::json::Read<AnnounceMsg>(engine::AsText(*payload));
    } catch (const std::exception& error) {
        engine::Log::Warning("[peer-avatar] parse failed: {}", error.what());
    }
}

} // namespace quamel
