#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <functional>
#include <memory>

namespace engine {
class Transform;
namespace vrm {
class HumanoidAnimator;
}
} // namespace engine

namespace quamel {

/// A procedural walk for an avatar that nobody tracks (the desktop preview): the upper arms hang down and swing
/// against the legs with the walking speed, and in the air the arms rise and the legs tuck. It reads the speed and
/// the grounded state from `SourceComponent`, set before the component starts, and poses the bones of the avatar's
/// `HumanoidAnimator` after the late updates. It runs on the game's (scaled) frame time. The VRM adapter must be
/// switched off on the same avatar: the two would fight over the bones.
class Vrm10WalkAnimator : public engine::Component {
public:
    /// What the animator follows.
    class ILocomotionSource {
    public:
        virtual ~ILocomotionSource() = default;
        /// World velocity in m/s; only x and z are used.
        virtual glm::vec3 WalkVelocity() const = 0;
        virtual bool IsGrounded() const = 0;
    };

    /// Reads any component that exposes "WalkVelocity" (or else "Velocity") and "IsGrounded" as properties
    /// (engine::PropertySource), looked up once when the adapter is made. A missing velocity reads as zero, a
    /// missing grounded state as grounded, and so does everything once the component is gone.
    class ReflectionSourceAdapter : public ILocomotionSource {
    public:
        explicit ReflectionSourceAdapter(engine::Component& component);
        glm::vec3 WalkVelocity() const override;
        bool IsGrounded() const override;

    private:
        engine::Ref<engine::Component> _component;
        std::function<glm::vec3()> _velocity;
        std::function<bool()> _grounded;
    };

    /// Where walking data comes from: a component that implements `ILocomotionSource`, or any other one, read
    /// through `ReflectionSourceAdapter`.
    engine::Ref<engine::Component> SourceComponent;

    float SwingAmplitudeDeg = 35;
    float SwingFullAmplitudeAtSpeed = 2;
    float SwingCyclesPerMetre = 0.7F;
    float SmoothingTime = 0.12F;
    float JumpArmRaiseDeg = 50;
    float JumpLegTuckDeg = 35;
    float ArmsDownAngleDeg = 80;
    /// A line on speed, swing and arm rotations every half second.
    bool DebugLog = false;

protected:
    void OnStart() override;
    void OnLateUpdate() override;

private:
    void ResolveSource();
    const ILocomotionSource* Source() const;
    void Advance(const ILocomotionSource& source, float dt);
    void PoseBones();
    void LogState(float dt);

    /// The bones belong to the animator's avatar and live as long as it does.
    engine::Ref<engine::vrm::HumanoidAnimator> _animator;
    engine::Transform* _avatarRoot = nullptr;
    engine::Transform* _leftUpperArm = nullptr;
    engine::Transform* _rightUpperArm = nullptr;
    engine::Transform* _leftUpperLeg = nullptr;
    engine::Transform* _rightUpperLeg = nullptr;
    engine::Transform* _leftLowerLeg = nullptr;
    engine::Transform* _rightLowerLeg = nullptr;
    glm::quat _laRest{0, 0, 0, 0};
    glm::quat _raRest{0, 0, 0, 0};
    glm::quat _llRest{0, 0, 0, 0};
    glm::quat _rlRest{0, 0, 0, 0};
    glm::quat _llkRest{0, 0, 0, 0};
    glm::quat _rlkRest{0, 0, 0, 0};

    /// The source is the source component itself, or an adapter over it.
    bool _sourceIsComponent = false;
    std::unique_ptr<ReflectionSourceAdapter> _adapter;

    float _phase = 0;
    float _smoothedSpeed = 0;
    float _smoothedAirborne = 0;
    float _amplitude = 0;
    float _swing = 0;
    float _logAccum = 0;
};

} // namespace quamel
