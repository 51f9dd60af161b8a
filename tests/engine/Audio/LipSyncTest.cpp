#include "Audio/LipSyncAnalyser.h"
#include "AudioTestSupport.h"
#include "FormantSynth.h"
#include "support/AllocationCounter.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

using namespace engine;
using namespace audio_test;
using testing_support::AllocationCounter;

namespace {

constexpr int Rate = 48000;

/// The debug channel's test sound: a second of alternating quarters of an open A (700 and 1150 Hz) and an O
/// (500 and 850 Hz), each a sum of sines buzzing at 120 Hz.
std::vector<float> VowelBuzz()
{
    std::vector<float> samples(Rate);
    for (int i = 0; i < Rate; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const bool open = (i / 12000) % 2 == 0;
        const double f1 = open ? 700 : 500;
        const double f2 = open ? 1150 : 850;
        const double twoPi = 2 * std::numbers::pi;
        const double carrier =
            0.5 * std::sin(twoPi * f1 * t) + 0.35 * std::sin(twoPi * f2 * t) + 0.15 * std::sin(twoPi * 2600 * t);
        const double envelope = 0.5 * std::sin(twoPi * 120 * t) + 0.5;
        samples[i] = static_cast<float>(envelope * carrier * 0.5);
    }
    return samples;
}

/// The phoneme (its index, -1 for none) and volume of every update, in order.
struct Heard {
    std::vector<int> Phonemes;
    std::vector<float> Volumes;

    static std::shared_ptr<Heard> From(LipSyncAnalyser& analyser)
    {
        auto heard = std::make_shared<Heard>();
        analyser.OnLipSyncUpdate.Subscribe([heard](std::string_view phoneme, float volume) {
            const auto& names = LipSyncAnalyser::Phonemes;
            const auto* at = std::find(names.begin(), names.end(), phoneme);
            heard->Phonemes.push_back(at == names.end() ? -1 : static_cast<int>(at - names.begin()));
            heard->Volumes.push_back(volume);
        });
        return heard;
    }
};

class LipSyncTest : public OfflineMix {
protected:
    /// A source playing `clip` once with an analyser beside it, mixed until the clip and a little after are heard.
    Heard Play(std::shared_ptr<AudioClip> clip, bool withProfile = true)
    {
        auto& source = AddSource(clip->Name(), clip);
        auto& analyser = source.Object().AddComponent<LipSyncAnalyser>();
        if (withProfile)
            analyser.SetProfile(LipSyncProfile::Sample());
        auto heard = Heard::From(analyser);
        source.Play();
        const int frames = static_cast<int>(clip->Length() * Rate) + 4096;
        for (int mixed = 0; mixed < frames; mixed += 2 * AudioOutput::BufferFrames())
            Mix(2);
        Step();
        Destroy(&source.Object());
        Step();
        return std::move(*heard);
    }
};

// The speaker of these recordings holds his vowels closer than the reference vowels: his [e] puts its first formant
// at about 290 Hz, his first two harmonics (138 and 276 Hz) equally strong, where a reference [e] has 390 and an [i]
// 240; his [o] sits at 300/570 Hz, between the reference [o] (360/640) and [u] (250/595). Heard block by block
// against published averages, with nothing learnt from him, those two come out as their closer neighbours, which
// open the mouth in the same way (spread for E and I, rounded for O and U). The others are heard as themselves.
TEST_F(LipSyncTest, EachRecordedVowelIsHeardAsItselfOrItsCloserNeighbour)
{
    const char* folder = std::getenv("QUAMEL_SAMPLES");
    if (!folder || !*folder)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    constexpr int E = 1;
    constexpr int I = 2;
    constexpr int O = 3;
    constexpr int U = 4;
    constexpr std::array<int, 5> neighbour = {-1, I, -1, U, -1};
    std::string table = "heard as:  A   E   I   O   U   -\n";
    for (int vowel = 0; vowel < 5; ++vowel) {
        const std::string name =
            fmt::format("vowel_{}.wav", static_cast<char>(std::tolower(LipSyncAnalyser::Phonemes[vowel][0])));
        const Heard heard = Play(AudioClip::LoadWav(std::filesystem::path(folder) / "speech" / name));
        std::array<int, 6> counts{};
        int voiced = 0;
        for (std::size_t i = 0; i < heard.Phonemes.size(); ++i) {
            if (heard.Volumes[i] < LipSyncProfile::Sample().MinVolume)
                continue;
            ++voiced;
            ++counts[heard.Phonemes[i] < 0 ? 5 : heard.Phonemes[i]];
        }
        table += fmt::format("{:>9} {:3} {:3} {:3} {:3} {:3} {:3}\n", LipSyncAnalyser::Phonemes[vowel], counts[0],
                             counts[1], counts[2], counts[3], counts[4], counts[5]);
        EXPECT_GT(voiced, 15) << name;
        // Blocks heard as no vowel are mostly the breathy fade at the end of each recording; in his [o] also some
        // where the model's first two formants run together. They let the mouth relax rather than open it wrongly.
        const int unheard = counts[5];
        EXPECT_LE(unheard * 3, voiced) << name << " is heard as no vowel too often";
        const int hits = counts[vowel] + (neighbour[vowel] >= 0 ? counts[neighbour[vowel]] : 0);
        EXPECT_GE(hits * 10, (voiced - unheard) * 7) << name << " is heard as another vowel too often";
        // Never the other way round: an [i] or [u] is never heard as the more open vowel.
        if (vowel == I || vowel == U)
            EXPECT_LE(counts[vowel == I ? E : O] * 10, voiced) << name;
    }
    std::cout << table;
}

} // namespace

