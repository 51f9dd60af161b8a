/*
 * Carries the main thread's state over to the mixer once a frame. Queued commands are numbered and
 * sit in `_pending`; Publish pushes them, then fills a snapshot of the listener's and sources'
 * settings that names the last command pushed. The same numbers time the freeing: a retired object
 * waits in `_retired` until the mixer reports its command completed.
 */
#include "Audio/AudioSystem.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioListener.h"
#include "Audio/AudioSource.h"
#include "Audio/AudioStreamReader.h"
#include "Audio/Mixer.h"
#include "Core/Log.h"
#include "Scene/Object.h"

#include <algorithm>
#include <cmath>

// Once a frame: the commands, the snapshot, and freeing what the mixer has let go of.
namespace engine::audio {

namespace {

float Finite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// TakeHrtf comes before the flush so that its command can leave this frame, and the flush before
// the snapshot, which records `_lastQueued`.
void AudioSystem::Publish()
{
    if (!_mixer)
        return;
    TakeHrtf();
    Reclaim();
    CollectEndedOneShots();
    FlushCommands();
    FillSnapshot();
    _mixer->PublishSnapshot();
}

void AudioSystem::Queue(MixCommand command)
{
    command.Sequence = _nextCommand++;
    _pending.push_back(command);
}

// The command that let go of the object has been queued already; once the mixer has finished a block after it,
// the object is no longer touched.
void AudioSystem::Retire(std::shared_ptr<const void> object)
{
    // `_nextCommand - 1` is the newest number given out: with `_nextCommand` at 8 the object waits
    // for 7, and Reclaim frees it once the mixer reports 7 or more.
    if (object)
        _retired.push_back({_nextCommand - 1, std::move(object)});
}

void AudioSystem::ReleasePlayer(PlayerRecord& player)
{
    Retire(std::move(player.Clip));
    Retire(std::move(player.Reader));
    // PlayId 0 marks the player as free, so CollectEndedOneShots passes over it.
    player = PlayerRecord{};
}

void AudioSystem::Reclaim()
{
    const std::uint64_t completed = _mixer->CompletedCommand();
    std::erase_if(_retired, [completed](const Retired& retired) { return retired.AfterCommand <= completed; });
}

void AudioSystem::CollectEndedOneShots()
{
    if (!_mixer)
        return;
    for (int c = 0; c < MaxChannels; ++c) {
        ChannelRecord& record = _channels[c];
        if (!record.Source)
            continue;
        // Player 0 is not collected here. The ids must match so that an old report cannot release
        // a newer play: a player now on id 12 is kept while the mixer still reports the end of 9.
        for (int p = 1; p < PlayersPerChannel; ++p)
            if (record.Players[p].PlayId != 0 && _mixer->EndedPlay(c, p) == record.Players[p].PlayId)
                ReleasePlayer(record.Players[p]);
    }
}

void AudioSystem::FlushCommands()
{
    std::size_t pushed = 0;
    // Stops at the first refusal to keep the order: if 3 of 5 are taken, `_lastQueued` is the
    // third's number and the other two go first next time.
    while (pushed < _pending.size() && _mixer->Push(_pending[pushed]))
        _lastQueued = _pending[pushed++].Sequence;
    _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(pushed));
    if (!_pending.empty() && !_warnedFull) {
        Log::Warning("[Audio] the mixer is not taking commands; {} wait", _pending.size());
        _warnedFull = true;
    }
}

void AudioSystem::FillSnapshot()
{
    MixSnapshot& snapshot = _mixer->Snapshot();
    snapshot.LastCommand = _lastQueued;
    snapshot.MasterVolume = std::clamp(Finite(MasterVolume, 1), 0.0F, 1.0F);
    snapshot.Paused = Paused;
    snapshot.ListenerPosition = glm::vec3(0);
    snapshot.ListenerRotation = glm::quat(1, 0, 0, 0);
    for (const AudioListener* listener : _listeners) {
        if (!listener->IsActiveAndEnabled())
            continue;
        snapshot.ListenerPosition = listener->Transform().Position();
        snapshot.ListenerRotation = listener->Transform().Rotation();
        break;
    }
    for (int c = 0; c < MaxChannels; ++c) {
        ChannelParams& params = snapshot.Channels[c];
        const AudioSource* source = _channels[c].Source;
        params.Assigned = source != nullptr;
        if (!source)
            continue;
        const bool audible = source->IsActiveAndEnabled() && !source->Mute;
        // Finite comes before the clamp because std::clamp lets NaN through. A NaN Volume becomes
        // 0, and an infinite Pitch becomes 1 rather than MaxPitch.
        params.Volume = audible ? std::clamp(Finite(source->Volume, 0), 0.0F, 1.0F) : 0.0F;
        params.Loop = source->Loop;
        params.Pitch = std::clamp(Finite(source->Pitch, 1), MinPitch, MaxPitch);
        params.SpatialBlend = std::clamp(Finite(source->SpatialBlend, 0), 0.0F, 1.0F);
        params.MinDistance = std::max(Finite(source->MinDistance, 1), 0.0F);
        params.MaxDistance = std::max(Finite(source->MaxDistance, 500), 0.0F);
        params.Rolloff = source->Rolloff;
        params.Position = source->Transform().Position();
    }
}

} // namespace engine::audio
