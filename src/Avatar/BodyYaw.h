#pragma once

#include <glm/glm.hpp>

#include <limits>

namespace quamel {

/// How far an avatar's body turns away from its head's yaw: while the head moves across the floor, up to 90°
/// toward the way it goes (fully from 0.4 m/s), and back to the head's yaw below 0.05 m/s, on a critically damped
/// spring so that the body never snaps. The walking velocity comes from the head positions that reach the avatar,
/// timed by the calls themselves, so a remote head that arrives in packets moves it as well as a local one.
class BodyYaw {
public:
    /// A head position seen `now` seconds of real time since start. The caller gives only usable poses.
    void TrackHead(glm::vec3 headPosition, double now);
    /// One frame: the offset from `headYawDegrees` to the body's yaw, in degrees, `frameSeconds` after the last.
    float Update(float headYawDegrees, float frameSeconds);

    float OffsetDegrees() const { return _smoothedBodyDeltaDeg; }
    /// The horizontal head velocity between the last two head positions, in m/s.
    glm::vec3 WalkVelocity() const { return _walkVelXZ; }

private:
    float TargetOffset(float headYawDegrees, float dt);

    glm::vec3 _prevHeadPos{0};
    glm::vec3 _walkVelXZ{0};
    glm::vec3 _smoothedVelXZ{0};
    double _lastApplyTime = 0;
    bool _walkVelInitialised = false;
    float _smoothedBodyDeltaDeg = 0;
    float _bodyDeltaVelocity = 0;
};

/// The critically damped spring that eases `current` toward `target`: `velocity` carries over between calls, and
/// the result never overshoots the target. `maxSpeed` limits how fast it moves (units per second).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed = std::numeric_limits<float>::infinity());

} // namespace quamel
