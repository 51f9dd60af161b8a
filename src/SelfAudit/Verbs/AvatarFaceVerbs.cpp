/*
 * Debug commands that drive and read the face of an avatar: holding a mouth shape, listing the
 * active blend shapes, playing a synthetic vowel clip through lip sync, and triggering emotes.
 * Each command finds its avatar anew, reports through Result and returns early when there is none.
 * The viseme, blend shape and clip commands take the first avatar found in the scene, while the
 * emote command prefers the local avatar's root. The viseme and clip commands change the scene and
 * leave it changed, so a later blend shape report can show their effect.
 */
#include "SelfAudit/DebugControlChannel.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioSource.h"
#include "Avatar/EmoteApplier.h"
#include "Avatar/LipSync/Vrm10LipSyncBridge.h"
#include "Core/Text.h"
#include "Home/LocalAvatarMirror.h"
#include "InRoom/Events/EmoteSync.h"
#include "Render/Mesh.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vrm/VrmInstance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <numbers>
#include <vector>

namespace quamel {

using engine::vrm::ExpressionKey;
using engine::vrm::ExpressionPreset;

namespace {

constexpr const char* AvatarTypeName = "VrmInstance";

// One mouth shape under the two spellings that a command may use; both must be lower case, since
// MapViseme lowers its input before comparing.
struct VisemeName {
    std::string_view Short;
    std::string_view Long;
    ExpressionPreset Preset;
};

constexpr std::array<VisemeName, 5> VisemeNames = {{
    {"a", "aa", ExpressionPreset::Aa},
    {"i", "ih", ExpressionPreset::Ih},
    {"u", "ou", ExpressionPreset::Ou},
    {"e", "ee", ExpressionPreset::Ee},
    {"o", "oh", ExpressionPreset::Oh},
}};

// The order in which the mouth is closed before one shape is held.
constexpr std::array<ExpressionPreset, 5> MouthPresets = {
    ExpressionPreset::Aa, ExpressionPreset::Ee, ExpressionPreset::Ih, ExpressionPreset::Oh, ExpressionPreset::Ou};

// The renderer keeps blend shape weights from 0 to 1; the report reads them in percent, as avatar tools show them.
constexpr float ShapePercent = 100;
// Weights up to 0.005 count as zero, so tiny leftovers from blending don't read as a moving face.
constexpr float DeformedAbovePercent = 0.5F;
constexpr int ListedShapes = 14;

// One second of two alternating vowels, a quarter second each, on a voiced 120 Hz buzz.
constexpr int ClipRate = 48000;
constexpr int ClipSamples = ClipRate;
// A segment is 12000 samples. Every sine in the clip crosses zero at each multiple of a quarter
// second (1150 Hz makes 287.5 cycles in one), so neither the vowel changes nor the loop point
// makes a jump in the signal. Other lengths or frequencies can break this.
constexpr int SegmentSamples = ClipRate / 4;
constexpr float VoicingHz = 120;
constexpr float ThirdFormantHz = 2600;
constexpr std::array<std::array<float, 2>, 2> FormantPairs = {{{700, 1150}, {500, 850}}};

engine::vrm::VrmInstance* FirstActiveAvatar()
{
    return engine::World::Current().FindFirst<engine::vrm::VrmInstance>();
}

// Gives null when either the avatar or its runtime is absent. A non-null result therefore also
// proves that the avatar pointer is good, which DoViseme relies on.
engine::vrm::Expressions* ExpressionsOf(engine::vrm::VrmInstance* vrm)
{
    engine::vrm::VrmRuntime* runtime = vrm ? vrm->Runtime() : nullptr;
    return runtime ? &runtime->Expressions() : nullptr;
}

/// Switches the avatar's live lip-sync drivers off, so that a held mouth shape stays; the ones that were on count.
int DisableLipSyncDrivers(engine::Object& avatar)
{
    std::vector<engine::Component*> components;
    avatar.GetComponentsInChildren<engine::Component>(components, true);
    int disabled = 0;
    for (engine::Component* component : components) {
        // Drivers are recognised by "LipSync" in their type name, so a driver named otherwise
        // keeps running. Those already off are skipped, and nothing here switches any back on.
        if (!component->Enabled() || !engine::ContainsIgnoringCase(component->TypeName(), "LipSync"))
            continue;
        component->SetEnabled(false);
        ++disabled;
    }
    return disabled;
}

std::vector<float> VowelFormantSamples()
{
    std::vector<float> samples(ClipSamples);
    constexpr double TwoPi = 2 * std::numbers::pi;
    for (int i = 0; i < ClipSamples; ++i) {
        const double t = static_cast<double>(i) / ClipRate;
        // The integer division picks the vowel: samples 0 to 11999 use the first pair, 12000 to
        // 23999 the second, and 24000 starts the first again.
        const auto& [f1, f2] = FormantPairs[static_cast<std::size_t>((i / SegmentSamples) % 2)];
        const double carrier = 0.5 * std::sin(TwoPi * f1 * t) + 0.35 * std::sin(TwoPi * f2 * t)
                               + 0.15 * std::sin(TwoPi * ThirdFormantHz * t);
        // The buzz is shifted to run from 0 to 1, so it changes only the loudness of the carrier
        // and never flips its sign.
        const double envelope = 0.5 * std::sin(TwoPi * VoicingHz * t) + 0.5;
        // The carrier's parts add up to at most 0.5 + 0.35 + 0.15 = 1, so the final half keeps
        // each sample within -0.5 to 0.5, clear of clipping.
        samples[static_cast<std::size_t>(i)] = static_cast<float>(envelope * carrier * 0.5);
    }
    return samples;
}

/// The local avatar's root, else none; the VRM avatar on it, or the scene's first one when there is no root.
struct EmoteTarget {
    engine::Object* Root = nullptr;
    engine::vrm::VrmInstance* Vrm = nullptr;
    EmoteApplier* Applier = nullptr;
};

// A root without a VRM avatar leaves Vrm null; the search does not go on to another avatar in the
// scene. The applier is set only when both root and avatar exist, so an avatar found without a
// root has none.
EmoteTarget FindEmoteTarget()
{
    EmoteTarget target;
    if (LocalAvatarMirror* mirror = LocalAvatarMirror::Instance())
        target.Root = mirror->AvatarRoot.Get();
    target.Vrm = target.Root ? target.Root->GetComponent<engine::vrm::VrmInstance>() : FirstActiveAvatar();
    if (target.Root && target.Vrm)
        target.Applier = &EmoteApplier::For(*target.Root);
    return target;
}

// Needs a target with a Vrm, because the name is read from it when there is no root. The count
// covers emotes and gestures together: four emotes and three gestures give count=7.
std::string EmoteCatalogue(const EmoteTarget& target)
{
    const engine::Object& named = target.Root ? *target.Root : target.Vrm->Object();
    std::string text = "emote catalogue: avatar='" + named.Name + "' \u2192";
    std::size_t count = 0;
    if (target.Applier) {
        for (const ExpressionKey& key : target.Applier->AvailableEmotes()) {
            text += " " + key.Name;
            ++count;
        }
    }
    text += " | gestures:";
    for (std::string_view gesture : EmoteSync::GestureKeys()) {
        text += " ";
        text += gesture;
        ++count;
    }
    return fmt::format("{} (count={})", text, count);
}

} // namespace

// Case does not matter, so "AA" and "a" both give Aa. An unknown name also gives Aa instead of an
// error.
ExpressionPreset DebugControlChannel::MapViseme(std::string_view vowel)
{
    const std::string lowered = engine::ToLowerAscii(vowel);
    for (const VisemeName& name : VisemeNames) {
        if (lowered == name.Short || lowered == name.Long)
            return name.Preset;
    }
    return ExpressionPreset::Aa;
}

// With no vowel given it only lists the mouth keys and changes nothing. With one, it holds that
// shape at the optional weight, which is 1 when left out.
void DebugControlChannel::DoViseme(const std::vector<std::string>& parts)
{
    engine::vrm::VrmInstance* vrm = FirstActiveAvatar();
    engine::vrm::Expressions* expressions = ExpressionsOf(vrm);
    if (!expressions) {
        Result(fmt::format("viseme: no {}/Expression in scene", AvatarTypeName));
        return;
    }
    engine::Object& avatar = vrm->Object();
    std::string mouthKeys = "viseme mouth-keys:";
    int mouthCount = 0;
    for (const ExpressionKey& key : expressions->Keys()) {
        if (!key.IsMouth())
            continue;
        ++mouthCount;
        mouthKeys += " " + key.Name;
    }
    Result(fmt::format("viseme catalogue: avatar='{}' mouth_visemes={} |{}", avatar.Name, mouthCount, mouthKeys));
    if (parts.size() < 2)
        return;

    // The drivers go off before any weight is written, as a running one could overwrite the held
    // shape on its next update.
    const int disabled = DisableLipSyncDrivers(avatar);
    const ExpressionKey chosen = ExpressionKey::CreateFromPreset(MapViseme(parts[1]));
    const float weight = parts.size() > 2 ? ParseF(parts, 2) : 1.0F;
    // The other vowels are zeroed first so that the chosen shape doesn't mix with one left from
    // speech or an earlier command.
    for (ExpressionPreset mouth : MouthPresets)
        expressions->SetWeight(ExpressionKey::CreateFromPreset(mouth), 0);
    // Only the applied weight is clamped; the report prints the one asked for. A request of 1.7
    // shows as 1.70 although 1 is what gets set.
    expressions->SetWeight(chosen, std::clamp(weight, 0.0F, 1.0F));
    const float readBack = expressions->GetWeight(chosen);
    Result(fmt::format("viseme set {}({})={} readback={} (disabled {} lipsync driver(s)) on '{}'", parts[1],
                       chosen.Name, engine::FixedPoint(weight, 2), engine::FixedPoint(readBack, 2), disabled,
                       avatar.Name));
}

void DebugControlChannel::DoBlendshapes()
{
    engine::vrm::VrmInstance* vrm = FirstActiveAvatar();
    if (!vrm) {
        Result("blendshapes: no VRM");
        return;
    }
    std::vector<engine::SkinnedMeshRenderer*> renderers;
    vrm->Object().GetComponentsInChildren(renderers, true);
    int deformed = 0;
    for (const engine::SkinnedMeshRenderer* renderer : renderers) {
        if (!renderer->SharedMesh)
            continue;
        const std::vector<engine::MorphTarget>& shapes = renderer->SharedMesh->Morphs;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const float percent = renderer->GetBlendShapeWeight(i) * ShapePercent;
            // The test also drops negative weights, so only shapes pushed above the threshold are
            // reported.
            if (percent <= DeformedAbovePercent)
                continue;
            Result(fmt::format("blendshape '{}'.{} = {}", renderer->Object().Name, shapes[i].Name,
                               engine::FixedPoint(percent, 1)));
            // The fourteenth shape is still printed; then the notice takes the place of the
            // closing total and the remaining renderers are not visited.
            if (++deformed == ListedShapes) {
                Result("blendshapes: (truncated)");
                return;
            }
        }
    }
    if (deformed > 0)
        Result(fmt::format("blendshapes: {} non-zero shape(s) \u2192 mesh IS deforming", deformed));
    else
        Result("blendshapes: ALL ZERO (no mesh deformation active)");
}

