#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"
#include "Vrm/Expressions.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Object;
namespace vrm {
class VrmInstance;
}
} // namespace engine

namespace quamel {

/// Plays one of the avatar's own expressions (an emotion preset or a custom expression from its file) as an emote:
/// a 0.12 s fade-in, a hold and a 0.4 s fade-out, in real time. One emote at a time; a new one zeroes the old one at
/// once. The expressions that something else drives every frame (blinks, looks, the mouth) and neutral are never
/// emotes. Whoever adds the applier sets `Vrm` at once: the name lookup is built on first use and stays as it was
/// then. Errors of the avatar's expressions never leave the applier. Main thread only.
class EmoteApplier : public engine::Component {
public:
    engine::Ref<engine::vrm::VrmInstance> Vrm;
    static constexpr float DefaultAttackSec = 0.12F;
    static constexpr float DefaultReleaseSec = 0.4F;

    /// The avatar root's applier; one is added where it is missing, driving the root's VRM avatar (none on the
    /// robot, where it plays nothing).
    static EmoteApplier& For(engine::Object& avatar);

    /// Plays the expression of that name (any case), else the preset of that name, for about `durationMs`; 0 or
    /// less holds it until `Clear`. An avatar without it keeps what it plays, and a warning says so.
    void Play(const std::string& keyName, float durationMs);
    /// Starts the fade-out of the emote that plays, from full weight; nothing while idle.
    void Clear();
    /// The avatar's emotes, one a name regardless of case (the later of two wins, in the earlier one's place).
    const std::vector<engine::vrm::ExpressionKey>& AvailableEmotes();
    /// The name of the emote while it plays or fades.
    std::optional<std::string> CurrentEmoteName() const;
    /// The morph, colour and texture binds behind the expression in the avatar's file; -1 for none or no file.
    int CountBoundMorphs(const engine::vrm::ExpressionKey& key) const;

protected:
    void OnLateUpdate() override;

private:
    engine::vrm::Expressions* Runtime() const;
    void EnsureKeyMap();
    const engine::vrm::ExpressionKey* Find(const std::string& keyName) const;
    void Probe(const std::string& keyName);
    float EnvelopeWeight(float elapsed);

    engine::vrm::ExpressionKey _currentKey;
    bool _hasKey = false;
    double _t0 = 0;
    float _attack = DefaultAttackSec;
    float _hold = 0;
    float _release = DefaultReleaseSec;
    bool _playing = false;
    bool _mapsBuilt = false;
    /// Upper-cased name to its place in `_emotes`.
    std::map<std::string, std::size_t, std::less<>> _keysByName;
    std::vector<engine::vrm::ExpressionKey> _emotes;
    std::map<engine::vrm::ExpressionPreset, engine::vrm::ExpressionKey> _keysByPreset;
};

} // namespace quamel
