/*
 * Checks what a source is told and hands it to the AudioSystem, while `_playing` and `_paused`
 * remember locally what was asked. `_channel` ties the two together: OnEnabled has one attached,
 * disabling stops playback but keeps it, and destruction gives it back. With no channel (-1) the
 * playback calls do nothing, and filters and the tap are only stored until OnEnabled can send
 * them.
 */
#include "Audio/AudioSource.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioFilter.h"
#include "Audio/AudioSystem.h"
#include "Audio/AudioTap.h"
#include "Core/Context.h"
#include "Core/Log.h"
#include "Scene/Object.h"

#include <algorithm>

namespace engine {

using audio::AudioSystem;

AudioSource::~AudioSource()
{
    // A source that never saw OnDestroyed (its object was never woken, say) still gives its channel back.
    if (_channel >= 0 && Context::TryCurrent())
        AudioSystem::Current().Detach(*this);
}

// `what` completes the warning for a disabled source; an active source without a channel gets
// false with no warning.
bool AudioSource::Ready(const char* what)
{
    if (!IsActiveAndEnabled()) {
        Log::Warning("[AudioSource] cannot {} {}: the source is disabled or its object inactive", what,
                     Object().Path());
        return false;
    }
    return _channel >= 0;
}

void AudioSource::Play()
{
    if (!Ready("play"))
        return;
    if (!Clip) {
        Log::Warning("[AudioSource] {} has no clip to play", Object().Path());
        return;
    }
    AudioSystem::Current().Play(*this);
    _playing = true;
    _paused = false;
}

void AudioSource::Stop()
{
    if (_channel < 0)
        return;
    AudioSystem::Current().Stop(*this);
    _playing = false;
    _paused = false;
}

void AudioSource::Pause()
{
    if (_channel < 0 || _paused)
        return;
    AudioSystem::Current().SetPaused(*this, true);
    _paused = true;
}

void AudioSource::UnPause()
{
    if (_channel < 0 || !_paused)
        return;
    AudioSystem::Current().SetPaused(*this, false);
    _paused = false;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale)
{
    if (!clip || !Ready("play a one-shot on"))
        return;
    AudioSystem::Current().PlayOneShot(*this, std::move(clip), volumeScale);
}

// `_playing` stays true when a clip runs out by itself, so the system is asked whether it has
// ended, but only for a source that was played and is not paused.
bool AudioSource::IsPlaying() const
{
    return _playing && !_paused && !AudioSystem::Current().MainEnded(*this);
}

void AudioSource::GetOutputData(std::span<float> out, int channel) const
{
    if (out.size() > MaxOutputData) {
        std::fill(out.begin(), out.end(), 0.0F);
        return;
    }
    AudioSystem::Current().ReadOutput(*this, out, channel);
}

void AudioSource::AddFilter(std::shared_ptr<AudioFilter> filter)
{
    // The duplicate test comes before the limit, so adding a filter again to a full list is
    // ignored without a warning.
    if (!filter || std::find(_filters.begin(), _filters.end(), filter) != _filters.end())
        return;
    if (_filters.size() >= MaxFilters) {
        Log::Warning("[AudioSource] {} takes at most {} filters", Object().Path(), MaxFilters);
        return;
    }
    _filters.push_back(std::move(filter));
    SendFilters();
}

void AudioSource::RemoveFilter(const AudioFilter* filter)
{
    const auto removed = std::erase_if(_filters, [filter](const auto& each) { return each.get() == filter; });
    if (removed > 0)
        SendFilters();
}

void AudioSource::SendFilters()
{
    if (_channel >= 0)
        AudioSystem::Current().SendFilters(*this);
}

void AudioSource::SetTap(std::shared_ptr<AudioTap> tap)
{
    _tap = std::move(tap);
    if (_channel >= 0)
        AudioSystem::Current().SendTap(*this);
}

void AudioSource::OnEnabled()
{
    if (_channel >= 0)
        return;
    AudioSystem& system = AudioSystem::Current();
    system.Attach(*this);
    // Still -1 when no channel was given; the test at the top then passes again, so the next
    // enabling makes another attempt.
    if (_channel < 0)
        return;
    system.SendFilters(*this);
    system.SendTap(*this);
}

void AudioSource::OnDisabled()
{
    Stop();
}

void AudioSource::OnDestroyed()
{
    if (_channel >= 0)
        AudioSystem::Current().Detach(*this);
}

} // namespace engine
