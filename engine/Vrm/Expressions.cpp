/*
 * Keeps a weight for each expression of an avatar and turns these into what the face shows. The
 * constructor gives each expression one index, shared by its key, state, resolved weight and
 * binds. `SetWeight` marks the state dirty only when a weight changes; `Apply` then resolves the
 * binary rule and the overrides into `Actual` and passes that to the targets, so `ActualWeight`
 * can lag behind `GetWeight` until `Apply` runs.
 */
#include "Vrm/Expressions.h"

#include "Vrm/ExpressionTargets.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::vrm {

namespace {

// Takes `Neutral` as the highest preset looked up; one numbered above it would wrap in the modulo
// and share another's entry.
constexpr std::size_t PresetCount = static_cast<std::size_t>(ExpressionPreset::Neutral) + 1;

float Sanitised(float weight)
{
    // `std::clamp` hands a NaN back unchanged, so it is caught first.
    return std::isnan(weight) ? 0.0F : std::clamp(weight, 0.0F, 1.0F);
}

} // namespace

ExpressionKey ExpressionKey::CreateFromPreset(ExpressionPreset preset)
{
    return {preset, std::string(ExpressionPresetName(preset))};
}

ExpressionKey ExpressionKey::CreateCustom(std::string name)
{
    return {ExpressionPreset::Custom, std::move(name)};
}

bool ExpressionKey::operator==(const ExpressionKey& other) const
{
    if (Preset != other.Preset)
        return false;
    return Preset != ExpressionPreset::Custom || Name == other.Name;
}

bool ExpressionKey::IsBlink() const
{
    return Preset == ExpressionPreset::Blink || Preset == ExpressionPreset::BlinkLeft
           || Preset == ExpressionPreset::BlinkRight;
}

bool ExpressionKey::IsMouth() const
{
    return Preset == ExpressionPreset::Aa || Preset == ExpressionPreset::Ih || Preset == ExpressionPreset::Ou
           || Preset == ExpressionPreset::Ee || Preset == ExpressionPreset::Oh;
}

bool ExpressionKey::IsLookAt() const
{
    return Preset == ExpressionPreset::LookUp || Preset == ExpressionPreset::LookDown
           || Preset == ExpressionPreset::LookLeft || Preset == ExpressionPreset::LookRight;
}

/// An expression's state and the three kinds of expression its overrides can hold back.
struct Expressions::Impl {
    // The first three index `Overrides` and the holds, so their order must match the initialiser
    // in the constructor. `Other` equals `GroupCount`, one past the end, and must not be used as
    // an index.
    enum Group : std::uint8_t { Blink, LookAt, Mouth, GroupCount, Other = GroupCount };

    struct State {
        float Weight = 0;
        bool IsBinary = false;
        Group Kind = Other;
        std::array<ExpressionOverride, GroupCount> Overrides{};
    };

    /// The strongest hold on a group, and the runner-up for the expression that holds it, which never holds back
    /// itself.
    struct Hold {
        float Strongest = 0;
        float RunnerUp = 0;
        std::size_t Holder = SIZE_MAX;

        void Offer(std::size_t expression, float rate)
        {
            // After offers of 0.3 and then 0.8, the second is the holder and 0.3 the runner-up. An
            // equal rate leaves the holder in place but becomes the runner-up, so two full
            // blockers within one group hold each other back.
            if (rate > Strongest) {
                RunnerUp = Strongest;
                Strongest = rate;
                Holder = expression;
            } else if (rate > RunnerUp) {
                RunnerUp = rate;
            }
        }
        float For(std::size_t expression) const { return expression == Holder ? RunnerUp : Strongest; }
    };

    std::vector<State> States;
    /// What each expression shows, as of the last `Apply`.
    std::vector<float> Actual;
    std::array<int, PresetCount> ByPreset{};
    ExpressionTargets Targets;
    // Starts true so that the first `Apply` writes even if no weight was set.
    bool Dirty = true;

    static Group GroupOf(const ExpressionKey& key)
    {
        if (key.IsBlink())
            return Blink;
        if (key.IsLookAt())
            return LookAt;
        return key.IsMouth() ? Mouth : Other;
    }

