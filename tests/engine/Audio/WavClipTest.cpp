/*
 * Builds small WAV files in memory and checks what AudioClip decodes from them, what it refuses,
 * and how reads and writes wrap round a clip's end. The header fields need not agree with the
 * data, which is how some of the damaged cases are made. The last test plays a recorded clip
 * through the offline mixer and compares the output with its own interpolation of the decoded
 * samples.
 */
#include "Audio/AudioClip.h"
#include "AudioTestSupport.h"
#include "Core/Context.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Writes the lowest byte first, as RIFF wants, and drops whatever lies above the given count:
// 0xC000 in two bytes becomes 00 C0.
void PutLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A dataSize other than UINT32_MAX is written to the data chunk in place of the real length, so a
// file can promise more than it holds.
std::string Wav(std::uint16_t format, int channels, int rate, int bits, const std::string& data,
                std::uint32_t dataSize = UINT32_MAX)
{
    std::string fmt;
    PutLe(fmt, format, 2);
    PutLe(fmt, static_cast<std::uint32_t>(channels), 2);
    PutLe(fmt, static_cast<std::uint32_t>(rate), 4);
    PutLe(fmt, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    PutLe(fmt, static_cast<std::uint32_t>(channels * bits / 8), 2);
    PutLe(fmt, static_cast<std::uint32_t>(bits), 2);
    std::string body = "WAVEfmt ";
    PutLe(body, static_cast<std::uint32_t>(fmt.size()), 4);
    body += fmt;
    // An extra chunk stands between fmt and data, so a decoder has to step over it by its size;
    // the 3 leaves out the padding byte.
    body += "LIST";
    PutLe(body, 3, 4);
    body += "abc";
    body.push_back('\0'); // odd chunks are padded
    body += "data";
    PutLe(body, dataSize == UINT32_MAX ? static_cast<std::uint32_t>(data.size()) : dataSize, 4);
    body += data;
    std::string file = "RIFF";
    PutLe(file, static_cast<std::uint32_t>(body.size()), 4);
    return file + body;
}

std::string Samples(std::initializer_list<std::int64_t> values, int bytes)
{
    std::string out;
    for (const auto value : values)
        PutLe(out, static_cast<std::uint32_t>(value), bytes);
    return out;
}

struct DecodeCase {
    const char* Name;
    std::string File;
    int Channels;
    int Rate;
    std::vector<float> Expected;
};

TEST(WavClipTest, DecodesEachSampleFormat)
{
    float half = 0.5F;
    std::uint32_t halfBits = 0;
    std::memcpy(&halfBits, &half, 4);
    // Signed samples are divided by half their range: 0xC000 is -16384, and -16384 / 32768 gives
    // -0.5. 8-bit samples are unsigned around 128, so 192 gives 64 / 128. The last file promises
    // 100 bytes but holds 4, and those two samples must still decode.
    const DecodeCase cases[] = {
        {"16-bit", Wav(1, 1, 44100, 16, Samples({0, 16384, 0xC000}, 2)), 1, 44100, {0, 0.5F, -0.5F}},
        {"8-bit", Wav(1, 1, 8000, 8, Samples({128, 192, 0}, 1)), 1, 8000, {0, 0.5F, -1}},
        {"24-bit", Wav(1, 1, 48000, 24, Samples({0x400000, 0xC00000}, 3)), 1, 48000, {0.5F, -0.5F}},
        {"32-bit", Wav(1, 1, 48000, 32, Samples({0x40000000}, 4)), 1, 48000, {0.5F}},
        {"float stereo", Wav(3, 2, 48000, 32, Samples({halfBits, 0}, 4)), 2, 48000, {0.5F, 0}},
        {"data cut short", Wav(1, 1, 48000, 16, Samples({16384, 16384}, 2), 100), 1, 48000, {0.5F, 0.5F}},
    };
    for (const auto& c : cases) {
        const auto clip = AudioClip::FromWav("clip", c.File);
        EXPECT_EQ(clip->Channels(), c.Channels) << c.Name;
        EXPECT_EQ(clip->Frequency(), c.Rate) << c.Name;
        std::vector<float> samples(c.Expected.size());
        ASSERT_TRUE(clip->GetData(samples, 0)) << c.Name;
        EXPECT_EQ(samples, c.Expected) << c.Name;
    }
}

TEST(WavClipTest, RefusesDamagedAndUnsupportedFiles)
{
    // A valid file to cut from: its first 20 bytes end right after the size of fmt, before the
    // format itself.
    const std::string good = Wav(1, 1, 48000, 16, Samples({1, 2}, 2));
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"no WAVE tag", "RIFF\x04\0\0\0WAVX"},
        {"header only", good.substr(0, 20)},
        {"no data chunk", good.substr(0, good.find("data"))},
        {"six channels", Wav(1, 6, 48000, 16, Samples({1}, 2))},
        {"12-bit", Wav(1, 1, 48000, 12, Samples({1}, 2))},
        {"compressed", Wav(2, 1, 48000, 4, "xx")},
        {"zero rate", Wav(1, 1, 0, 16, Samples({1}, 2))},
    };
    for (const auto& [name, file] : cases)
        EXPECT_THROW(AudioClip::FromWav("bad", file), std::runtime_error) << name;
}

