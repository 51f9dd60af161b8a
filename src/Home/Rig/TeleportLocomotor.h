#pragma once

#include "Core/Lifetime.h"

#include <glm/glm.hpp>
#include <memory>
#include <vector>

namespace engine {
class Collider;
class LineRenderer;
class Material;
class Object;
class Transform;
} // namespace engine

namespace quamel {

/// The teleport half of the rig's locomotion, owned and stepped by `Locomotion`: a stick pushed forward shows a
/// parabolic arc from the controller (or from the head) with a reticle where it lands on walkable ground, and letting
/// the stick go reports that point. It only aims and draws; the caller moves the rig. The visuals live under the rig
/// on the layer that mirrors leave out, made on first need.
class TeleportLocomotor {
public:
    static constexpr float LaunchSpeed = 8;
    static constexpr float Gravity = 9.81F;
    static constexpr float StepTime = 0.04F;
    static constexpr float MaxFlightTime = 1.5F;
    static constexpr float StickEngage = 0.6F;
    static constexpr float StickRelease = 0.3F;
    /// A surface is walkable when its normal points at least this far up.
    static constexpr float WalkableUpDot = 0.7F;
    static constexpr glm::vec4 ValidColour{0.40F, 0.95F, 0.55F, 0.95F};
    static constexpr glm::vec4 InvalidColour{0.95F, 0.40F, 0.35F, 0.80F};
    static constexpr glm::vec4 ReticleColour{0.40F, 0.95F, 0.55F, 0.55F};
    static constexpr const char* ArcName = "[QUAMEL_TeleportArc]";
    static constexpr const char* ReticleName = "[QUAMEL_TeleportReticle]";

    explicit TeleportLocomotor(engine::Transform& rig);

    /// Where the arc starts and which way it leaves; none aims from the head, horizontally.
    void SetControllerPose(engine::Transform* pose);
    /// The frame's step with the stick's forward value: true only in the frame the stick is let go over a valid
    /// target, with `destination` that point (the zero vector otherwise).
    bool UpdateTeleport(float stickY, glm::vec3& destination);
    /// Disengages without teleporting and hides the visuals.
    void ForceHide();

    bool Engaged() const { return _engaged; }
    bool HasValidTarget() const { return _hasValidTarget; }
    glm::vec3 Target() const { return _target; }
    /// The points of the arc last built.
    const std::vector<glm::vec3>& Arc() const { return _arcPoints; }
    engine::LineRenderer* ArcRenderer() const { return _arc.Get(); }
    engine::Object* Reticle() const { return _reticle.Get(); }

private:
    void BuildArc(glm::vec3 origin, glm::vec3 direction);
    void EnsureVisuals();
    void Show();
    void Hide();
    bool IsOwnCollider(const engine::Collider* collider) const;

    engine::Ref<engine::Transform> _rig;
    engine::Ref<engine::Transform> _controllerPose;
    engine::Ref<engine::LineRenderer> _arc;
    engine::Ref<engine::Object> _reticle;
    std::shared_ptr<engine::Material> _arcMaterial;
    std::shared_ptr<engine::Material> _reticleMaterial;
    std::vector<glm::vec3> _arcPoints;
    bool _engaged = false;
    bool _hasValidTarget = false;
    glm::vec3 _target{0};
    glm::vec3 _targetNormal{0, 1, 0};
};

} // namespace quamel
