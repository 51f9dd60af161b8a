/*
 * Plays a facial expression by driving its weight along an attack, hold and release envelope.
 * `Play` looks up the key and sets the start time and the three lengths; `OnLateUpdate` then
 * writes the weight for the elapsed time until `EnvelopeWeight` finds the envelope over and ends
 * the emote. `Clear` writes no weight itself: it shifts the times so that the release begins now.
 * The lookup tables are filled once, on first need.
 */
#include "Avatar/EmoteApplier.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Scene/Object.h"
#include "Vrm/VrmInstance.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace quamel {

using engine::vrm::ExpressionKey;
using engine::vrm::ExpressionPreset;

namespace {

// Below this a timed emote's hold would not show at all.
constexpr float ShortestHold = 0.05F;
// A clear at the very start of the hold still shows the expression for a moment.
constexpr float ShortestClearedHold = 0.01F;
constexpr float Infinite = std::numeric_limits<float>::infinity();

// Driven every frame by blinking, looking and lip sync, or no face at all.
bool IsProcedural(const ExpressionKey& key)
{
    return key.Preset == ExpressionPreset::Neutral || key.IsBlink() || key.IsLookAt() || key.IsMouth();
}

// The form in which names are stored and looked up; both sides must go through it, or differences
// of case would miss.
std::string Folded(std::string_view name)
{
    return engine::ToUpperInvariant(name);
}

int BindCount(const engine::vrm::Expression& expression)
{
    return static_cast<int>(expression.MorphTargetBinds.size() + expression.MaterialColorBinds.size()
                            + expression.TextureTransformBinds.size());
}

} // namespace

EmoteApplier& EmoteApplier::For(engine::Object& avatar)
{
    if (auto* applier = avatar.GetComponent<EmoteApplier>())
        return *applier;
    auto& applier = avatar.AddComponent<EmoteApplier>();
    // Set before anyone can use the new applier, because the key map is built only once, from
    // whatever `Vrm` holds then.
    applier.Vrm = avatar.GetComponent<engine::vrm::VrmInstance>();
    return applier;
}

engine::vrm::Expressions* EmoteApplier::Runtime() const
{
    engine::vrm::VrmRuntime* runtime = Vrm ? Vrm->Runtime() : nullptr;
    return runtime ? &runtime->Expressions() : nullptr;
}

void EmoteApplier::EnsureKeyMap()
{
    if (_mapsBuilt)
        return;
    // Set before the runtime is checked, so a first call without one leaves the tables empty for
    // good. `Play` therefore checks the runtime before it calls this.
    _mapsBuilt = true;
    const engine::vrm::Expressions* expressions = Runtime();
    if (!expressions)
        return;
    for (const ExpressionKey& key : expressions->Keys()) {
        if (IsProcedural(key))
            continue;
        // The size before the push is the index the new key will get. With "Joy" followed by "JOY"
        // there is one entry, at Joy's index, holding the JOY key.
        auto [named, added] = _keysByName.try_emplace(Folded(key.Name), _emotes.size());
        if (added)
            _emotes.push_back(key);
        else
            _emotes[named->second] = key;
        // Many custom keys share the one `Custom` preset, so it identifies none of them. For the
        // other presets the first key wins, unlike for names.
        if (key.Preset != ExpressionPreset::Custom)
            _keysByPreset.try_emplace(key.Preset, key);
    }
}

const std::vector<ExpressionKey>& EmoteApplier::AvailableEmotes()
{
    EnsureKeyMap();
    return _emotes;
}

// Tries names before presets, so an expression named like a preset hides it. The pointer leads
// into the tables, which stay unchanged once built.
const ExpressionKey* EmoteApplier::Find(const std::string& keyName) const
{
    if (const auto named = _keysByName.find(Folded(keyName)); named != _keysByName.end())
        return &_emotes[named->second];
    const auto preset = engine::vrm::ExpressionPresetFromName(keyName);
    if (!preset)
        return nullptr;
    const auto found = _keysByPreset.find(*preset);
    if (found == _keysByPreset.end())
        return nullptr;
    engine::Log::Info("[EmoteApplier] '{}' resolved through its preset {}", keyName,
                      engine::vrm::ExpressionPresetName(*preset));
    return &found->second;
}