namespace {

/// Of the updates after the clip began, those well inside a quarter of `VowelBuzz` (clear of the smoothing at its
/// edges): how many were heard as that quarter's vowel, and how many there were.
std::pair<int, int> BuzzHits(const Heard& heard)
{
    constexpr int A = 0;
    constexpr int O = 3;
    constexpr int Quarter = 12000;
    const auto first = std::find_if(heard.Volumes.begin(), heard.Volumes.end(),
                                    [](float volume) { return volume >= LipSyncProfile::Sample().MinVolume; });
    const auto start = static_cast<std::size_t>(first - heard.Volumes.begin());
    int hits = 0;
    int blocks = 0;
    for (std::size_t k = 0; start + k < heard.Phonemes.size(); ++k) {
        const int from = static_cast<int>(k) * LipSyncAnalyser::BlockFrames;
        const int to = from + LipSyncAnalyser::BlockFrames;
        if (to > Rate || from % Quarter < LipSyncAnalyser::BlockFrames || from / Quarter != (to - 1) / Quarter)
            continue;
        ++blocks;
        hits += heard.Phonemes[start + k] == ((from / Quarter) % 2 == 0 ? A : O);
    }
    return {hits, blocks};
}

TEST_F(LipSyncTest, TheSyntheticVowelClipIsHeardAsItsOpenAAndItsO)
{
    const std::vector<float> buzz = VowelBuzz();
    const auto [hits, blocks] = BuzzHits(Play(AudioClip::FromSamples("lipclip", buzz, 1, Rate)));
    EXPECT_GT(blocks, 30);
    EXPECT_GE(hits * 10, blocks * 9) << hits << " of " << blocks;
}

TEST_F(LipSyncTest, PushedAudioIsHeardInPlaceOfTheSourceWithoutAllocating)
{
    // The source plays a tone that is no vowel; the pushed stereo buzz is what must be heard.
    auto& source = AddSource("muted mic", Tone(3000, 0.5F));
    source.Loop = true;
    source.Play();
    auto& analyser = source.Object().AddComponent<LipSyncAnalyser>();
    analyser.SetProfile(LipSyncProfile::Sample());
    auto heard = Heard::From(analyser);
    heard->Phonemes.reserve(64);
    heard->Volumes.reserve(64);
    const std::vector<float> buzz = VowelBuzz();
    std::vector<float> stereo(buzz.size() * 2);
    for (std::size_t i = 0; i < buzz.size(); ++i)
        stereo[i * 2] = stereo[i * 2 + 1] = buzz[i];

    constexpr std::size_t Chunk = 480; // 10 ms, as a capture delivers it
    std::span<const float> rest(stereo);
    for (int warmUp = 0; warmUp < 3; ++warmUp) { // the first full block sets the analysis up
        analyser.PushAudio(rest.first(Chunk * 2), 2);
        rest = rest.subspan(Chunk * 2);
    }
    if (AllocationCounter::Available())
        AllocationCounter::Start();
    while (rest.size() >= Chunk * 2) {
        analyser.PushAudio(rest.first(Chunk * 2), 2);
        rest = rest.subspan(Chunk * 2);
    }
    if (AllocationCounter::Available())
        EXPECT_EQ(AllocationCounter::Stop(), 0);
    for (int i = 0; i < 8; ++i)
        Mix(4); // the source plays on, unheard
    ASSERT_EQ(heard->Phonemes.size(), buzz.size() / LipSyncAnalyser::BlockFrames);
    const auto [hits, blocks] = BuzzHits(*heard);
    EXPECT_GE(hits * 10, blocks * 9) << hits << " of " << blocks;

    const std::vector<float> plenty(9 * 2048, 0.25F);
    analyser.PushAudio(plenty, 9);
    analyser.PushAudio(plenty, 0);
    analyser.PushAudio(plenty, 2, 4000);
    EXPECT_EQ(heard->Phonemes.size(), buzz.size() / LipSyncAnalyser::BlockFrames);
}

TEST_F(LipSyncTest, SilenceHasNoVolumeAndNoPhonemeAndNoProfileMeansNoPhoneme)
{
    const Heard silent = Play(AudioClip::Create("silence", Rate / 2, 1, Rate));
    ASSERT_GT(silent.Volumes.size(), 20U);
    for (std::size_t i = 0; i < silent.Volumes.size(); ++i) {
        EXPECT_EQ(silent.Volumes[i], 0.0F);
        EXPECT_EQ(silent.Phonemes[i], -1);
    }

    const std::vector<float> buzz = VowelBuzz();
    const Heard unprofiled = Play(AudioClip::FromSamples("lipclip", buzz, 1, Rate), false);
    EXPECT_GT(*std::max_element(unprofiled.Volumes.begin(), unprofiled.Volumes.end()), 0.05F);
    EXPECT_EQ(std::count(unprofiled.Phonemes.begin(), unprofiled.Phonemes.end(), -1),
              static_cast<std::ptrdiff_t>(unprofiled.Phonemes.size()));
}

TEST(LipSyncProfileTest, AProfileReadsFromJsonAndBadOnesSayWhy)
{
    const std::string good = R"({"vowels":[{"phoneme":"A","targets":[{"f1":850,"f2":1300}]},
        {"phoneme":"E","targets":[{"f1":600,"f2":2100}]},{"phoneme":"I","targets":[{"f1":320,"f2":2700}]},
        {"phoneme":"O","targets":[{"f1":560,"f2":950},{"f1":500,"f2":870,"f3":2450}]},
        {"phoneme":"U","targets":[{"f1":360,"f2":900}]}],"spread":1.3})";
    const auto profile = LipSyncProfile::FromJson(good);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->Vowels[2].Phoneme, "I");
    EXPECT_EQ(profile->Vowels[2].Targets[0].F2, 2700);
    ASSERT_EQ(profile->Vowels[3].Targets.size(), 2U);
    EXPECT_EQ(profile->Vowels[3].Targets[1].F1, 500);
    EXPECT_EQ(profile->Vowels[3].Targets[1].F3, 2450);
    EXPECT_EQ(profile->Vowels[3].Targets[0].F3, 0) << "a third formant left out is unknown";
    EXPECT_FLOAT_EQ(profile->Spread, 1.3F);
    EXPECT_EQ(profile->MinVolume, LipSyncProfile::Sample().MinVolume);

    const std::pair<std::string, std::string> bad[] = {
        {"", "empty"},
        {"{\"vowels\":3}", "not a lip-sync profile"},
        {R"({"vowels":[{"phoneme":"A","targets":[{"f1":850,"f2":1300}]}]})", "'E' is missing"},
        {R"({"vowels":[{"phoneme":"A","targets":[{"f1":850,"f2":1300}]},{"phoneme":"A","targets":[]}]})", "twice"},
        {R"({"vowels":[{"phoneme":"Y","targets":[{"f1":850,"f2":1300}]}]})", "unknown phoneme 'Y'"},
        {R"({"vowels":[{"phoneme":"A","targets":[{"f1":-5,"f2":1300}]}]})", "-5 Hz"},
        {R"({"vowels":[{"phoneme":"A","targets":[{"f1":850,"f2":1300,"f3":9000}]}]})", "9000 Hz"},
        {R"({"vowels":[{"phoneme":"A","targets":[]}]})", "no target"},
        {good.substr(0, good.size() - 13) + "\"smoothing\":1}", "smoothing"},
    };
    for (const auto& [text, reason] : bad) {
        std::string error;
        EXPECT_FALSE(LipSyncProfile::FromJson(text, &error)) << text;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

} // namespace

