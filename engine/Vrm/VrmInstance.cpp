/*
 * Ties an avatar's posing to the frame loop. Enabling the component subscribes a callback to the
 * runtime stage, which hands the unscaled frame time to `Process`; disabling removes it again.
 * `Process` then works through the parts that the runtime owns, each building on the skeleton the
 * one before left.
 */
#include "Vrm/VrmInstance.h"

#include "Core/Time.h"
#include "Render/Texture.h"
#include "Scene/Engine.h"

namespace engine::vrm {

VrmRuntime::VrmRuntime(std::unique_ptr<engine::vrm::ControlRig> rig,
                       std::unique_ptr<engine::vrm::Expressions> expressions,
                       std::unique_ptr<engine::vrm::SpringBones> springs)
    : _rig(std::move(rig))
    , _expressions(std::move(expressions))
    , _springs(std::move(springs))
{
}

VrmRuntime::~VrmRuntime() = default;

void VrmRuntime::Process(float deltaSeconds)
{
    // Only the rig may be null; expressions and springs are used unchecked and have to exist.
    if (_rig)
        _rig->WriteToSkeleton();
    _expressions->Apply();
    // Springs hang from the posed skeleton, so they move last.
    _springs->Update(deltaSeconds);
}

VrmInstance::VrmInstance(std::shared_ptr<const VrmDocument> vrm, std::unique_ptr<VrmRuntime> runtime,
                         std::shared_ptr<engine::Texture> thumbnail)
    : _vrm(std::move(vrm))
    , _runtime(std::move(runtime))
    , _thumbnail(std::move(thumbnail))
{
}

VrmInstance::~VrmInstance() = default;

void VrmInstance::OnEnabled()
{
    // Subscribed under `this`, the key by which `OnDisabled` finds the callback to remove it.
    if (Engine* engine = Engine::TryCurrent())
        engine->Stage(FrameStage::Runtime).Subscribe(this, [this] {
            if (_runtime)
                _runtime->Process(Time::UnscaledDeltaTime());
        });
}

void VrmInstance::OnDisabled()
{
    if (Engine* engine = Engine::TryCurrent())
        engine->Stage(FrameStage::Runtime).UnsubscribeAll(this);
}

} // namespace engine::vrm
