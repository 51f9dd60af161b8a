#pragma once

#include "Core/Lifetime.h"
#include "Vrm/VrmDocument.h"

#include <memory>
#include <span>

namespace engine {
class Object;
class Transform;
} // namespace engine

namespace engine::vrm {

/// Hair, tails and cloth that swing: each spring's joints follow their parent with inertia, stiffness, gravity
/// and drag, and are pushed out of the avatar's sphere and capsule colliders. Steps the simulation at a fixed rate
/// whatever the frame time, so that it behaves alike at 30 and at 120 frames a second, and carries the chains
/// along when the avatar jumps further in one frame than it could move (a teleport, a seat, a respawn), instead
/// of letting them whip. Runs after the skeleton has been posed; allocates nothing while it runs.
class SpringBones {
public:
    /// `nodes` are the imported objects in the file's node order; `root` is the avatar root.
    SpringBones(const VrmDocument& vrm, std::span<const Ref<engine::Object>> nodes, engine::Transform& root);
    ~SpringBones();
    SpringBones(const SpringBones&) = delete;
    SpringBones& operator=(const SpringBones&) = delete;

    /// Advances by `deltaSeconds` of real time; a non-finite or negative time does nothing.
    void Update(float deltaSeconds);
    /// Every joint back to its rest pose, at rest.
    void Reset();

    /// The joints of all springs together.
    int JointCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace engine::vrm