namespace {

TEST_F(LipSyncTest, TheAnalyserFollowsItsSourceMutedLateOrSwitchedOff)
{
    Object& object = World().Create("voice");
    auto& analyser = object.AddComponent<LipSyncAnalyser>();
    analyser.SetProfile(LipSyncProfile::Sample());
    auto heard = Heard::From(analyser);
    Mix(8);
    Step();
    EXPECT_TRUE(heard->Volumes.empty()) << "nothing to hear without a source";

    // A source added after the analyser is heard from the next frame on.
    auto& source = object.AddComponent<AudioSource>();
    source.Clip = AudioClip::FromSamples("lipclip", VowelBuzz(), 1, Rate);
    source.Loop = true;
    source.Play();
    Mix(1);
    Mix(8);
    Step();
    ASSERT_FALSE(heard->Volumes.empty());
    EXPECT_GT(heard->Volumes.back(), 0.05F);

    source.Mute = true;
    Mix(2);
    heard->Volumes.clear();
    Mix(8);
    Step();
    ASSERT_FALSE(heard->Volumes.empty());
    EXPECT_EQ(heard->Volumes.back(), 0.0F);
    EXPECT_EQ(analyser.Phoneme(), "");

    source.Mute = false;
    analyser.SetEnabled(false);
    heard->Volumes.clear();
    Mix(8);
    Step();
    EXPECT_TRUE(heard->Volumes.empty()) << "a switched-off analyser reports nothing";
    EXPECT_TRUE(source.Filters().empty());
}

} // namespace

