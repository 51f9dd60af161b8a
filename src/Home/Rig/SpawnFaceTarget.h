#pragma once

#include "Core/Task.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

namespace quamel {

/// On the rig root: once the headset reports tracking, turns the rig about the head so that the user looks
/// horizontally towards `Target`, whichever way the user's body faced when the app started. Once per scene.
class SpawnFaceTarget : public engine::Component {
public:
    /// Only its x and z matter.
    glm::vec3 Target{0, 1.2F, 2.95F};
    /// The longest wait for tracking, in real seconds.
    float SettleSeconds = 3;
    /// A further real-time wait once tracking is reported, before turning.
    float PostTrackSettleSec = 0.25F;

protected:
    void OnStart() override;

private:
    engine::Task<> FaceTarget();
};

} // namespace quamel
