#pragma once

#include "Avatar/IAvatarPoseApplier.h"
#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"
#include "Xr/XrTypes.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class Object;
} // namespace engine

namespace quamel {

class QuamelChannel;

/// Replicates the local user's head and hands, and turns everyone else's into events. About `SendHz` times a second
/// it sends a kind-1 packet: the sender's peer id, the head and both hand poses in world space, each controller's
/// trigger, grip and thumb, the rig's height and its walking speed. A hand that is not tracked while the other is
/// travels as the other's mirror image across the head's heading.
///
/// Received packets come from strangers, so a pose that is not finite, lies more than `MaxCoordinate` from the
/// origin or has a rotation that cannot be normalised arrives as the untracked pose (which a head pose applier
/// ignores), and such a height or speed as NaN; a warning says so, at most once every `UnusableLogSeconds`. A packet
/// that carries only the poses raises `OnRemoteTransform` alone; the hand states and the body values follow when the
/// packet holds them. The receiver does not look at who sent it: the listener decides whom it poses.
class TransformsSync : public engine::Component {
public:
    static constexpr std::uint8_t KindTransform = 1;
    static constexpr std::size_t PoseBytes = 28;
    /// The three poses.
    static constexpr std::size_t PosesBytes = 3 * PoseBytes;
    /// The poses and the six hand-state bytes.
    static constexpr std::size_t HandStatesEnd = PosesBytes + 6;
    /// The whole body that this client writes.
    static constexpr std::size_t BodyBytes = HandStatesEnd + 8;
    /// Far beyond any room: a received coordinate past it is not followed.
    static constexpr float MaxCoordinate = 10000;
    /// Faster than anyone walks or flies in a room.
    static constexpr float MaxPlanarSpeed = 1000;
    static constexpr double UnusableLogSeconds = 10;

    float SendHz = 20;
    engine::Ref<QuamelChannel> Channel;
    /// Written into every packet; the room session sets the peer id that the join ticket assigned.
    std::string LocalPeerId = "self";

    engine::Event<const std::string&, const engine::Pose&, const engine::Pose&, const engine::Pose&> OnRemoteTransform;
    engine::Event<const std::string&, AvatarHandState, AvatarHandState> OnRemoteHandStates;
    engine::Event<const std::string&, float, float> OnRemoteBody;

    /// A whole kind-1 packet from the router.
    void OnIncoming(engine::ByteView packet);

    /// The packet, or empty when the peer id is longer than a 16-bit length can state.
    static engine::Bytes Encode(std::string_view peerId, const engine::Pose& head, const engine::Pose& left,
                                const engine::Pose& right, AvatarHandState leftState, AvatarHandState rightState,
                                float rootY, float planarSpeed);
    /// Seven floats, little-endian, at the running offset.
    static void WritePose(engine::Bytes& out, const engine::Pose& pose);
    static engine::Pose ReadPose(engine::ByteView body, std::size_t& offset);
    static void WriteF(engine::Bytes& out, float value);
    static float ReadF(engine::ByteView body, std::size_t& offset);
    /// A trigger or grip as a byte: clamped to 0..1 and scaled to 255, rounded half to even; not finite is 0.
    static std::uint8_t AxisByte(float value);
    /// The controller's grip in world space through the rig (none: the tracking space is the world); untracked
    /// when the controller is off or its grip is not tracked.
    static engine::Pose ReadHand(engine::XrHand hand, const engine::Object* rig);
    /// A received pose as it may be followed: the rotation normalised, or the untracked pose when it cannot be.
    static engine::Pose Sanitise(const engine::Pose& pose);

protected:
    void OnLateUpdate() override;

private:
    void SendPose();
    bool FindCamera();
    void WarnUnusable(const std::string& peerId, std::string_view what);

    engine::Ref<engine::Object> _cam;
    float _accum = 0;
    glm::vec3 _lastSendRigPos{0};
    double _lastSendTime = 0;
    double _lastUnusableLog = -UnusableLogSeconds;
    int _unusableSinceLog = 0;
};

} // namespace quamel