    // Works in two passes, so that holds are collected from weights not yet held back: the order
    // of the expressions does not matter, and one that is itself held back still holds others at
    // its full weight.
    void ResolveActualWeights()
    {
        std::array<Hold, GroupCount> holds{};
        for (std::size_t e = 0; e < States.size(); ++e) {
            const State& state = States[e];
            // A binary expression at exactly 0.5 counts as 0, so it neither blocks nor blends.
            Actual[e] = state.IsBinary ? (state.Weight > 0.5F ? 1.0F : 0.0F) : state.Weight;
            for (std::size_t g = 0; g < GroupCount; ++g) {
                if (state.Overrides[g] == ExpressionOverride::Block && Actual[e] > 0)
                    holds[g].Offer(e, 1.0F);
                else if (state.Overrides[g] == ExpressionOverride::Blend)
                    holds[g].Offer(e, Actual[e]);
            }
        }
        // A blink at 0.5 under another expression's blend of 0.8 shows 0.5 * (1 - 0.8) = 0.1.
        // `Other` has no hold to look up.
        for (std::size_t e = 0; e < States.size(); ++e)
            if (States[e].Kind != Other)
                Actual[e] *= 1.0F - holds[States[e].Kind].For(e);
    }
};

Expressions::Expressions(const VrmDocument& vrm, std::span<const Ref<engine::Object>> nodes,
                         std::span<const std::shared_ptr<engine::Material>> materials)
    : _impl(std::make_unique<Impl>())
{
    // -1 marks a preset the avatar lacks; a zeroed table would point at the first expression.
    _impl->ByPreset.fill(-1);
    _impl->States.reserve(vrm.Expressions.size());
    _keys.reserve(vrm.Expressions.size());
    for (const Expression& expression : vrm.Expressions) {
        const int index = static_cast<int>(_keys.size());
        _keys.push_back(expression.Preset == ExpressionPreset::Custom
                            ? ExpressionKey::CreateCustom(expression.Name)
                            : ExpressionKey::CreateFromPreset(expression.Preset));
        // The first expression of a preset owns the entry; a later duplicate still gets a state,
        // but lookups by key reach the first.
        auto& byPreset = _impl->ByPreset[static_cast<std::size_t>(expression.Preset) % PresetCount];
        if (expression.Preset != ExpressionPreset::Custom && byPreset < 0)
            byPreset = index;
        Impl::State state;
        state.IsBinary = expression.IsBinary;
        state.Kind = Impl::GroupOf(_keys.back());
        state.Overrides = {expression.OverrideBlink, expression.OverrideLookAt, expression.OverrideMouth};
        _impl->States.push_back(state);
        _impl->Actual.push_back(0);
        _impl->Targets.Add(static_cast<std::size_t>(index), expression, nodes, materials);
    }
}

// Defined here because destroying `_impl` needs the complete `Impl`.
Expressions::~Expressions() = default;

namespace {

// Presets resolve through the table; custom keys need a search by name, which gives the first
// match. Returns -1 when there is none.
int IndexOf(const std::vector<ExpressionKey>& keys, const std::array<int, PresetCount>& byPreset,
            const ExpressionKey& key)
{
    if (key.Preset != ExpressionPreset::Custom)
        return byPreset[static_cast<std::size_t>(key.Preset) % PresetCount];
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key)
            return static_cast<int>(i);
    return -1;
}

} // namespace

void Expressions::SetWeight(const ExpressionKey& key, float weight)
{
    const int index = IndexOf(_keys, _impl->ByPreset, key);
    if (index < 0)
        return;
    float& stored = _impl->States[static_cast<std::size_t>(index)].Weight;
    // Sanitised before the comparison: a stored NaN would differ from itself and mark every call
    // as a change.
    const float sanitised = Sanitised(weight);
    if (stored != sanitised)
        _impl->Dirty = true;
    stored = sanitised;
}

float Expressions::GetWeight(const ExpressionKey& key) const
{
    const int index = IndexOf(_keys, _impl->ByPreset, key);
    return index < 0 ? 0.0F : _impl->States[static_cast<std::size_t>(index)].Weight;
}

float Expressions::ActualWeight(const ExpressionKey& key) const
{
    const int index = IndexOf(_keys, _impl->ByPreset, key);
    return index < 0 ? 0.0F : _impl->Actual[static_cast<std::size_t>(index)];
}

void Expressions::Apply()
{
    if (!_impl->Dirty)
        return;
    _impl->Dirty = false;
    _impl->ResolveActualWeights();
    _impl->Targets.Write(_impl->Actual);
}

} // namespace engine::vrm
