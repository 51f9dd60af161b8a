#pragma once

#include "Scene/Component.h"
#include "Vrm/ControlRig.h"
#include "Vrm/Expressions.h"
#include "Vrm/SpringBones.h"
#include "Vrm/VrmDocument.h"

#include <memory>

namespace engine {
class Texture;
}

namespace engine::vrm {

/// What poses an avatar once a frame, after the components have moved its control bones and set its expressions:
/// the control rig onto the skeleton, then the expressions, then the spring bones.
class VrmRuntime {
public:
    VrmRuntime(std::unique_ptr<engine::vrm::ControlRig> rig, std::unique_ptr<engine::vrm::Expressions> expressions,
               std::unique_ptr<engine::vrm::SpringBones> springs);
    ~VrmRuntime();

    /// Null for an avatar whose rig could not be made.
    engine::vrm::ControlRig* ControlRig() const { return _rig.get(); }
    engine::vrm::Expressions& Expressions() const { return *_expressions; }
    engine::vrm::SpringBones& SpringBones() const { return *_springs; }

    /// One frame of posing, `deltaSeconds` of real time after the last.
    void Process(float deltaSeconds);

private:
    std::unique_ptr<engine::vrm::ControlRig> _rig;
    std::unique_ptr<engine::vrm::Expressions> _expressions;
    std::unique_ptr<engine::vrm::SpringBones> _springs;
};

/// The avatar component, on the root of every imported VRM avatar: the file's description and the runtime that
/// poses it. The engine runs the runtime of every active and enabled instance in the frame's runtime stage, after
/// the late updates; a disabled instance stands still.
class VrmInstance : public Component {
public:
    VrmInstance(std::shared_ptr<const VrmDocument> vrm, std::unique_ptr<VrmRuntime> runtime,
                std::shared_ptr<engine::Texture> thumbnail);
    ~VrmInstance() override;

    /// What the file says: meta, humanoid, expressions, springs.
    const VrmDocument& Vrm() const { return *_vrm; }
    /// Null when the avatar has no runtime.
    VrmRuntime* Runtime() const { return _runtime.get(); }
    /// The meta's thumbnail, decoded and readable, or null when the file has none or it could not be decoded.
    const std::shared_ptr<engine::Texture>& Thumbnail() const { return _thumbnail; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    std::shared_ptr<const VrmDocument> _vrm;
    std::unique_ptr<VrmRuntime> _runtime;
    std::shared_ptr<engine::Texture> _thumbnail;
};

} // namespace engine::vrm
