/*
 * Builds short mono clips in memory and plays them through two sources on one object, one for
 * single shots and one looping for the ambience. Get finds or creates the component; OnCreated
 * claims the shared _instance, adds the sources and then fills the clip fields that the Play
 * methods hand to PlayOnce. The ambience is steered by a target volume: StartLoadingAmbience and
 * StopLoadingAmbience set it, and OnUpdate moves the source's volume toward it.
 */
#include "UI/UIAudio.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioOutput.h"
#include "Audio/AudioSource.h"
#include "Core/Approximately.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace quamel {

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr int FallbackSampleRate = 48000;

/// One note of a chime (or the click on its own).
struct Note {
    float Seconds;
    float Frequency;
};

// Attack is in seconds and Peak scales the finished samples. One shape serves every note of a
// chime.
struct NoteShape {
    float Attack;
    float Peak;
};

// Scales passed to PlayOneShot, on top of the peak already baked into each clip's samples.
constexpr float HoverVolume = 0.55F;
constexpr float ClickVolume = 0.85F;
constexpr float StepVolume = 0.85F;
constexpr float SuccessVolume = 0.95F;
constexpr float ErrorVolume = 0.75F;
constexpr float ModalOpenVolume = 0.55F;

// Two seconds hold 220, 440 and 660 whole cycles of the partials below. A length that cut one of
// them mid-cycle would be heard as a click at each loop.
constexpr float AmbienceSeconds = 2.0F;
constexpr float AmbienceGain = 0.06F;

/// Halves go to the even neighbour, as the default rounding mode does.
int Nearest(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

// Takes the phase in radians and returns a value from -1 to 1.
float WaveValue(UIAudio::Wave wave, double phase)
{
    switch (wave) {
    case UIAudio::Wave::Sine:
        return static_cast<float>(std::sin(phase));
    case UIAudio::Wave::Square:
        return std::sin(phase) >= 0 ? 1.0F : -1.0F;
    case UIAudio::Wave::Saw: {
        // Only the fraction of the cycle counts, so the ramp climbs from -1 and drops back at each
        // whole cycle: a phase of pi is half a cycle and gives 0.
        const double cycles = phase / TwoPi;
        return static_cast<float>(2.0 * (cycles - std::floor(cycles)) - 1.0);
    }
    }
    return 0;
}

/// Appends one note: a linear attack, then a squared fall over the rest of the note.
void AppendNote(std::vector<float>& out, int sampleRate, int samples, float frequency, NoteShape shape)
{
    // Neither part may be 0 frames long, because both lengths are divisors below. A note shorter
    // than its attack ends while still rising.
    const int attack = std::max(1, Nearest(static_cast<double>(sampleRate) * shape.Attack));
    const int decay = std::max(1, samples - attack);
    const double step = TwoPi * frequency / sampleRate;
    // Each note restarts at phase 0 with gain 0, and the one before it has fallen almost to 0, so
    // notes can be joined without a click.
    double phase = 0;
    for (int i = 0; i < samples; ++i) {
        float gain = 0;
        if (i < attack) {
            gain = static_cast<float>(i) / static_cast<float>(attack);
        } else {
            // Squaring makes the fall steep at first: the 0.09 s click at 48000 Hz has 288 attack
            // and 4032 decay samples, and halfway through the decay its gain is 0.25.
            const float rest = std::max(0.0F, 1.0F - static_cast<float>(i - attack) / static_cast<float>(decay));
            gain = rest * rest;
        }
        out.push_back(gain * static_cast<float>(std::sin(phase)) * shape.Peak);
        phase += step;
    }
}

// Lays the notes end to end in one buffer, each rounded to whole samples by itself: the success
// chime at 48000 Hz is 3840 + 3840 + 5760 = 13440 samples.
std::shared_ptr<engine::AudioClip> BuildChime(std::string name, int sampleRate, std::initializer_list<Note> notes,
                                              NoteShape shape)
{
    std::vector<float> samples;
    for (const Note& note : notes)
        AppendNote(samples, sampleRate, Nearest(static_cast<double>(sampleRate) * note.Seconds), note.Frequency, shape);
    return engine::AudioClip::FromSamples(std::move(name), samples, 1, sampleRate);
}

/// Three partials under slow swells a third of a cycle apart; every partial and swell ends its cycles exactly at
/// the clip's end, so the loop has no seam.
std::shared_ptr<engine::AudioClip> BuildAmbience(int sampleRate)
{
    constexpr double Partials[] = {110.0, 220.0, 330.0};
    constexpr double Weights[] = {1.0, 0.6, 0.35};
    // In radians: 2 and 4 lie close to one and two thirds of a full turn (2.09 and 4.19).
    constexpr double SwellOffsets[] = {0.0, 2.0, 4.0};
    const int frames = Nearest(static_cast<double>(sampleRate) * AmbienceSeconds);
    std::vector<float> samples(static_cast<std::size_t>(frames));
    double phases[] = {0, 0, 0};
    for (int i = 0; i < frames; ++i) {
        // Stops one frame short of 1, so the last frame leads into the first instead of repeating
        // it.
        const double u = static_cast<double>(i) / frames;
        double sum = 0;
        for (int p = 0; p < 3; ++p) {
            const double swell = std::sin(TwoPi * u + SwellOffsets[p]);
            // The swell is mapped from -1..1 to 0..1, so it can silence a partial but never invert
            // it.
            sum += Weights[p] * std::sin(phases[p]) * (0.5 * swell + 0.5);
            phases[p] += TwoPi * Partials[p] / sampleRate;
        }
        samples[static_cast<std::size_t>(i)] = static_cast<float>(AmbienceGain * sum);
    }
    return engine::AudioClip::FromSamples("UI_Ambience", samples, 1, sampleRate);
}

} // namespace

