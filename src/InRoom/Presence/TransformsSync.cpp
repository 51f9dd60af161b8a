/*
 * Carries head and hand poses between peers. On the way out `OnLateUpdate` limits the rate, and
 * `SendPose` reads camera, rig and controllers and hands them to `Encode`. On the way in
 * `OnIncoming` checks lengths, cleans the poses with `Sanitise` and raises up to three events. The
 * readers and writers here mirror each other byte for byte, so a change to one needs the same
 * change in the other.
 */
#include "InRoom/Presence/TransformsSync.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Home/LocalAvatarMirror.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/QuamelChannel.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Xr/XrDevice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>

namespace quamel {

namespace {

constexpr float MinPlanarSeconds = 0.0001F;
constexpr float AxisSteps = 255;
/// A rotation this short has no direction worth normalising.
constexpr double MinRotationLength = 1e-4;
/// Enough of a stranger's peer id to tell who it was.
constexpr std::size_t LoggedPeerIdUnits = 64;

float Nan()
{
    return std::numeric_limits<float>::quiet_NaN();
}

// The limit itself is allowed and the sign is ignored; NaN and infinity fail.
bool Within(float value, float limit)
{
    return std::isfinite(value) && std::abs(value) <= limit;
}

// The caller must have checked that three bytes are there. A byte of 51 gives 51 / 255 = 0.2, and
// anything but zero in the third counts as curled.
AvatarHandState StateFromBytes(engine::ByteView body, std::size_t at)
{
    return {static_cast<float>(body[at]) / AxisSteps, static_cast<float>(body[at + 1]) / AxisSteps, body[at + 2] != 0};
}

void WriteState(engine::Bytes& out, AvatarHandState state)
{
    out.push_back(TransformsSync::AxisByte(state.Trigger));
    out.push_back(TransformsSync::AxisByte(state.Grip));
    out.push_back(state.ThumbCurled ? 1 : 0);
}

} // namespace

// Shifting picks the lowest byte first whatever the machine's own byte order: 1.0 has the bits
// 0x3F800000 and is written as 00 00 80 3F.
void TransformsSync::WriteF(engine::Bytes& out, float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// Does no length check, so the caller must make sure four bytes remain. The offset moves on by
// four, which lets calls be chained.
float TransformsSync::ReadF(engine::ByteView body, std::size_t& offset)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(body[offset + i]) << (8 * i);
    offset += 4;
    return std::bit_cast<float>(bits);
}

// The rotation goes out as x, y, z, w, whereas the `glm` quaternion constructor used in `Sanitise`
// takes w first.
void TransformsSync::WritePose(engine::Bytes& out, const engine::Pose& pose)
{
    const glm::vec3& p = pose.Position;
    const glm::quat& q = pose.Rotation;
    for (const float value : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
        WriteF(out, value);
}

engine::Pose TransformsSync::ReadPose(engine::ByteView body, std::size_t& offset)
{
    engine::Pose pose;
    pose.Position.x = ReadF(body, offset);
    pose.Position.y = ReadF(body, offset);
    pose.Position.z = ReadF(body, offset);
    pose.Rotation.x = ReadF(body, offset);
    pose.Rotation.y = ReadF(body, offset);
    pose.Rotation.z = ReadF(body, offset);
    pose.Rotation.w = ReadF(body, offset);
    return pose;
}

// 0.5 scales to 127.5 and becomes 128. Infinity gives 0 rather than 255, and NaN is stopped before
// the cast, which would be undefined for it.
std::uint8_t TransformsSync::AxisByte(float value)
{
    if (!std::isfinite(value))
        return 0;
    // The default rounding mode rounds a half to the even neighbour.
    return static_cast<std::uint8_t>(std::nearbyint(std::clamp(value, 0.0F, 1.0F) * AxisSteps));
}

// The order of writing is the wire layout: poses in bytes 0 to 83, hand states in 84 to 89, root
// height from 90 and speed from 94, 98 bytes in all. `OnIncoming` reads by these offsets.
engine::Bytes TransformsSync::Encode(std::string_view peerId, const engine::Pose& head, const engine::Pose& left,
                                     const engine::Pose& right, AvatarHandState leftState, AvatarHandState rightState,
                                     float rootY, float planarSpeed)
{
    engine::Bytes body;
    body.reserve(BodyBytes);
    WritePose(body, head);
    WritePose(body, left);
    WritePose(body, right);
    WriteState(body, leftState);
    WriteState(body, rightState);
    WriteF(body, rootY);
    WriteF(body, planarSpeed);
    return PeerPrefixedFrame::Write(KindTransform, peerId, body);
}

// One bad coordinate discards the whole pose; nothing is clamped into range, which would put the
// peer in a false place.
engine::Pose TransformsSync::Sanitise(const engine::Pose& pose)
{
    const glm::vec3& p = pose.Position;
    if (!Within(p.x, MaxCoordinate) || !Within(p.y, MaxCoordinate) || !Within(p.z, MaxCoordinate))
        return UntrackedHandPose();
    const glm::quat& q = pose.Rotation;
    // In double, so that components near the float's limit do not overflow on the way to their length.
    const glm::dquat wide(q.w, q.x, q.y, q.z);
    // A rotation of (0, 0, 0, 2) has length 2 and is scaled to (0, 0, 0, 1). All zeros falls below
    // the minimum, and a NaN component makes the length NaN, so both end as untracked.
    const double length = glm::length(wide);
    if (!std::isfinite(length) || length < MinRotationLength)
        return UntrackedHandPose();
    return {p, glm::quat(wide / length)};
}

// Works in stages by body length: under 84 bytes is dropped, 84 raises the poses, 90 adds the hand
// states and 98 the height and speed. Extra bytes after that are ignored.
void TransformsSync::OnIncoming(engine::ByteView packet)
{
    if (packet.size() <= 2 || packet[0] != KindTransform)
        return;
    const auto frame = PeerPrefixedFrame::Read(packet);
    if (!frame || frame->Body.size() < PosesBytes)
        return;
    const engine::ByteView body = frame->Body;
    try {
        const std::string peerId(frame->PeerId);
        std::size_t offset = 0;
        // Elements in braces are evaluated left to right, so the shared offset steps through head,
        // left and right in that order. The length check above covers all three reads.
        const engine::Pose raw[3] = {ReadPose(body, offset), ReadPose(body, offset), ReadPose(body, offset)};
        const engine::Pose head = Sanitise(raw[0]);
        const engine::Pose left = Sanitise(raw[1]);
        const engine::Pose right = Sanitise(raw[2]);
        // A hand may be sent untracked on purpose; only a pose that was meant to be followed is worth a word.
        if (IsUntracked(head) || (IsUntracked(left) && !IsUntracked(raw[1]))
            || (IsUntracked(right) && !IsUntracked(raw[2])))
            WarnUnusable(peerId, "pose");
        // Raised even when a pose was replaced, so one bad hand does not hold back the head and
        // the other hand.
        OnRemoteTransform.Raise(peerId, head, left, right);

        if (body.size() < HandStatesEnd)
            return;
        OnRemoteHandStates.Raise(peerId, StateFromBytes(body, PosesBytes), StateFromBytes(body, PosesBytes + 3));

        if (body.size() < BodyBytes)
            return;
        // `StateFromBytes` takes a fixed position and leaves `offset` at 84, so it has to be moved
        // past the six state bytes here.
        offset = HandStatesEnd;
        float rootY = ReadF(body, offset);
        float planarSpeed = ReadF(body, offset);
        if (!Within(rootY, MaxCoordinate) || !Within(planarSpeed, MaxPlanarSpeed)) {
            WarnUnusable(peerId, "height or speed");
            // Height and speed are judged apart, so a good one survives beside a bad one.
            rootY = Within(rootY, MaxCoordinate) ? rootY : Nan();
            planarSpeed = Within(planarSpeed, MaxPlanarSpeed) ? std::abs(planarSpeed) : Nan();
        }
        OnRemoteBody.Raise(peerId, rootY, planarSpeed);
    } catch (const std::exception& error) {
        engine::Log::Warning("[TX] DC parse failed: {}", error.what());
    }
}

// The clock and the count are shared by all peers: the warning names the peer that triggered it,
// but the count may include others. The last log time starts at minus the interval, so the first
// bad packet is reported at once.
void TransformsSync::WarnUnusable(const std::string& peerId, std::string_view what)
{
    // A broken sender repeats itself twenty times a second; one line now and then says as much.
    const double now = engine::Time::Unscaled();
    ++_unusableSinceLog;
    if (now - _lastUnusableLog < UnusableLogSeconds)
        return;
    engine::Log::Warning("[TX] unusable {} from peer '{}' not followed ({} such packet(s) since the last warning)",
                         what, engine::TruncateUtf16(peerId, LoggedPeerIdUnits), _unusableSinceLog);
    _lastUnusableLog = now;
    _unusableSinceLog = 0;
}

void TransformsSync::OnLateUpdate()
{
    QuamelChannel* channel = Channel.Get();
    if (!channel || !channel->IsOpen())
        return;
    _accum += engine::Time::UnscaledDeltaTime();
    // Testing `SendHz` first turns sending off at zero and avoids the division. At 20 Hz the
    // interval is 0.05 s.
    if (SendHz <= 0 || _accum < 1.0F / SendHz)
        return;
    // Reset to zero rather than reduced by the interval, so a long stall is followed by one
    // packet, not a burst. It is cleared before the camera check, so a missing camera is looked
    // for again after another interval.
    _accum = 0;
    if (!FindCamera())
        return;
    try {
        SendPose();
    } catch (const std::exception& error) {
        engine::Log::Warning("[TX] DC send failed: {}", error.what());
    }
}

// The main camera's object is kept and looked up again only once the reference is empty.
bool TransformsSync::FindCamera()
{
    if (!_cam)
        if (engine::Camera* main = engine::Camera::Main())
            _cam = &main->Object();
    return static_cast<bool>(_cam);
}

engine::Pose TransformsSync::ReadHand(engine::XrHand hand, const engine::Object* rig)
{
    const engine::XrDevice* device = engine::XrDevice::Current();
    if (!device)
        return UntrackedHandPose();
    const engine::ControllerState& controller = device->Controller(hand);
    if (!controller.Active || !controller.GripTracked)
        return UntrackedHandPose();
    const engine::Pose& grip = controller.Grip;
    if (!rig)
        return grip;
    return {rig->Transform.TransformPoint(grip.Position), rig->Transform.Rotation() * grip.Rotation};
}

// Relies on `OnLateUpdate` having checked the channel and found the camera, as both are used here
// without a test.
void TransformsSync::SendPose()
{
    const engine::Transform& camera = _cam->Transform;
    // The camera's parent serves as the rig; a camera without one stands in for it, and its own
    // position then gives the height and speed.
    const engine::Object* rig = camera.Parent() ? &camera.Parent()->Owner() : _cam.Get();
    const engine::Pose head{camera.Position(), camera.Rotation()};

    engine::Pose left = ReadHand(engine::XrHand::Left, rig);
    engine::Pose right = ReadHand(engine::XrHand::Right, rig);
    AvatarHandState leftState = LocalAvatarMirror::ReadHandState(engine::XrHand::Left);
    AvatarHandState rightState = LocalAvatarMirror::ReadHandState(engine::XrHand::Right);
    // Only the yaw is used, so nodding or tilting the head does not swing the mirrored hand.
    const engine::Pose heading{head.Position, engine::Rotation::Yaw(camera.EulerAngles().y)};
    if (IsUntracked(left) && !IsUntracked(right)) {
        left = LocalAvatarMirror::MirrorHandPose(right, heading);
        leftState = rightState;
    } else if (IsUntracked(right) && !IsUntracked(left)) {
        right = LocalAvatarMirror::MirrorHandPose(left, heading);
        rightState = leftState;
    }

    const glm::vec3 rigPosition = rig->Transform.Position();
    const double now = engine::Time::Unscaled();
    float planarSpeed = 0;
    // Zero means that nothing has been sent yet, so the first packet reports a speed of 0 instead
    // of a jump from the origin.
    if (_lastSendTime > 0) {
        const glm::vec2 moved(rigPosition.x - _lastSendRigPos.x, rigPosition.z - _lastSendRigPos.z);
        // Only x and z count: 0.1 m across the floor in 0.05 s is 2 m/s, and rising or falling
        // adds nothing. The lower bound on the time prevents a division by zero.
        planarSpeed = glm::length(moved) / std::max(static_cast<float>(now - _lastSendTime), MinPlanarSeconds);
    }
    _lastSendRigPos = rigPosition;
    _lastSendTime = now;

    Channel->Send(Encode(LocalPeerId, head, left, right, leftState, rightState, rigPosition.y, planarSpeed), true);
}

} // namespace quamel
