#pragma once

#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Json.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace engine {
class Object;
} // namespace engine

namespace quamel {

class QuamelChannel;

/// Emotes: a facial expression of the avatar held for a while, or the wave. `Trigger` plays one on the local avatar
/// and tells the room; an emote that another participant sent plays on that participant's avatar, with its name
/// floating over the head. The local avatar never gets a label, since its wearer sees it only in a mirror, and the
/// host's echo of our own emote is ignored. A closed channel drops what is sent, and an emote from a participant
/// who has no avatar yet is dropped too; nothing is queued. Main thread only.
///
/// On the wire an emote is a peer-prefixed frame of kind 20: the sender's peer id, then an `EmoteFrame` as JSON.
class EmoteSync : public engine::Component {
public:
    static constexpr std::uint8_t KindEmote = 20;
    /// How long a gesture plays, whatever duration it was sent with.
    static constexpr float GestureSeconds = 3.0F;
    /// The key that ends the emote that plays; matched exactly, so "__CLEAR" is an emote's name.
    static constexpr const char* ClearKey = "__clear";
    /// The keys that move the arm instead of the face; compared regardless of case.
    static constexpr std::array<std::string_view, 1> Gestures = {"wave"};

    struct EmoteFrame {
        std::string key;
        /// Milliseconds; 0 or less holds the emote until it is cleared.
        float ms = 0;
        ENGINE_RECORD(EmoteFrame, key, ms)
    };

    /// A remote participant's avatar root by peer id, none while that participant has none.
    using AvatarLookup = std::function<engine::Object*(std::string_view peerId)>;

    engine::Ref<QuamelChannel> Channel;
    /// The local peer id, set by the room session once the join ticket names it.
    std::string LocalPeerId = "self";
    /// Set by the room session from its participant manager; while unset no remote emote is played.
    AvatarLookup FindRemoteAvatar;

    /// Sender peer id, emote key ("" for a clear) and duration in milliseconds, for each emote played on a remote
    /// avatar.
    engine::Event<const std::string&, const std::string&, float> OnRemoteEmote;

    static bool IsGesture(std::string_view key);
    static std::span<const std::string_view> GestureKeys() { return Gestures; }

    /// Plays the emote here and sends it; an empty key does nothing.
    void Trigger(const std::string& key, float durationMs);
    /// Ends the local emote and tells the room to end it too.
    void Clear();

    /// One received packet, head included.
    void OnIncoming(engine::ByteView packet);

private:
    void ApplyLocally(const std::string& key, float durationMs);
    void SendOverChannel(const std::string& key, float durationMs);
    void PlayOnRemote(engine::Object& avatar, const std::string& sender, const EmoteFrame& frame);
};

} // namespace quamel
