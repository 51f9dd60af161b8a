/*
 * Turns the bytes of a VRM into a finished avatar in two stages. `LoadVrmAsync` brings them to
 * version 1.0, imports them under a per-frame time budget and yields the root, or an empty `Ref`
 * once a failure has been logged. `FinishVrmLoad` then takes an imported root, places it,
 * completes its components, logs what it can do and passes it to `Deliver`. The remaining
 * functions only gather figures for those log lines.
 */
#include "Avatar/AvatarLoader.h"

#include "Avatar/Vrm10AvatarAdapter.h"
#include "Core/FrameBudget.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Vrm/HumanoidAnimator.h"
#include "Vrm/VrmImporter.h"
#include "Vrm/VrmInstance.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace quamel {

namespace {

std::string_view OkOrMissing(bool present)
{
    return present ? "ok" : "MISSING";
}

struct KeyCounts {
    int Emotes = 0;
    int Visemes = 0;
    int Blinks = 0;
    int LookAts = 0;
};

// Puts a key in at most one group, by the first test that fits. Neutral lands in none, so the
// groups can add up to less than the logged total: two custom keys, a blink, a mouth key and
// neutral give emotes=2 visemes=1 blinks=1 lookats=0 total=5.
KeyCounts CountKeys(const std::vector<engine::vrm::ExpressionKey>& keys)
{
    KeyCounts counts;
    for (const auto& key : keys) {
        if (key.IsBlink())
            ++counts.Blinks;
        else if (key.IsMouth())
            ++counts.Visemes;
        else if (key.IsLookAt())
            ++counts.LookAts;
        else if (key.Preset != engine::vrm::ExpressionPreset::Neutral)
            ++counts.Emotes;
    }
    return counts;
}

void LogExpressionKeys(const engine::vrm::Expressions& expressions)
{
    std::string line = "[AvatarLoader] expression keys:";
    for (const auto& key : expressions.Keys())
        line += fmt::format(" [{}|preset={}]", key.Name, engine::vrm::ExpressionPresetName(key.Preset));
    engine::Log::Info("{}", line);
    const KeyCounts counts = CountKeys(expressions.Keys());
    engine::Log::Info("[AvatarLoader] caps emotes={} visemes={} blinks={} lookats={} total={}", counts.Emotes,
                      counts.Visemes, counts.Blinks, counts.LookAts, expressions.Keys().size());
}

// Gives 0 without an instance or a runtime too, so the log line needs no checks of its own.
int SpringJointCount(const engine::vrm::VrmInstance* vrm)
{
    return vrm && vrm->Runtime() ? vrm->Runtime()->SpringBones().JointCount() : 0;
}

} // namespace

engine::Task<engine::Ref<engine::Object>> AvatarLoader::LoadVrmAsync(engine::Bytes bytes)
{
    std::optional<engine::Bytes> vrm10 = co_await EnsureVrm10(std::move(bytes));
    // `EnsureVrm10` has already logged the reason, so a second warning here would be a duplicate.
    if (!vrm10)
        co_return engine::Ref<engine::Object>();
    // The settings keep a plain pointer to the budget. Both are locals of this coroutine, so they
    // outlive every suspension of the awaited import.
    engine::FrameBudget budget(ImportBudgetSeconds);
    engine::vrm::VrmImportSettings settings;
    settings.Budget = &budget;
    try {
        const engine::vrm::ImportedVrm imported = co_await engine::vrm::ImportVrm(std::move(*vrm10), settings);
        co_return imported.Root;
    } catch (...) {
        engine::Log::Warning("[QUAMEL] VRM 1.0 load failed: {}", engine::DescribeException(std::current_exception()));
    }
    co_return engine::Ref<engine::Object>();
}

void AvatarLoader::FinishVrmLoad(engine::Object& root, const ReadyCallback& onReady)
{
    // Read only after the import, so the parent set at this moment counts, not the one at the time
    // of the request.
    if (engine::Object* parent = Parent.Get())
        root.Transform.SetParent(&parent->Transform, false);
    std::vector<engine::Renderer*> renderers;
    root.GetComponentsInChildren(renderers, true);
    auto* vrm = root.GetComponent<engine::vrm::VrmInstance>();
    engine::Log::Info("[AvatarLoader] VRM loaded: name={} renderers={} springBones={}", root.Name, renderers.size(),
                      SpringJointCount(vrm));
    // The check keeps a root that already has an adapter from getting a second one.
    if (vrm && !root.GetComponent<Vrm10AvatarAdapter>())
        root.AddComponent<Vrm10AvatarAdapter>();
    LogAvatarCapabilities(root);
    // Comes last, so that the callback receives a root with its parent and adapter in place.
    Deliver(root, onReady);
}

void AvatarLoader::LogAvatarCapabilities(const engine::Object& root)
{
    // These lines are purely diagnostic: a standard exception ends in a warning here, and
    // `FinishVrmLoad` still goes on to deliver the avatar.
    try {
        const auto* vrm = root.GetComponent<engine::vrm::VrmInstance>();
        if (!vrm)
            return;
        const auto* animator = root.GetComponent<engine::vrm::HumanoidAnimator>();
        engine::Log::Info("[AvatarLoader] caps animator={} humanoid={}", OkOrMissing(animator != nullptr),
                          engine::TrueFalse(animator && animator->IsHuman()));
        if (!vrm->Runtime()) {
            engine::Log::Info("[AvatarLoader] caps expression runtime missing");
            return;
        }
        LogExpressionKeys(vrm->Runtime()->Expressions());
    } catch (const std::exception& error) {
        engine::Log::Warning("[AvatarLoader] capability dump failed: {}", error.what());
    }
}

} // namespace quamel
