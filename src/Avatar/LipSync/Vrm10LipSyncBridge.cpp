/*
 * Turns the analyser's results into five mouth-shape weights. OnCreated attaches the analyser and
 * subscribes OnLipUpdate, which only sets a goal: _targetIdx, the shape to open or -1 for none,
 * and _targetW, how far. OnLateUpdate eases _cur toward that goal and writes all five weights, so
 * the mouth keeps moving between analyses and the old shape falls while the new one rises.
 * Phonemes, VisemeKeys and _cur must keep the same index order.
 */
#include "Avatar/LipSync/Vrm10LipSyncBridge.h"

#include "Audio/AudioSource.h"
#include "Audio/LipSyncAnalyser.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Scene/Object.h"
#include "Vrm/VrmInstance.h"

#include <algorithm>
#include <cmath>

namespace quamel {

using engine::vrm::ExpressionKey;
using engine::vrm::ExpressionPreset;

namespace {

constexpr float DiagnosticSeconds = 1;
// A weight this small shows nothing; snapping it ends the fall.
constexpr float Closed = 0.001F;
// The analyser's phonemes A, E, I, O, U, in the order of the mouth shapes.
constexpr std::array<std::string_view, 5> Phonemes = {"A", "E", "I", "O", "U"};

} // namespace

const std::array<ExpressionKey, 5>& Vrm10LipSyncBridge::VisemeKeys()
{
    static const std::array<ExpressionKey, 5> keys = {
        ExpressionKey::CreateFromPreset(ExpressionPreset::Aa), ExpressionKey::CreateFromPreset(ExpressionPreset::Ee),
        ExpressionKey::CreateFromPreset(ExpressionPreset::Ih), ExpressionKey::CreateFromPreset(ExpressionPreset::Oh),
        ExpressionKey::CreateFromPreset(ExpressionPreset::Ou)};
    return keys;
}

void Vrm10LipSyncBridge::OnCreated()
{
    _src = Object().GetComponent<engine::AudioSource>();
    auto& analyser = Object().AddComponent<engine::LipSyncAnalyser>();
    analyser.SetProfile(engine::LipSyncProfile::Sample());
    analyser.OnLipSyncUpdate.Subscribe(
        this, [this](std::string_view phoneme, float volume) { OnLipUpdate(phoneme, volume); });
    _lip = &analyser;
}

void Vrm10LipSyncBridge::OnLipUpdate(std::string_view phoneme, float volume)
{
    _lastVolume = volume;
    // A louder voice raises the peak at once; otherwise it decays by 0.1% per analysis, silence
    // included, and halves after about 693 of them.
    _volPeak = std::max(volume, _volPeak * VolPeakDecay);
    if (volume < VolumeFloor) {
        // Index -1 matches no shape, so all five fall to 0 whatever _targetW still holds.
        _targetIdx = -1;
        return;
    }
    const float fullOpen = std::max(_volPeak, MinFullOpenVolume);
    // The peak is at least the volume here, so the divisor does not go below zero; the equality
    // test covers a division by zero. With the defaults, volume 0.02 and peak 0.03 give fullOpen
    // 0.06, opening 0.015 / 0.055 = 0.27 and a weight of about 0.43.
    const float opening =
        fullOpen == VolumeFloor ? 0.0F : std::clamp((volume - VolumeFloor) / (fullOpen - VolumeFloor), 0.0F, 1.0F);
    _targetW = std::pow(opening, WeightGamma);
    LogNow(phoneme, volume, fullOpen);
    const std::string upper = engine::ToUpperInvariant(phoneme);
    const auto* at = std::find(Phonemes.begin(), Phonemes.end(), upper);
    // A phoneme outside the five closes the mouth, just as silence does.
    _targetIdx = at == Phonemes.end() ? -1 : static_cast<int>(at - Phonemes.begin());
}

// Once a second, so that a mouth that stays shut can be told from a voice that is not heard.
void Vrm10LipSyncBridge::LogNow(std::string_view phoneme, float volume, float fullOpen)
{
    // Time is added only by analyses at or above the volume floor, so silence neither logs nor
    // counts.
    _diagT += engine::Time::UnscaledDeltaTime();
    if (_diagT < DiagnosticSeconds)
        return;
    _diagT = 0;
    engine::Log::Info("[Vrm10LipSyncBridge] vol={} peak={} fullOpen={} targetW={} ph='{}'",
                      engine::FixedPoint(volume, 4), engine::FixedPoint(_volPeak, 4), engine::FixedPoint(fullOpen, 4),
                      engine::FixedPoint(_targetW, 3), phoneme);
}

void Vrm10LipSyncBridge::OnLateUpdate()
{
    engine::vrm::VrmRuntime* runtime = Vrm ? Vrm->Runtime() : nullptr;
    if (!runtime)
        return;
    engine::vrm::Expressions& expressions = runtime->Expressions();
    for (std::size_t i = 0; i < _cur.size(); ++i) {
        const float target = static_cast<int>(i) == _targetIdx ? _targetW : 0.0F;
        // The clamp keeps a setting above 1 from overshooting the target. At the default Release a
        // weight of 1 falls to 0.9, then 0.81, and is snapped to 0 on the 66th frame.
        const float rate = std::clamp(target > _cur[i] ? Attack : Release, 0.0F, 1.0F);
        _cur[i] += (target - _cur[i]) * rate;
        if (_cur[i] < Closed)
            _cur[i] = 0;
        expressions.SetWeight(VisemeKeys()[i], _cur[i]);
    }
}

} // namespace quamel