TEST(WavClipTest, ClipDataWrapsAtTheEnd)
{
    const float samples[] = {1, 2, 3, 4};
    auto clip = AudioClip::FromSamples("four", samples, 1, 48000);
    std::vector<float> out(3);
    clip->GetData(out, 3);
    EXPECT_EQ(out, (std::vector<float>{4, 1, 2}));
    const float two[] = {9, 8};
    // Writing at -1 puts 9 in the last place and wraps 8 to the first, so the clip becomes 8, 2,
    // 3, 9.
    clip->SetData(two, -1);
    clip->GetData(out, 0);
    EXPECT_EQ(out, (std::vector<float>{8, 2, 3}));
    EXPECT_THROW(AudioClip::Create("many", 10, 3, 48000), std::invalid_argument);
}

class SpeechSampleTest : public audio_test::OfflineMix {};

TEST_F(SpeechSampleTest, ARecordedVowelPlaysAtTheOutputRate)
{
    const char* folder = std::getenv("QUAMEL_SAMPLES");
    if (!folder || !*folder)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    const auto clip = AudioClip::LoadWav(std::filesystem::path(folder) / "speech" / "vowel_a.wav");
    ASSERT_EQ(clip->Frequency(), 44100);
    EXPECT_NEAR(clip->Length(), 0.66F, 0.01F);
    std::vector<float> original(clip->Samples());
    clip->GetData(original, 0);

    auto& source = AddSource("voice", clip);
    source.Play();
    // 20 blocks are 10240 frames, about 0.21 s, so the clip of 0.66 s is still playing when the
    // output is read.
    const int blocks = 20;
    Mix(blocks);
    std::vector<float> played(1024);
    source.GetOutputData(played, 0);
    // The newest output frame n of 48 kHz is the clip at n * 44100 / 48000, between two of its samples.
    const int newest = blocks * 512 - 1;
    for (int i = 0; i < 1024; i += 97) {
        // played[0] is output frame 9216, which falls at 8467.2 in the clip: a fifth of the way
        // from sample 8467 to the next.
        const double at = (newest - 1023 + i) * 44100.0 / 48000.0;
        const auto index = static_cast<std::size_t>(at);
        const float expected = original[index] + (original[index + 1] - original[index]) * float(at - index);
        EXPECT_NEAR(played[i], expected, 1e-3F) << i;
    }
    // Guards against a silent stretch, where zeros would match zeros.
    EXPECT_GT(audio_test::Peak(played), 0.05F);
}

} // namespace