namespace {

/// Published averages of American English vowels held by men, women and children (the 1995 measurements of about
/// 140 speakers): F1, F2 and F3 of the vowels of "hod", "hayed", "heed", "hoed" and "who'd", which are the five
/// vowels' nearest kin, with the voices' average pitch. F4 is a typical value for each voice. Then the reference
/// vowels [a], [e], [i], [o] and [u] of the phonetic alphabet as a man's voice puts them (the usual textbook table of
/// their first two formants), which is what a speaker of a five-vowel language aims at; their F3 is the man's of the
/// kin vowel. Last the man's and the reference vowels again in a lax voice, whose strong low harmonics (a source
/// that peaks at the first harmonic and falls 20 dB further by 3 kHz) must not move its vowels.
struct PublishedVoice {
    const char* Who;
    float Pitch;
    float F4;
    std::array<std::array<float, 3>, 5> Vowels;
    /// Of the source, in decibels at 3 kHz.
    float Tilt = 0;
};

constexpr std::array<PublishedVoice, 6> PublishedVoices = {{
    {"man", 130, 3400, {{{768, 1333, 2522}, {476, 2089, 2691}, {342, 2322, 3000}, {497, 910, 2459}, {378, 997, 2343}}}},
    {"woman",
     220,
     4000,
     {{{936, 1551, 2815}, {536, 2530, 3047}, {437, 2761, 3372}, {555, 1035, 2828}, {459, 1105, 2735}}}},
    {"child",
     240,
     4400,
     {{{1002, 1688, 2950}, {564, 2656, 3323}, {452, 3081, 3702}, {597, 1137, 2987}, {494, 1345, 2988}}}},
    {"IPA", 130, 3400, {{{850, 1610, 2522}, {390, 2300, 2691}, {240, 2400, 3000}, {360, 640, 2459}, {250, 595, 2343}}}},
    {"lax man",
     130,
     3400,
     {{{768, 1333, 2522}, {476, 2089, 2691}, {342, 2322, 3000}, {497, 910, 2459}, {378, 997, 2343}}},
     20},
    {"lax IPA",
     130,
     3400,
     {{{850, 1610, 2522}, {390, 2300, 2691}, {240, 2400, 3000}, {360, 640, 2459}, {250, 595, 2343}}},
     20},
}};

/// How the analyser hears one synthesised vowel: the median of its formant estimates and the share of its blocks
/// in which each vowel led.
struct Hearing {
    float F1 = 0;
    float F2 = 0;
    float F3 = 0;
    std::array<int, 6> Led{};
    int Blocks = 0;
};

Hearing Hear(Object& listener, const std::vector<float>& samples)
{
    LipSyncAnalyser& analyser = listener.AddComponent<LipSyncAnalyser>();
    analyser.SetProfile(LipSyncProfile::Sample());
    Hearing hearing;
    std::vector<float> f1;
    std::vector<float> f2;
    std::vector<float> f3;
    analyser.OnLipSyncUpdate.Subscribe([&](std::string_view, float) {
        f1.push_back(analyser.Formant1());
        f2.push_back(analyser.Formant2());
        f3.push_back(analyser.Formant3());
        ++hearing.Blocks;
        ++hearing.Led[analyser.PhonemeIndex() < 0 ? 5 : analyser.PhonemeIndex()];
    });
    analyser.PushAudio(samples, 1);
    auto median = [](std::vector<float>& values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values.empty() ? 0.0F : values[values.size() / 2];
    };
    hearing.F1 = median(f1);
    hearing.F2 = median(f2);
    hearing.F3 = median(f3);
    Destroy(&listener);
    return hearing;
}

TEST_F(LipSyncTest, MenWomenAndChildrenAreEachHeardSayingTheirVowels)
{
    std::string table = "  voice  vowel  published F1 F2 F3 -> heard F1 F2 F3  led A E I O U -\n";
    for (const PublishedVoice& voice : PublishedVoices) {
        for (std::size_t v = 0; v < voice.Vowels.size(); ++v) {
            const auto& [f1, f2, f3] = voice.Vowels[v];
            const Hearing heard =
                Hear(World().Create("listener"), SynthesiseVowel({voice.Pitch, {f1, f2, f3, voice.F4}, voice.Tilt}));
            table +=
                fmt::format("{:>7}  {:>5}  {:6.0f} {:5.0f} {:5.0f} -> {:6.0f} {:5.0f} {:5.0f}  {} {} {} {} {} {}\n",
                            voice.Who, LipSyncAnalyser::Phonemes[v], f1, f2, f3, heard.F1, heard.F2, heard.F3,
                            heard.Led[0], heard.Led[1], heard.Led[2], heard.Led[3], heard.Led[4], heard.Led[5]);
            EXPECT_GE(heard.Led[v] * 10, heard.Blocks * 8)
                << "a " << voice.Who << "'s " << LipSyncAnalyser::Phonemes[v] << " is heard as itself too seldom";
        }
    }
    std::cout << table;
}

} // namespace
