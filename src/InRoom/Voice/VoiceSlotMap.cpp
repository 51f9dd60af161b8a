/*
 * Joins two inputs that arrive separately, a track for a slot and a participant for a slot, and
 * registers the voice from whichever comes second. `_slotTracks` and `_slotToPeer` hold the
 * inputs, while `_attachedTo` records whom a slot was really registered on, which is what `Detach`
 * undoes. Both inputs detach the old pairing before they overwrite it.
 */
#include "InRoom/Voice/VoiceSlotMap.h"

#include "Core/Log.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Rtc/RemoteAudioTrack.h"

#include <charconv>
#include <exception>

namespace quamel {

using engine::Log;

std::optional<std::int32_t> VoiceSlotMap::SlotOfStream(std::string_view streamId)
{
    if (!streamId.starts_with(SlotStreamPrefix))
        return std::nullopt;
    const std::string_view digits = streamId.substr(SlotStreamPrefix.size());
    std::int32_t slot = 0;
    // "quamel-mic-slot-3" gives 3, while "quamel-mic-slot-3x" gives none, because the parse must
    // end at the last character.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return slot;
}

bool VoiceSlotMap::OnRemoteAudioTrack(const std::shared_ptr<engine::RemoteAudioTrack>& track, std::string_view streamId)
{
    // Tested before the participant prefix, which is also the start of this one: otherwise
    // "quamel-mic-slot-3" would be taken as the participant "slot-3".
    if (streamId.starts_with(SlotStreamPrefix)) {
        if (const auto slot = SlotOfStream(streamId))
            OnSlotTrack(*slot, track);
        else
            Log::Warning("[RoomCast] voice slot track with a bad number dropped: {}", streamId);
        return true;
    }
    if (!streamId.starts_with(PeerStreamPrefix) || !Voice)
        return false;
    const std::string peer(streamId.substr(PeerStreamPrefix.size()));
    // A null track or a skipped participant is still reported as handled, so the caller does not
    // play it as other sound.
    if (track && !(Cast.ShouldSkip && Cast.ShouldSkip(peer)))
        Register(peer, track);
    return true;
}

void VoiceSlotMap::OnSlotTrack(std::int32_t slot, const std::shared_ptr<engine::RemoteAudioTrack>& track)
{
    if (!track)
        return;
    // The slot's earlier track ends with this one; whoever still plays it would otherwise sound twice.
    if (const auto old = _slotTracks.find(slot); old != _slotTracks.end() && old->second != track)
        Detach(slot);
    // Stored only after the detach, which needs the old track to tell the participant's source
    // what to release.
    _slotTracks[slot] = track;
    if (const std::string peer = PeerOf(slot); !peer.empty())
        AttachSlotTrack(slot, peer);
}

void VoiceSlotMap::OnMicSlotMapFrame(engine::ByteView packet)
{
    const auto frame = PacketFrame::Read(packet);
    if (!frame)
        return;
    try {
        const auto message = engine::json::Read<MicSlotMapMsg>(engine::AsText(frame->Payload));
        if (message)
            OnMicSlotMap(message->slot, message->peer);
    } catch (const std::exception& error) {
        Log::Warning("[RoomCast] mic-slot-map parse: {}", error.what());
    }
}

void VoiceSlotMap::OnMicSlotMap(std::int32_t slot, const std::string& peer)
{
    // A repeated mapping to the same participant does not interrupt their voice; the attach below
    // just registers it again.
    if (PeerOf(slot) != peer)
        Detach(slot);
    if (peer.empty()) {
        _slotToPeer.erase(slot);
        return;
    }
    _slotToPeer[slot] = peer;
    AttachSlotTrack(slot, peer);
}

std::string VoiceSlotMap::PeerOf(std::int32_t slot) const
{
    const auto found = _slotToPeer.find(slot);
    return found == _slotToPeer.end() ? std::string() : found->second;
}

// Does nothing until the slot has a track; `OnSlotTrack` calls it again when one arrives. A
// skipped participant leaves the mapping and track in place but nothing in `_attachedTo`.
void VoiceSlotMap::AttachSlotTrack(std::int32_t slot, const std::string& peer)
{
    SpatialVoice* voice = Voice.Get();
    const auto track = _slotTracks.find(slot);
    if (!voice || track == _slotTracks.end() || (Cast.ShouldSkip && Cast.ShouldSkip(peer)))
        return;
    Register(peer, track->second);
    _attachedTo[slot] = peer;
    Log::Info("[RoomCast] mic-slot {} \u2192 peer {} attached", slot, peer);
}

// Uses `Voice` without a check, so callers must have made sure that it is set.
void VoiceSlotMap::Register(const std::string& peer, const std::shared_ptr<engine::RemoteAudioTrack>& track)
{
    engine::Transform* avatar = Cast.AvatarFor ? Cast.AvatarFor(peer) : nullptr;
    Voice->RegisterRemote(peer, track, avatar);
    if (Cast.Attached)
        Cast.Attached(peer);
}

void VoiceSlotMap::Detach(std::int32_t slot)
{
    const auto attached = _attachedTo.find(slot);
    const auto track = _slotTracks.find(slot);
    if (attached == _attachedTo.end())
        return;
    // Copied before the erase, which destroys the stored string.
    const std::string peer = attached->second;
    _attachedTo.erase(attached);
    SpatialVoice* voice = Voice.Get();
    if (voice && track != _slotTracks.end() && voice->ReleaseTrack(peer, track->second.get()))
        Log::Info("[RoomCast] mic-slot {} no longer carries peer {}; their voice from it stops", slot, peer);
}

} // namespace quamel
