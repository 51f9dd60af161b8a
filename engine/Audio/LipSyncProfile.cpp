#include "Audio/LipSyncProfile.h"

#include "Core/Json.h"

#include <fmt/format.h>

#include <algorithm>

namespace engine {

namespace {

constexpr std::array<std::string_view, 5> PhonemeOrder = {"A", "E", "I", "O", "U"};
constexpr float LowestTarget = 100;
constexpr float HighestTarget = 5000;

struct TargetRecord {
    float f1 = 0;
    float f2 = 0;
    float f3 = 0;
    ENGINE_RECORD(TargetRecord, f1, f2, f3)
};

struct VowelRecord {
    std::string phoneme;
    std::vector<TargetRecord> targets;
    ENGINE_RECORD(VowelRecord, phoneme, targets)
};

struct ProfileRecord {
    std::vector<VowelRecord> vowels;
    std::optional<float> spread;
    std::optional<float> min_volume;
    std::optional<float> smoothing;
    ENGINE_RECORD(ProfileRecord, vowels, spread, min_volume, smoothing)
};

std::optional<LipSyncProfile> Fail(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

} // namespace

const LipSyncProfile& LipSyncProfile::Sample()
{
    // Not fitted to any recording. First the published average formants of men, women and children holding the
    // vowels of "hod", "hayed", "heed", "hoed" and "who'd" (Hillenbrand, Getty, Clark and Wheeler, 1995, about 140
    // speakers of American English), the nearest kin of A, E, I, O and U. English glides through its E and O and
    // fronts its U, so then the reference vowels [a], [e], [i], [o] and [u] of the phonetic alphabet as a man's voice
    // puts them (the textbook table of their first two formants: 850/1610, 390/2300, 240/2400, 360/640 and
    // 250/595 Hz, with the man's third formant of the kin vowel), which are what a speaker of a five-vowel language
    // such as Spanish, Italian or Japanese aims at. Each is given as this analyser hears it: the vowel made by a
    // formant synthesiser at those formants and at the voice's average pitch (130, 220, 240 and 130 Hz), and the
    // median of the estimates. In each vowel: man, woman, child, reference; only a low voice's model holds a third
    // formant clear of the band's top, so only the man's and the reference targets have one.
    static const LipSyncProfile sample{.Vowels = {{
                                           {"A", {{775, 1325, 2545}, {895, 1540}, {960, 1675}, {850, 1600, 2545}}},
                                           {"E", {{495, 2095, 2735}, {520, 2470}, {530, 2650}, {395, 2325, 2740}}},
                                           {"I", {{360, 2345, 3060}, {445, 2780}, {480, 3145}, {260, 2420, 3060}}},
                                           {"O", {{510, 920, 2475}, {555, 1045}, {585, 1145}, {375, 650, 2495}}},
                                           {"U", {{390, 1010, 2350}, {445, 1105}, {485, 1335}, {260, 600, 2345}}},
                                       }}};
    return sample;
}

std::optional<LipSyncProfile> LipSyncProfile::FromJson(std::string_view text, std::string* error)
{
    std::optional<ProfileRecord> record;
    try {
        record = json::Read<ProfileRecord>(text);
    } catch (const json::ReadError& bad) {
        return Fail(error, std::string("not a lip-sync profile: ") + bad.what());
    }
    if (!record)
        return Fail(error, "the lip-sync profile is empty");
    LipSyncProfile profile;
    std::array<bool, 5> seen{};
    for (const VowelRecord& vowel : record->vowels) {
        const auto* at = std::find(PhonemeOrder.begin(), PhonemeOrder.end(), vowel.phoneme);
        if (at == PhonemeOrder.end())
            return Fail(error, fmt::format("unknown phoneme '{}'", vowel.phoneme));
        const auto index = static_cast<std::size_t>(at - PhonemeOrder.begin());
        if (seen[index])
            return Fail(error, fmt::format("phoneme '{}' given twice", vowel.phoneme));
        if (vowel.targets.empty())
            return Fail(error, fmt::format("phoneme '{}' has no target", vowel.phoneme));
        LipSyncProfile::Vowel& into = profile.Vowels[index];
        into.Phoneme = vowel.phoneme;
        for (const TargetRecord& target : vowel.targets) {
            for (float formant : {target.f1, target.f2, target.f3 == 0 ? LowestTarget : target.f3})
                if (!(formant >= LowestTarget && formant <= HighestTarget))
                    return Fail(error, fmt::format("phoneme '{}' has a formant of {} Hz", vowel.phoneme, formant));
            into.Targets.push_back({target.f1, target.f2, target.f3});
        }
        seen[index] = true;
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (!seen[i])
            return Fail(error, fmt::format("phoneme '{}' is missing", PhonemeOrder[i]));
    profile.Spread = record->spread.value_or(profile.Spread);
    profile.MinVolume = record->min_volume.value_or(profile.MinVolume);
    profile.Smoothing = record->smoothing.value_or(profile.Smoothing);
    if (!(profile.Spread > 1) || !(profile.MinVolume >= 0) || !(profile.Smoothing >= 0 && profile.Smoothing < 1))
        return Fail(error, "spread must exceed 1, min_volume be at least 0 and smoothing lie in 0 to below 1");
    return profile;
}

} // namespace engine
