#include "InRoom/Voice/PushToTalk.h"

#include "InRoom/Voice/SpatialVoice.h"
#include "Xr/InputAction.h"

namespace quamel {

PushToTalk::PushToTalk()
    : _ptt(std::make_unique<engine::InputAction>(ActionName, engine::InputAction::Type::Button,
                                                 std::vector<std::string>{RightBinding, LeftBinding}))
{
}

PushToTalk::~PushToTalk() = default;

void PushToTalk::OnEnabled()
{
    _ptt->Enable();
}

void PushToTalk::OnDisabled()
{
    _ptt->Disable();
    // Switched off mid-press, the button's release never comes: put the mute back now, or the microphone stays live.
    if (SpatialVoice* voice = Voice.Get(); voice && _prevHeld)
        voice->MuteSelf = _savedMuteSelf;
    _prevHeld = false;
}

void PushToTalk::OnUpdate()
{
    SpatialVoice* voice = Voice.Get();
    if (!voice)
        return;
    const bool held = _ptt->IsPressed();
    if (held && !_prevHeld) {
        _savedMuteSelf = voice->MuteSelf;
        voice->MuteSelf = false;
    } else if (!held && _prevHeld) {
        voice->MuteSelf = _savedMuteSelf;
    }
    _prevHeld = held;
}

} // namespace quamel
