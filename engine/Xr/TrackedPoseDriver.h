#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

namespace engine {

class Transform;

/// Puts its object where the headset puts a tracked thing: the head, or a controller's grip or aim. Poses come in
/// the tracking space, which is `Space` (its parent when unset), and are applied at the frame's input stage, so
/// every update of the frame sees them. A thing the runtime loses stays where it was last seen.
class TrackedPoseDriver : public Component {
public:
    enum class Source { Head, LeftGrip, RightGrip, LeftAim, RightAim };

    Source Tracked = Source::Head;
    engine::Transform* Space = nullptr;

    /// Moves the object now, from the running device's input.
    void Apply();

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    Lifetime _subscription;
};

} // namespace engine
