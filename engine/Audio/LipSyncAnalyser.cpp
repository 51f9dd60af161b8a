/*
 * Gathers mono samples into fixed blocks and derives volume, formants and smoothed vowel weights
 * from each full one. Samples come either from a feed attached to a neighbouring source as a
 * filter and drained in OnUpdate, or from PushAudio, which detaches the feed for good. Both ways
 * fill the same `_block` and end in AnalyseBlock, which stores the results and then raises the
 * event.
 */
#include "Audio/LipSyncAnalyser.h"

#include "Audio/AudioOutput.h"
#include "Audio/AudioSource.h"
#include "Audio/LipSyncFeed.h"
#include "Audio/VowelClassifier.h"
#include "Core/Log.h"
#include "Scene/Object.h"

#include <algorithm>

namespace engine {

namespace {

constexpr int MaxPushedChannels = 8;
constexpr int LowestRate = 8000;
// A vowel leads only with more than this share of the weights; below it the sound is between vowels.
constexpr float LeadingShare = 0.35F;

} // namespace

LipSyncAnalyser::LipSyncAnalyser() = default;

LipSyncAnalyser::~LipSyncAnalyser()
{
    StopListening();
}

void LipSyncAnalyser::SetProfile(LipSyncProfile profile)
{
    _profile = std::move(profile);
}

void LipSyncAnalyser::OnEnabled()
{
    Listen();
}

void LipSyncAnalyser::OnDisabled()
{
    StopListening();
    // A half-filled block is dropped, so sound from before and after a pause is never analysed as
    // one.
    _fill = 0;
}

void LipSyncAnalyser::Listen()
{
    // Called on every update, so a source that is added later is still found. After the first push
    // it does nothing.
    if (_pushed || _feed)
        return;
    AudioSource* source = Object().GetComponent<AudioSource>();
    if (!source)
        return;
    _feed = std::make_shared<audio::LipSyncFeed>();
    _source = source;
    source->AddFilter(_feed);
}

void LipSyncAnalyser::StopListening()
{
    // `_source` is empty once the source is gone; then only the feed is left to drop.
    if (_feed && _source)
        _source->RemoveFilter(_feed.get());
    _feed.reset();
    _source = nullptr;
}

void LipSyncAnalyser::OnUpdate()
{
    if (_feed && !_source)
        StopListening(); // the source went away; one added later is heard instead
    Listen();
    if (!_feed)
        return;
    const int rate = AudioOutput::SampleRate();
    // Drains everything waiting, one block at a time: 2500 unread samples with an empty block give
    // two analyses and leave 452 for the next update. Read returns fewer samples than asked when
    // the ring runs dry, which ends the loop.
    while (true) {
        const int read = _feed->Read(std::span(_block).subspan(_fill));
        _fill += read;
        if (_fill < BlockFrames)
            return;
        AnalyseBlock(rate);
    }
}

void LipSyncAnalyser::PushAudio(std::span<const float> samples, int channels, int sampleRate)
{
    if (channels < 1 || channels > MaxPushedChannels || sampleRate < LowestRate) {
        Log::Warning("[LipSyncAnalyser] refused {} channel(s) at {} Hz", channels, sampleRate);
        return;
    }
    if (!_pushed || sampleRate != _pushedRate) {
        StopListening();
        _pushed = true;
        _pushedRate = sampleRate;
        _fill = 0; // a block holds samples of one rate
    }
    // Rounds down, so an incomplete frame at the end of the span is ignored.
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    // Channels are averaged rather than summed, so the volume does not grow with their number: 0.5
    // and -0.1 give 0.2.
    const float share = 1.0F / static_cast<float>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[i * channels + c];
        Append(sum * share, sampleRate);
    }
}

void LipSyncAnalyser::Append(float sample, int sampleRate)
{
    _block[_fill++] = sample;
    if (_fill == BlockFrames)
        AnalyseBlock(sampleRate);
}

void LipSyncAnalyser::AnalyseBlock(int sampleRate)
{
    // Emptied first, so the block can fill again whatever follows; the samples themselves stay in
    // `_block` for the analysis.
    _fill = 0;
    if (!_classifier || _classifier->SampleRate() != sampleRate)
        _classifier = std::make_unique<audio::VowelClassifier>(sampleRate);
    // Without a profile the sample one stands in so that volume and formants are still measured,
    // while `heard` below stays false and keeps the weights at 0.
    const LipSyncProfile& profile = _profile ? *_profile : LipSyncProfile::Sample();
    const audio::VowelAnalysis analysis = _classifier->Analyse(_block, profile);
    _volume = analysis.Volume;
    _f1 = analysis.F1;
    _f2 = analysis.F2;
    _f3 = analysis.F3;

    const bool heard = _profile && analysis.Volume >= profile.MinVolume;
    // Capped below 1, as a value of 1 would freeze the weights. With 0.7, a weight of 0.5 and a
    // new reading of 1 give 0.35 + 0.3 = 0.65. Below the minimum volume the weights drop to 0 at
    // once, without smoothing.
    const float keep = std::clamp(profile.Smoothing, 0.0F, 0.99F);
    // A sound that is no vowel (a hiss, say) lets the weights fade rather than hold the last vowel.
    for (std::size_t v = 0; v < _weights.size(); ++v)
        _weights[v] = heard ? keep * _weights[v] + (1 - keep) * analysis.Weights[v] : 0.0F;
    const auto lead = std::max_element(_weights.begin(), _weights.end());
    _phonemeIndex = *lead > LeadingShare ? static_cast<int>(lead - _weights.begin()) : -1;
    // Raised last, so a handler that reads the getters sees this block's results.
    OnLipSyncUpdate.Raise(Phoneme(), _volume);
}

} // namespace engine
