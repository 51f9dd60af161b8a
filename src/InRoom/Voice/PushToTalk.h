#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <memory>

namespace engine {
class InputAction;
}

namespace quamel {

class SpatialVoice;

/// Speaks through a muted microphone while a primary controller button (A on the right, X on the left) is held:
/// the press clears `SpatialVoice.MuteSelf` and the release puts back what it was at the press, so a mute toggled
/// while holding is undone by letting go. Placed in the room's scene with `Voice` set; main thread only.
class PushToTalk : public engine::Component {
public:
    static constexpr const char* ActionName = "PushToTalk";
    static constexpr const char* RightBinding = "/user/hand/right/input/a/click";
    static constexpr const char* LeftBinding = "/user/hand/left/input/x/click";

    engine::Ref<SpatialVoice> Voice;

    PushToTalk();
    ~PushToTalk() override;

    bool Held() const { return _prevHeld; }

protected:
    void OnEnabled() override;
    void OnUpdate() override;
    void OnDisabled() override;

private:
    std::unique_ptr<engine::InputAction> _ptt;
    bool _prevHeld = false;
    bool _savedMuteSelf = false;
};

} // namespace quamel