// Tries the registered instance, then a search of the world, and creates a holder only when both
// fail, which keeps repeated calls from stacking up banks.
UIAudio* UIAudio::Get()
{
    if (UIAudio* live = _instance.Get())
        return live;
    if (UIAudio* found = engine::World::Current().FindFirst<UIAudio>())
        return found;
    engine::Camera* camera = engine::Camera::Main();
    if (!camera)
        return nullptr;
    engine::Object& holder = engine::World::Current().Create("[QUAMEL_UIAudio]", &camera->Transform());
    return &holder.AddComponent<UIAudio>();
}

std::shared_ptr<engine::AudioClip> UIAudio::BuildTone(std::string name, int sampleRate, float duration, float frequency,
                                                      Wave wave, float attack, float release, float peak)
{
    const double rate = sampleRate;
    // Even a zero duration yields one frame, and the two ramps below are at least one frame each
    // because they are divisors.
    const int frames = std::max(1, Nearest(rate * duration));
    const int attackFrames = std::max(1, Nearest(rate * attack));
    const int releaseFrames = std::max(1, Nearest(rate * release));
    const double step = TwoPi * frequency / rate;
    std::vector<float> samples(static_cast<std::size_t>(frames));
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        float gain = 1;
        // The attack wins where the two ramps overlap. The release is counted back from the end:
        // the hover tone at 48000 Hz has 1680 frames, 240 of attack and 1440 of release, so the
        // release begins just as the attack ends.
        if (i < attackFrames) {
            gain = static_cast<float>(i) / static_cast<float>(attackFrames);
        } else if (const int intoRelease = i - (frames - releaseFrames); intoRelease > 0) {
            gain = std::max(0.0F, 1.0F - static_cast<float>(intoRelease) / static_cast<float>(releaseFrames));
        }
        // The gain is applied twice to square the ramp: halfway up, the wave is at a quarter of
        // its peak.
        samples[static_cast<std::size_t>(i)] = WaveValue(wave, phase) * gain * gain * peak;
        phase += step;
    }
    return engine::AudioClip::FromSamples(std::move(name), samples, 1, sampleRate);
}

