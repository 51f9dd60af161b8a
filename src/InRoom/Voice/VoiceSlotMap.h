#pragma once

#include "Core/Bytes.h"
#include "Core/Json.h"
#include "Core/Lifetime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class RemoteAudioTrack;
class Transform;
} // namespace engine

namespace quamel {

class SpatialVoice;

/// The host's voice slots: the host forwards each participant's microphone on one of eight numbered audio tracks
/// ("quamel-mic-slot-" and the number) and says in a slot-map packet (kind 29) whose voice a slot carries. Track and
/// mapping arrive in either order; once both are there the slot's track plays as that participant's voice.
///
/// A slot that is unmapped, or mapped to someone else, stops sounding from its earlier participant, so that one
/// voice never comes from two avatars and muting a speaker silences them; a participant whose voice has meanwhile
/// moved to another track keeps it. The participant manager owns one and hands it the slot tracks and slot-map
/// packets it receives; main thread only.
class VoiceSlotMap {
public:
    static constexpr std::uint8_t KindMicSlotMap = 29;
    static constexpr std::string_view SlotStreamPrefix = "quamel-mic-slot-";
    /// Followed by the participant's peer id: a track that carries that one participant's voice.
    static constexpr std::string_view PeerStreamPrefix = "quamel-mic-";

    struct MicSlotMapMsg {
        std::int32_t slot = 0;
        /// Empty: the slot carries nobody now.
        std::string peer;
        ENGINE_RECORD(MicSlotMapMsg, slot, peer)
    };

    /// What the slots need of the participant manager. `ShouldSkip` names ids that never get a voice (the local
    /// user, the host's streamer); `AvatarFor` gives the participant's avatar, placing a stand-in first when they
    /// have none; `Attached` runs after a voice is registered, for the lip sync.
    struct Participants {
        std::function<bool(const std::string&)> ShouldSkip;
        std::function<engine::Transform*(const std::string&)> AvatarFor;
        std::function<void(const std::string&)> Attached;
    };

    engine::Ref<SpatialVoice> Voice;
    Participants Cast;

    /// The slot number of a slot track's stream id; none for any other stream id or a number that does not fit
    /// 32 bits.
    static std::optional<std::int32_t> SlotOfStream(std::string_view streamId);

    /// Routes a remote audio track by its stream id. A slot track is kept (one whose number does not parse is
    /// dropped) and plays once its slot is mapped; a participant's own track plays as their voice at once. False for
    /// any other track, and for a participant's track while there is no voice component: that is the host's
    /// desktop sound, which the caller plays.
    bool OnRemoteAudioTrack(const std::shared_ptr<engine::RemoteAudioTrack>& track, std::string_view streamId);
    /// A slot's track has arrived (or been replaced).
    void OnSlotTrack(std::int32_t slot, const std::shared_ptr<engine::RemoteAudioTrack>& track);
    /// One slot-map packet, head included; a packet cut short is dropped, one that does not parse is logged.
    void OnMicSlotMapFrame(engine::ByteView packet);
    void OnMicSlotMap(std::int32_t slot, const std::string& peer);

    /// The participant whose voice the slot carries; empty when none.
    std::string PeerOf(std::int32_t slot) const;
    bool HasTrack(std::int32_t slot) const { return _slotTracks.contains(slot); }

private:
    void AttachSlotTrack(std::int32_t slot, const std::string& peer);
    void Register(const std::string& peer, const std::shared_ptr<engine::RemoteAudioTrack>& track);
    /// Stops the slot's track sounding from the participant it was attached to, if it still is.
    void Detach(std::int32_t slot);

    std::map<std::int32_t, std::shared_ptr<engine::RemoteAudioTrack>> _slotTracks;
    std::map<std::int32_t, std::string> _slotToPeer;
    /// Whom each slot's track was last registered on; cleared when that ends.
    std::map<std::int32_t, std::string> _attachedTo;
};

} // namespace quamel
