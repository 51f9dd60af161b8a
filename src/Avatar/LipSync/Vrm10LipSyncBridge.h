#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"
#include "Vrm/Expressions.h"

#include <array>
#include <string_view>

namespace engine {
class AudioSource;
class LipSyncAnalyser;
namespace vrm {
class VrmInstance;
}
} // namespace engine

namespace quamel {

/// Moves an avatar's mouth with the voice that its object carries. At creation it puts a lip-sync analyser with the
/// built-in profile beside itself (hearing the object's audio source, or what is pushed into it); after every
/// analysis it aims at the heard vowel's mouth shape (aa, ee, ih, oh, ou), opened by the loudness against the voice's
/// own recent peak, and every frame it moves the five weights a share of the way there. The share is per frame, not
/// per second: the mouth moves faster at a higher frame rate. Nothing moves while `Vrm` or its runtime is absent.
/// Main thread only.
class Vrm10LipSyncBridge : public engine::Component {
public:
    engine::Ref<engine::vrm::VrmInstance> Vrm;
    /// Analyser volume below which the mouth closes.
    float VolumeFloor = 0.005F;
    /// Share of the remaining gap closed per frame while a weight rises, and while it falls.
    float Attack = 0.35F;
    float Release = 0.1F;
    /// Exponent of the opening, which lets a quiet voice open the mouth visibly.
    float WeightGamma = 0.65F;
    /// Factor on the running loudness peak at every analysis.
    float VolPeakDecay = 0.999F;
    /// A voice this loud opens the mouth fully however quiet its peak.
    float MinFullOpenVolume = 0.06F;

    /// The volume of the latest analysis: the wearer's speaking level.
    float LastVolume() const { return _lastVolume; }
    engine::LipSyncAnalyser* Analyser() const { return _lip.Get(); }

protected:
    void OnCreated() override;
    void OnLateUpdate() override;

private:
    void OnLipUpdate(std::string_view phoneme, float volume);
    void LogNow(std::string_view phoneme, float volume, float fullOpen);

    static const std::array<engine::vrm::ExpressionKey, 5>& VisemeKeys();

    float _lastVolume = 0;
    engine::Ref<engine::LipSyncAnalyser> _lip;
    engine::Ref<engine::AudioSource> _src;
    std::array<float, 5> _cur{};
    int _targetIdx = -1;
    float _targetW = 0;
    float _volPeak = 0;
    float _diagT = 0;
};

} // namespace quamel