void UIAudio::OnCreated()
{
    if (_instance && _instance.Get() != this) {
        // The whole object goes, not just this component. Returning here leaves the sources and
        // clips unset, so play calls on this bank do nothing.
        engine::Destroy(&Object());
        return;
    }
    _instance = this;

    auto& effects = Object().AddComponent<engine::AudioSource>();
    effects.SpatialBlend = 0;
    effects.Volume = 1;
    _src = &effects;
    auto& ambience = Object().AddComponent<engine::AudioSource>();
    ambience.SpatialBlend = 0;
    ambience.Loop = true;
    // Starts silent, matching the initial target of 0, so the first fade-in rises from nothing.
    ambience.Volume = 0;
    _ambience = &ambience;

    const int reported = engine::AudioOutput::SampleRate();
    // The rate is a divisor in the synthesis, so a zero or negative report is replaced.
    const int rate = reported > 0 ? reported : FallbackSampleRate;
    _hover = BuildTone("UI_Hover", rate, 0.035F, 523.0F, Wave::Sine, 0.005F, 0.03F, 0.08F);
    _click = BuildChime("UI_Click", rate, {{0.09F, 440.0F}}, {0.006F, 0.24F});
    _stepTick = BuildTone("UI_Step", rate, 0.06F, 392.0F, Wave::Sine, 0.003F, 0.057F, 0.14F);
    _success = BuildChime("UI_Success", rate, {{0.08F, 261.63F}, {0.08F, 329.63F}, {0.12F, 392.0F}}, {0.004F, 0.32F});
    _error = BuildTone("UI_Error", rate, 0.22F, 165.0F, Wave::Square, 0.005F, 0.215F, 0.2F);
    _loadingAmbience = BuildAmbience(rate);
    _modalOpen = BuildChime("UI_ModalOpen", rate, {{0.11F, 196.0F}, {0.19F, 261.63F}}, {0.012F, 0.22F});
    // Shares ownership with the named fields. A new clip has to be listed here too, or Clips() and
    // the logged count miss it.
    _clips = {_hover, _click, _stepTick, _success, _error, _loadingAmbience, _modalOpen};
    engine::Log::Info("[UIAudio] initialized — sampleRate={} clips={}", rate, _clips.size());
}

void UIAudio::OnUpdate()
{
    engine::AudioSource* ambience = _ambience.Get();
    if (!ambience || engine::Approximately(ambience->Volume, _ambienceTargetVol))
        return;
    // Unscaled time keeps the fade running at its own pace when game time is slowed. A 0.02 s
    // frame allows a step of 0.008.
    const float maxStep = AmbienceFadePerSecond * engine::Time::UnscaledDeltaTime();
    // The clamp makes the last step land on the target instead of swinging past it.
    const float delta = std::clamp(_ambienceTargetVol - ambience->Volume, -maxStep, maxStep);
    ambience->Volume += delta;
    if (ambience->Volume <= AmbienceStopVolume && ambience->IsPlaying())
        ambience->Stop();
}

void UIAudio::OnDestroyed()
{
    // A duplicate that is being destroyed must not clear the registration of the bank that stays.
    if (_instance.Get() == this)
        _instance.Reset();
}

void UIAudio::PlayOnce(const std::shared_ptr<engine::AudioClip>& clip, float volumeScale)
{
    if (engine::AudioSource* effects = _src.Get(); effects && clip)
        effects->PlayOneShot(clip, volumeScale);
}

void UIAudio::PlayHover()
{
    PlayOnce(_hover, HoverVolume);
}

void UIAudio::PlayClick()
{
    PlayOnce(_click, ClickVolume);
}

void UIAudio::PlayStepTick()
{
    PlayOnce(_stepTick, StepVolume);
}

void UIAudio::PlaySuccess()
{
    PlayOnce(_success, SuccessVolume);
}

void UIAudio::PlayError()
{
    PlayOnce(_error, ErrorVolume);
}

void UIAudio::PlayModalOpen()
{
    PlayOnce(_modalOpen, ModalOpenVolume);
}

void UIAudio::StartLoadingAmbience()
{
    engine::AudioSource* ambience = _ambience.Get();
    if (!ambience || !_loadingAmbience)
        return;
    // The clip is assigned only when it differs, so a call during a fade-out leaves the running
    // loop alone.
    if (ambience->Clip != _loadingAmbience)
        ambience->Clip = _loadingAmbience;
    if (!ambience->IsPlaying())
        ambience->Play();
    // Only the target changes, so the fade goes on from the current volume: from 0.04 it takes
    // 0.15 s to reach 0.1.
    _ambienceTargetVol = AmbienceVolume;
}

void UIAudio::StopLoadingAmbience()
{
    // The source plays on until OnUpdate has brought the volume down.
    _ambienceTargetVol = 0;
}

} // namespace quamel