void EmoteApplier::Play(const std::string& keyName, float durationMs)
{
    engine::vrm::Expressions* expressions = Runtime();
    if (!expressions)
        return;
    EnsureKeyMap();
    const ExpressionKey* found = Find(keyName);
    if (!found) {
        engine::Log::Warning("[EmoteApplier] no expression '{0}' on this VRM (have {1} named options, {2} presets).",
                             keyName, _keysByName.size(), _keysByPreset.size());
        return;
    }
    // Must happen before `_currentKey` is replaced: `OnLateUpdate` writes only the current key, so
    // the old face would otherwise keep its last weight.
    if (_playing && _hasKey) {
        try {
            expressions->SetWeight(_currentKey, 0);
        } catch (const std::exception&) {
            // The new emote starts all the same.
        }
    }
    _currentKey = *found;
    _hasKey = true;
    _t0 = engine::Time::Unscaled();
    _attack = DefaultAttackSec;
    if (durationMs <= 0) {
        _hold = Infinite;
        _release = 0;
    } else {
        // The duration includes both fades: 1000 ms leaves a hold of 0.48 s. For 200 ms the
        // remainder is negative, so the hold becomes 0.05 s and the emote lasts 0.57 s in all.
        _hold = std::max(durationMs / 1000 - DefaultAttackSec - DefaultReleaseSec, ShortestHold);
        _release = DefaultReleaseSec;
    }
    _playing = true;
    engine::Log::Info("[EmoteApplier] Play '{}' hold={}", keyName,
                      _hold == Infinite ? std::string("infinite") : engine::FixedPoint(_hold, 2) + "s");
    Probe(keyName);
}

// Tells in the log whether the expression moves anything on this avatar, since an empty one looks like a fault.
void EmoteApplier::Probe(const std::string& keyName)
{
    try {
        // Relies on `Play` having checked that there is a runtime. The weight of 1 set here stays
        // until the next `OnLateUpdate` writes the envelope's value.
        engine::vrm::Expressions& expressions = *Runtime();
        expressions.SetWeight(_currentKey, 1);
        const float readBack = expressions.GetWeight(_currentKey);
        const int binds = CountBoundMorphs(_currentKey);
        engine::Log::Info("[EmoteApplier] Probe '{}' weight={} binds={}{}", keyName, engine::FixedPoint(readBack, 2),
                          binds, binds == 0 ? " (empty on this avatar: its weight changes nothing)" : "");
    } catch (const std::exception& error) {
        engine::Log::Warning("[EmoteApplier] Probe '{}' failed: {}", keyName, error.what());
    }
}

void EmoteApplier::Clear()
{
    if (!_playing || !_hasKey || !Runtime())
        return;
    const double now = engine::Time::Unscaled();
    // An emote held without end has a release of 0, so the fade length has to be restored here.
    _release = DefaultReleaseSec;
    _hold = std::max(static_cast<float>(now - _t0) - _attack, ShortestClearedHold);
    // Makes the elapsed time equal attack plus hold, the point where the release starts. Started
    // at 10 and cleared at 12, the hold becomes 1.88 and the start stays 10. Cleared at 10.05,
    // still fading in, the hold is 0.01 and the start moves to 9.92, so the fade-out begins from
    // full weight.
    _t0 = now - (_attack + _hold);
    engine::Log::Info("[EmoteApplier] Clear \u2192 release tween started");
}

std::optional<std::string> EmoteApplier::CurrentEmoteName() const
{
    if (!_playing || !_hasKey)
        return std::nullopt;
    return _currentKey.Name;
}

// Also ends the emote: past the last phase it resets `_playing`. For 1000 ms the weight is 0.5 at
// 0.06 s, 1 from 0.12 s to 0.6 s, 0.5 again at 0.8 s and 0 from 1 s.
float EmoteApplier::EnvelopeWeight(float elapsed)
{
    if (elapsed < _attack)
        return elapsed / _attack;
    if (elapsed < _attack + _hold)
        return 1;
    if (_release > 0 && elapsed < _attack + _hold + _release)
        return 1 - (elapsed - _attack - _hold) / _release;
    _playing = false;
    return 0;
}

void EmoteApplier::OnLateUpdate()
{
    engine::vrm::Expressions* expressions = Runtime();
    if (!_playing || !_hasKey || !expressions)
        return;
    // This may reset `_playing`, yet the resulting 0 is still written below, so the expression
    // does not keep a remnant of its last weight.
    const float weight = EnvelopeWeight(static_cast<float>(engine::Time::Unscaled() - _t0));
    try {
        expressions->SetWeight(_currentKey, weight);
    } catch (const std::exception& error) {
        engine::Log::Warning("[EmoteApplier] '{}' stopped: {}", _currentKey.Name, error.what());
        // Stopping here limits a failing expression to one warning instead of one a frame.
        _playing = false;
    }
}

int EmoteApplier::CountBoundMorphs(const ExpressionKey& key) const
{
    if (!Vrm)
        return -1;
    try {
        for (const engine::vrm::Expression& expression : Vrm->Vrm().Expressions) {
            // Custom expressions have only their name to tell them apart; the others are matched
            // by preset, whatever the file calls them. The first match decides.
            const bool matches = key.Preset == ExpressionPreset::Custom ? Folded(expression.Name) == Folded(key.Name)
                                                                        : expression.Preset == key.Preset;
            if (matches)
                return BindCount(expression);
        }
    } catch (const std::exception&) {
        // An unreadable description counts as none.
    }
    return -1;
}

} // namespace quamel
