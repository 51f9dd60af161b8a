/*
 * Advances a body's height one frame at a time, either holding it to the ground or integrating its
 * upward velocity under gravity.
 */
#include "Home/Rig/GroundedFall.h"

namespace quamel {

void GroundedFall::Reset()
{
    _grounded = true;
    _velocity = 0;
}

float GroundedFall::Step(float y, float ground, bool jump, float jumpSpeed, float gravity, float dt)
{
    if (_grounded) {
        if (jump) {
            _velocity = jumpSpeed;
            _grounded = false;
        } else if (y - ground > SnapHeight) {
            _grounded = false;
        } else {
            return ground;
        }
    }
    _velocity -= gravity * dt;
    const float next = y + _velocity * dt;
    // The velocity test keeps the first rising frame of a jump from counting as a landing.
    if (next <= ground && _velocity <= 0) {
        Reset();
        return ground;
    }
    return next;
}

} // namespace quamel
