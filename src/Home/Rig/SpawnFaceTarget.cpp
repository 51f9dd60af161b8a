/*
 * Runs one routine from OnStart that waits for head tracking, lets the pose settle and then turns
 * the rig about the head towards the target. Each failed precondition logs a warning and ends the
 * routine with the rig unturned.
 */
#include "Home/Rig/SpawnFaceTarget.h"

#include "Home/Rig/RigTurn.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Xr/XrDevice.h"

#include <cmath>

namespace quamel {

namespace {

// Compared with squared lengths, so it stands for a flat length of about 0.03.
constexpr float NearZeroXZ = 0.001F;

// Having no device counts as not tracked, so the wait also covers a device that appears late.
bool HeadTracked()
{
    const engine::XrDevice* device = engine::XrDevice::Current();
    return device && device->Input().HeadTracked;
}

} // namespace

void SpawnFaceTarget::OnStart()
{
    StartRoutine(FaceTarget());
}

engine::Task<> SpawnFaceTarget::FaceTarget()
{
    float waited = 0;
    while (!HeadTracked()) {
        if (waited >= SettleSeconds) {
            engine::Log::Warning(
                "[SpawnFaceTarget] HMD never reported isTracked=true after {}s; skipping rotate-to-face.",
                SettleSeconds);
            co_return;
        }
        co_await engine::Wait::NextFrame();
        waited += engine::Time::UnscaledDeltaTime();
    }
    co_await engine::Wait::RealSeconds(PostTrackSettleSec);

    // Looked up only after the waits, so that no camera pointer is held while the routine is
    // suspended.
    engine::Camera* camera = engine::Camera::Main();
    if (!camera) {
        engine::Log::Warning("[SpawnFaceTarget] no main camera after tracking settled; skipping rotate-to-face.");
        co_return;
    }
    const glm::vec3 cameraPosition = camera->Transform().Position();
    const glm::vec3 forward = camera->Transform().Forward();
    const glm::vec3 flatForward = RigTurn::Flat(forward);
    if (glm::dot(flatForward, flatForward) < NearZeroXZ) {
        engine::Log::Warning("[SpawnFaceTarget] camera forward XZ near zero after tracking settled; skipping. fwd={}",
                             engine::FormatVector(forward));
        co_return;
    }
    const glm::vec3 toTarget = RigTurn::Flat(Target - cameraPosition);
    if (glm::dot(toTarget, toTarget) < NearZeroXZ) {
        engine::Log::Warning("[SpawnFaceTarget] target XZ-coincident with camera; skipping. target={} camPos={}",
                             engine::FormatVector(Target), engine::FormatVector(cameraPosition));
        co_return;
    }
    // Both directions have passed the length checks above, which SignedYaw needs because it
    // normalises them.
    const float angle = RigTurn::SignedYaw(flatForward, toTarget);
    RigTurn::AboutHead(Transform(), cameraPosition, angle);

    // The logged wait leaves out the settling time, and the camera's position and forward are
    // those from before the turn.
    engine::Log::Info(
        "[SpawnFaceTarget] HMD tracked after {}s, rotated rig by {}° to face {} (cam at {}, hmd fwd was {})",
        engine::FixedPoint(waited, 2), engine::FixedPoint(angle, 1), engine::FormatVector(Target),
        engine::FormatVector(cameraPosition), engine::FormatVector(forward));
}

} // namespace quamel
