#include "Avatar/AvatarMath.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "Core/Time.h"
#include "Home/Rig/Locomotion.h"
#include "Scene/Object.h"

#include <cmath>

namespace quamel {

namespace {

constexpr float TwoPi = 6.2831853F;
/// A root that rises or falls faster than this is in the air.
constexpr float AirborneVerticalSpeed = 0.3F;
constexpr float FullCadence = 1.6F;
constexpr float FullCadenceSpeed = 1.8F;
/// The stride fades in between 0.02 and 0.1 m/s.
constexpr float StrideFadeStart = 0.02F;
constexpr float StrideFadeWidth = 0.08F;

struct LegSwing {
    float UpperDeg;
    float LowerDeg;
    float FootDeg;
};

constexpr LegSwing AirborneLeg{-35, 65, 15};
constexpr LegSwing StrideAmplitude{25, 35, 12};

void TurnAboutLocalX(engine::Transform* bone, glm::quat rest, float degrees)
{
    if (bone)
        bone->SetLocalRotation(rest * engine::Rotation::AngleAxis(degrees, {1, 0, 0}));
}

} // namespace

void Vrm10AvatarAdapter::UpdateLegCycle(float speed)
{
    const float dt = engine::Time::UnscaledDeltaTime();
    if (!_lUpperLeg || !_rUpperLeg || !(dt > 0))
        return;
    const glm::vec3 position = Transform().Position();
    // The first pass has nothing to measure against: the avatar has just been put where it stands.
    const glm::vec3 previous = _prevPosInit ? _prevPos : position;
    _prevPos = position;
    _prevPosInit = true;

    if (!_locomotionResolved) {
        _locomotion = Object().GetComponentInParent<Locomotion>();
        _locomotionResolved = true;
    }
    const Locomotion* locomotion = _locomotion.Get();
    if (std::isnan(speed)) {
        speed = glm::length(glm::vec2(position.x - previous.x, position.z - previous.z)) / dt;
        // The rig is what the user drives; the avatar under it also follows the head's own small motions.
        if (locomotion) {
            const glm::vec3 rig = locomotion->Transform().Position();
            if (_prevRigInit)
                speed = glm::length(glm::vec2(rig.x - _prevRigPos.x, rig.z - _prevRigPos.z)) / dt;
            _prevRigPos = rig;
            _prevRigInit = true;
        }
    }
    const bool airborne =
        locomotion ? !locomotion->IsGrounded() : std::abs(position.y - previous.y) / dt > AirborneVerticalSpeed;
    if (airborne)
        PoseLegsAirborne();
    else
        PoseLegsWalking(speed, dt);
}

void Vrm10AvatarAdapter::PoseLegsAirborne()
{
    TurnAboutLocalX(_lUpperLeg, _lUpperLegRest, AirborneLeg.UpperDeg);
    TurnAboutLocalX(_rUpperLeg, _rUpperLegRest, AirborneLeg.UpperDeg);
    TurnAboutLocalX(_lLowerLeg, _lLowerLegRest, AirborneLeg.LowerDeg);
    TurnAboutLocalX(_rLowerLeg, _rLowerLegRest, AirborneLeg.LowerDeg);
    TurnAboutLocalX(_lFoot, _lFootRest, AirborneLeg.FootDeg);
    TurnAboutLocalX(_rFoot, _rFootRest, AirborneLeg.FootDeg);
}

void Vrm10AvatarAdapter::PoseLegsWalking(float speed, float dt)
{
    const float cadence = FullCadence * avatar_math::Clamp01(speed / FullCadenceSpeed);
    _phase += dt * cadence * TwoPi;
    if (_phase > TwoPi)
        _phase -= TwoPi;
    const float amount = avatar_math::Clamp01((speed - StrideFadeStart) / StrideFadeWidth);

    // The right leg is half a stride behind the left; each knee bends a sixth of a cycle after its hip swings.
    const float pi = TwoPi / 2;
    const auto pose = [&](float phase, engine::Transform* upper, glm::quat upperRest, engine::Transform* lower,
                          glm::quat lowerRest, engine::Transform* foot, glm::quat footRest) {
        TurnAboutLocalX(upper, upperRest, amount * StrideAmplitude.UpperDeg * std::sin(phase));
        TurnAboutLocalX(lower, lowerRest, amount * StrideAmplitude.LowerDeg * std::max(0.0F, std::sin(phase + pi / 3)));
        TurnAboutLocalX(foot, footRest, amount * StrideAmplitude.FootDeg * std::sin(phase + pi / 2));
    };
    pose(_phase, _lUpperLeg, _lUpperLegRest, _lLowerLeg, _lLowerLegRest, _lFoot, _lFootRest);
    pose(_phase + pi, _rUpperLeg, _rUpperLegRest, _rLowerLeg, _rLowerLegRest, _rFoot, _rFootRest);
}

} // namespace quamel