// Tests the whole path from sound to mouth without a microphone or a second speaker: the looping
// clip feeds the bridge, which is pointed at the avatar found here.
void DebugControlChannel::DoLipClip()
{
    engine::vrm::VrmInstance* vrm = FirstActiveAvatar();
    if (!vrm) {
        Result("lipclip: no VRM");
        return;
    }
    const std::vector<float> samples = VowelFormantSamples();
    // Left in the scene on purpose: it speaks until the scene changes, and each command adds one more voice.
    engine::Object& speaker = engine::World::Current().Create("LipClipTest");
    auto& source = speaker.AddComponent<engine::AudioSource>();
    source.Clip = engine::AudioClip::FromSamples("lipclip", samples, 1, ClipRate);
    source.Loop = true;
    source.SpatialBlend = 0;
    source.Volume = 1;
    // The bridge listens to the source that its object carries when it is added, so the source comes first.
    speaker.AddComponent<Vrm10LipSyncBridge>().Vrm = vrm;
    source.Play();
    Result("lipclip: playing vowel-formant clip via Vrm10LipSyncBridge on '" + vrm->Object().Name
           + "' \u2014 run 'blendshapes' to read driven visemes");
}

// Without a key it prints the catalogue. "clear" is a reserved word that stops the current emote,
// so an emote of that name can't be started from here. Both actions prefer EmoteSync, which
// broadcasts, and turn to the local applier only when the scene has no EmoteSync.
void DebugControlChannel::DoEmote(const std::vector<std::string>& parts)
{
    const EmoteTarget target = FindEmoteTarget();
    if (!target.Vrm) {
        Result(fmt::format("emote: no {} in scene", AvatarTypeName));
        return;
    }
    if (parts.size() < 2) {
        Result(EmoteCatalogue(target));
        return;
    }
    EmoteSync* emotes = engine::World::Current().FindFirst<EmoteSync>();
    if (parts[1] == "clear") {
        if (emotes)
            emotes->Clear();
        else if (target.Applier)
            target.Applier->Clear();
        Result("emote clear");
        return;
    }
    const std::string& key = parts[1];
    const float ms = ParseF(parts, 2);
    if (emotes)
        emotes->Trigger(key, ms);
    else if (target.Applier)
        target.Applier->Play(key, ms);
    Result(fmt::format("emote '{}' ms={} via={}", key, ms, emotes ? "EmoteSync(broadcast)" : "applier(local)"));
}

} // namespace quamel
