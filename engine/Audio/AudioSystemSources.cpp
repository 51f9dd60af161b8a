/*
 * Turns what sources ask for into commands queued for the mixer. The commands carry raw pointers,
 * so a channel's record holds the owners of the clips, readers, filters and tap that the mixer was
 * last given. Attach must have found a channel before a source is played, stopped, paused or sent
 * filters or a tap, since those methods index the records without checking. Player 0 of a channel
 * carries the source's main sound and the other players its one-shots.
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

// What sources and listeners ask of the mixer, as commands.
namespace engine::audio {

namespace {

// Needed before std::clamp, which lets a NaN through because every comparison with it is false.
float Finite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// Takes the first record without a source. When none is left, the source keeps its negative
// channel, so a later call can try again.
void AudioSystem::Attach(AudioSource& source)
{
    if (source._channel >= 0)
        return;
    Start();
    for (int i = 0; i < MaxChannels; ++i) {
        if (_channels[i].Source)
            continue;
        _channels[i].Source = &source;
        source._channel = i;
        return;
    }
    Log::Warning("[Audio] all {} mixer channels are taken; {} stays silent", MaxChannels, source.Object().Path());
}

void AudioSystem::Detach(AudioSource& source)
{
    const int channel = source._channel;
    if (channel < 0)
        return;
    // The mixer is told to stop and to let go of filters and tap before the record gives up their
    // owners below. These are the commands SendFilters and SendTap use, here without a payload.
    Queue({.Type = MixCommand::Kind::Stop, .Channel = channel});
    Queue({.Type = MixCommand::Kind::Filters, .Channel = channel});
    Queue({.Type = MixCommand::Kind::Tap, .Channel = channel});
    ChannelRecord& record = _channels[channel];
    for (PlayerRecord& player : record.Players)
        ReleasePlayer(player);
    for (auto& filter : record.Filters)
        Retire(std::move(filter));
    // Moving the pointers out leaves empty entries behind, so the list is cleared as well.
    record.Filters.clear();
    Retire(std::move(record.Tap));
    // A null source is what marks the record as free for Attach.
    record.Source = nullptr;
    source._channel = -1;
}

void AudioSystem::AddListener(AudioListener& listener)
{
    if (std::find(_listeners.begin(), _listeners.end(), &listener) == _listeners.end())
        _listeners.push_back(&listener);
}

void AudioSystem::RemoveListener(AudioListener& listener)
{
    std::erase(_listeners, &listener);
}

// Needs an attached source with a clip. Whatever player 0 held is released first, so a second call
// restarts the sound.
void AudioSystem::Play(AudioSource& source)
{
    ChannelRecord& record = _channels[source._channel];
    ReleasePlayer(record.Players[0]);
    PlayerRecord player;
    player.Clip = source.Clip;
    // Each play of a streamed clip opens a reader of its own; for other clips the reader stays
    // null.
    if (source.Clip->IsStream())
        player.Reader = source.Clip->OpenReader();
    player.PlayId = _nextPlayId++;
    // Pausing acts on the whole channel, so an earlier pause is lifted before the new sound
    // starts.
    Queue({.Type = MixCommand::Kind::Resume, .Channel = source._channel});
    Queue({.Type = MixCommand::Kind::Play,
           .Channel = source._channel,
           .Player = 0,
           .PlayId = player.PlayId,
           .Clip = player.Clip.get(),
           .Reader = player.Reader.get()});
    // Moving the record moves only the owning pointers, not what they point to, so the addresses
    // in the queued command stay good.
    record.Players[0] = std::move(player);
    source._playId = record.Players[0].PlayId;
}

void AudioSystem::PlayOneShot(AudioSource& source, std::shared_ptr<AudioClip> clip, float volumeScale)
{
    CollectEndedOneShots();
    ChannelRecord& record = _channels[source._channel];
    // Free slots have no play id; with none free, the oldest one-shot makes way.
    int slot = 1;
    // Play ids only grow, so the lowest is the oldest: ids 7, 5 and 9 in slots 1 to 3 give slot 2.
    // Slot 0 is left out so that a one-shot never displaces the main sound.
    for (int i = 1; i < PlayersPerChannel; ++i)
        if (record.Players[i].PlayId < record.Players[slot].PlayId)
            slot = i;
    ReleasePlayer(record.Players[slot]);
    PlayerRecord player;
    player.Clip = std::move(clip);
    if (player.Clip->IsStream())
        player.Reader = player.Clip->OpenReader();
    player.PlayId = _nextPlayId++;
    // The source's own play id is left alone, so MainEnded ignores one-shots. A volume scale of 20
    // becomes 16, and a negative or non-finite one becomes 0.
    Queue({.Type = MixCommand::Kind::Play,
           .Channel = source._channel,
           .Player = slot,
           .PlayId = player.PlayId,
           .Clip = player.Clip.get(),
           .Reader = player.Reader.get(),
           .VolumeScale = std::clamp(Finite(volumeScale, 0), 0.0F, 16.0F)});
    record.Players[slot] = std::move(player);
}

void AudioSystem::Stop(AudioSource& source)
{
    Queue({.Type = MixCommand::Kind::Stop, .Channel = source._channel});
    for (PlayerRecord& player : _channels[source._channel].Players)
        ReleasePlayer(player);
}

void AudioSystem::SetPaused(AudioSource& source, bool paused)
{
    Queue({.Type = paused ? MixCommand::Kind::Pause : MixCommand::Kind::Resume, .Channel = source._channel});
}

void AudioSystem::SendFilters(AudioSource& source)
{
    ChannelRecord& record = _channels[source._channel];
    MixCommand command{.Type = MixCommand::Kind::Filters, .Channel = source._channel};
    for (const auto& filter : source._filters)
        command.FilterList[command.FilterCount++] = filter.get();
    // The new list is queued before the old owners are retired. The record then keeps its own
    // share of each filter, so one that the source drops stays alive until the next list replaces
    // it.
    Queue(command);
    for (auto& filter : record.Filters)
        Retire(std::move(filter));
    record.Filters.assign(source._filters.begin(), source._filters.end());
}

void AudioSystem::SendTap(AudioSource& source)
{
    ChannelRecord& record = _channels[source._channel];
    Queue({.Type = MixCommand::Kind::Tap, .Channel = source._channel, .Tap = source._tap.get()});
    Retire(std::move(record.Tap));
    record.Tap = source._tap;
}

bool AudioSystem::MainEnded(const AudioSource& source) const
{
    // Comparing ids keeps the end of an earlier play from counting for a restarted one: if play 4
    // has ended and play 5 was just queued, this is false until the mixer reports 5.
    return _mixer && source._channel >= 0 && _mixer->EndedPlay(source._channel, 0) == source._playId;
}

void AudioSystem::ReadOutput(const AudioSource& source, std::span<float> out, int channel) const
{
    if (!_mixer || source._channel < 0) {
        std::fill(out.begin(), out.end(), 0.0F);
        return;
    }
    _mixer->ReadHistory(source._channel, out, channel);
}

void AudioSystem::ReadMix(std::span<float> out, int channel) const
{
    if (!_mixer) {
        std::fill(out.begin(), out.end(), 0.0F);
        return;
    }
    _mixer->ReadMixHistory(out, channel);
}

} // namespace engine::audio
