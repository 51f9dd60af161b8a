/*
 * Compares the wanted microphone state with the last one sent on each update and calls the session
 * only on a change.
 */
#include "InRoom/Voice/MicCapture.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "InRoom/Session/RoomSession.h"
#include "InRoom/Voice/SpatialVoice.h"

namespace quamel {

bool MicCapture::IsStarted() const
{
    const RoomSession* room = Room.Get();
    return room && room->Connected();
}

void MicCapture::OnUpdate()
{
    RoomSession* room = Room.Get();
    // `_lastSent` stays untouched without a room, so a pending change goes out once there is one.
    if (!room)
        return;
    const SpatialVoice* voice = Voice.Get();
    // Without a voice component the microphone counts as unmuted.
    const bool on = !voice || !voice->MuteSelf;
    if (on == _lastSent)
        return;
    room->SetMicrophoneEnabled(on);
    _lastSent = on;
    engine::Log::Info("[MicCapture] mic enabled -> {}", engine::TrueFalse(on));
}

} // namespace quamel
