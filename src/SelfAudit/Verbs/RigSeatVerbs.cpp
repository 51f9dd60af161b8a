#include "SelfAudit/DebugControlChannel.h"

#include "Core/Text.h"
#include "Home/LocalAvatarMirror.h"
#include "Home/Rig/Locomotion.h"
#include "InRoom/Seats/SeatInteractor.h"
#include "InRoom/Seats/SitMarker.h"
#include "Render/Camera.h"
#include "Render/Layers.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace quamel {

namespace {

constexpr std::size_t ExplicitRayPieces = 7;
constexpr float FullTurn = 360;
constexpr float DegreesPerRadian = 57.29578F;

using engine::FixedPoint;

std::string Vector(glm::vec3 v)
{
    return fmt::format("({},{},{})", FixedPoint(v.x, 2), FixedPoint(v.y, 2), FixedPoint(v.z, 2));
}

/// The unit aim of a seat probe: zero for a vector too short to point anywhere, forward for none at all.
glm::vec3 ProbeAim(glm::vec3 direction)
{
    const float lengthSq = glm::dot(direction, direction);
    if (lengthSq <= 1e-8F)
        return {0, 0, 1};
    const float length = std::sqrt(lengthSq);
    return length > 1e-5F ? direction / length : glm::vec3(0);
}

float ProbeAngle(glm::vec3 aim, glm::vec3 toSeat)
{
    if (glm::length(toSeat) <= 1e-4F)
        return 0;
    const float lengths = std::sqrt(glm::dot(aim, aim) * glm::dot(toSeat, toSeat));
    if (lengths < 1e-15F)
        return 0;
    return std::acos(std::clamp(glm::dot(aim, toSeat) / lengths, -1.0F, 1.0F)) * DegreesPerRadian;
}

} // namespace

engine::Transform* DebugControlChannel::Rig()
{
    // The rig root moves the whole rig; a scene without locomotion falls back to the head's parent.
    if (Locomotion* locomotion = engine::World::Current().FindFirst<Locomotion>())
        return &locomotion->Transform();
    engine::Camera* main = engine::Camera::Main();
    if (!main)
        return nullptr;
    engine::Transform& head = main->Transform();
    return head.Parent() ? head.Parent() : &head;
}

void DebugControlChannel::DoRotate(const std::string& verb, float degrees, bool absolute)
{
    engine::Transform* rig = Rig();
    if (!rig) {
        Result("rotate: no rig");
        return;
    }
    const float current = engine::Rotation::ToEuler(rig->Rotation()).y;
    float yaw = (absolute ? 0 : current) + degrees;
    yaw = std::clamp(yaw - std::floor(yaw / FullTurn) * FullTurn, 0.0F, FullTurn);
    rig->SetRotation(engine::Rotation::Yaw(yaw));
    Result(fmt::format("{} \u2192 yaw={}", verb, FixedPoint(yaw, 0)));
}

void DebugControlChannel::DoTeleport(float x, float y, float z)
{
    engine::Transform* rig = Rig();
    if (!rig) {
        Result("teleport: no rig");
        return;
    }
    rig->SetPosition({x, y, z});
    Result("teleport \u2192 " + Vector({x, y, z}));
}

void DebugControlChannel::DoRecenter()
{
    LocalAvatarMirror* mirror = LocalAvatarMirror::Instance();
    if (!mirror)
        mirror = engine::World::Current().FindFirst<LocalAvatarMirror>();
    if (!mirror) {
        Result("recenter: no LocalAvatarMirror in scene");
        return;
    }
    mirror->RecalibrateHeight();
    Result("recenter: avatar height recalibration requested");
}

engine::Object* DebugControlChannel::FindControllerPointerPose()
{
    return SeatInteractor::FindRightPointerPose();
}

void DebugControlChannel::DoSeatAim(const std::vector<std::string>& parts)
{
    glm::vec3 origin;
    glm::vec3 direction;
    std::string source;
    if (parts.size() >= ExplicitRayPieces) {
        origin = {ParseF(parts, 1), ParseF(parts, 2), ParseF(parts, 3)};
        direction = {ParseF(parts, 4), ParseF(parts, 5), ParseF(parts, 6)};
        source = "explicit-ray";
    } else if (parts.size() > 1 && engine::ToLowerAscii(parts[1]) == "ctrl") {
        const engine::Object* pose = FindControllerPointerPose();
        if (!pose) {
            Result("seataim: no ControllerPointerPose (no controller in sim?) \u2014 try 'seataim cam'");
            return;
        }
        origin = pose->Transform.Position();
        direction = pose->Transform.Forward();
        source = "controller-pose";
    } else {
        const engine::Camera* main = engine::Camera::Main();
        if (!main) {
            Result("seataim: no main camera (Camera.main is null)");
            return;
        }
        origin = main->Transform().Position();
        direction = main->Transform().Forward();
        source = "hmd-camera";
    }

    const int seatLayer = engine::Layers::NameToLayer(SitMarker::SeatLayerName);
    const int mask = seatLayer >= 0 ? static_cast<int>(engine::Layers::Bit(seatLayer)) : 0;
    const std::vector<SitMarker*> markers = engine::World::Current().FindAll<SitMarker>();
    const glm::vec3 aim = ProbeAim(direction);
    std::string line = fmt::format("seataim src={} origin={} dir={} seats={} cone<={}deg |", source, Vector(origin),
                                   Vector(direction), markers.size(), FixedPoint(SeatInteractor::ConeHalfAngleDeg, 0));
    for (const SitMarker* marker : markers) {
        const glm::vec3 toSeat = marker->PickPoint() - origin;
        line += fmt::format(" [{} ang={}deg dist={} {}]", marker->MarkerId, FixedPoint(ProbeAngle(aim, toSeat), 1),
                            FixedPoint(glm::length(toSeat), 2), marker->IsSelectable() ? "vacant" : "TAKEN");
    }
    Result(line);

    float angle = 0;
    float distance = 0;
    SitMarker* chosen = SeatInteractor::SelectSeatByConeStatic(origin, direction, mask, angle, distance);
    for (SitMarker* marker : markers)
        marker->SetHovered(marker == chosen);
    if (chosen)
        Result(fmt::format("seataim \u2192 CHOSE seat='{}' angle={}deg dist={} (highlight applied \u2014 run "
                           "'screenshot' to see it)",
                           chosen->MarkerId, FixedPoint(angle, 1), FixedPoint(distance, 2)));
    else
        Result("seataim \u2192 NO SEAT selected (nothing vacant within the cone) \u2014 highlight cleared");
}

} // namespace quamel
