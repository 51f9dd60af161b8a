#pragma once

namespace quamel {

/// The vertical half of walking about, the same for the headset rig and the desktop preview: standing on the ground,
/// a jump, walking off an edge, and a fall under gravity that lands on the ground again. Horizontal motion is the
/// owner's.
class GroundedFall {
public:
    /// Higher than this above the ground, a body that stood starts to fall instead of snapping down.
    static constexpr float SnapHeight = 0.1F;

    bool IsGrounded() const { return _grounded; }
    /// Metres a second, upwards.
    float VerticalVelocity() const { return _velocity; }

    /// Standing still on whatever is below, as after being put somewhere.
    void Reset();
    /// One frame: the body's new height, from its height `y`, the ground's `ground` and whether a jump was asked.
    float Step(float y, float ground, bool jump, float jumpSpeed, float gravity, float dt);

private:
    bool _grounded = true;
    float _velocity = 0;
};

} // namespace quamel
