/*
 * Turns the bytes of a WAV file into interleaved float samples. `DecodeWav` walks the chunks and
 * only notes the format and where the data lies; once both are known it converts sample by sample,
 * so the two chunks may come in either order. `ReadFormat` rejects what `ReadSample` could not
 * convert, which lets the latter work without checks of its own. Every failure leaves through
 * `Fail` as an exception.
 */
#include "Audio/WavDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <optional>
#include <stdexcept>

namespace engine::audio {

namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatExtensible = 0xFFFE;
constexpr std::size_t ChunkHeaderBytes = 8;
constexpr std::size_t MinFormatBytes = 16;
constexpr std::size_t ExtensibleFormatBytes = 26;

std::uint32_t ReadLe(std::string_view bytes, std::size_t at, int size)
{
    // Starts from the last byte, the most significant one: 44 AC gives 0xAC, then 0xAC44, which is
    // 44100. The caller makes sure that `size` bytes, at most four, are there.
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

[[noreturn]] void Fail(std::string_view why)
{
    throw std::runtime_error(fmt::format("not a readable WAV file: {}", why));
}

struct Format {
    std::uint16_t Code = 0;
    int Channels = 0;
    int SampleRate = 0;
    int Bits = 0;
};

Format ReadFormat(std::string_view chunk)
{
    if (chunk.size() < MinFormatBytes)
        Fail("the format chunk is too short");
    Format format;
    format.Code = static_cast<std::uint16_t>(ReadLe(chunk, 0, 2));
    format.Channels = static_cast<int>(ReadLe(chunk, 2, 2));
    format.SampleRate = static_cast<int>(ReadLe(chunk, 4, 4));
    format.Bits = static_cast<int>(ReadLe(chunk, 14, 2));
    // The extensible format keeps the real sample code in the first two bytes of its sub-format
    // field, at offset 24, hence the need for 26 bytes.
    if (format.Code == FormatExtensible) {
        if (chunk.size() < ExtensibleFormatBytes)
            Fail("the extensible format chunk is too short");
        format.Code = static_cast<std::uint16_t>(ReadLe(chunk, 24, 2));
    }
    if (format.Code != FormatPcm && format.Code != FormatFloat)
        Fail(fmt::format("sample format {} is not PCM or float", format.Code));
    if (format.Channels < 1 || format.Channels > 2)
        Fail(fmt::format("{} channels (one or two are played)", format.Channels));
    // A stored rate of 2^31 or more turns negative in the cast to int, and the lower bound catches
    // it.
    if (format.SampleRate <= 0 || format.SampleRate > 384000)
        Fail(fmt::format("a sample rate of {}", format.SampleRate));
    const bool pcmBits = format.Bits == 8 || format.Bits == 16 || format.Bits == 24 || format.Bits == 32;
    if ((format.Code == FormatPcm && !pcmBits) || (format.Code == FormatFloat && format.Bits != 32))
        Fail(fmt::format("{}-bit samples", format.Bits));
    return format;
}

float ReadSample(std::string_view data, std::size_t at, const Format& format)
{
    if (format.Code == FormatFloat) {
        const std::uint32_t raw = ReadLe(data, at, 4);
        float value = 0;
        std::memcpy(&value, &raw, sizeof value);
        // An infinity or NaN becomes silence, since it would spread through whatever is later
        // computed from it.
        return std::isfinite(value) ? value : 0.0F;
    }
    switch (format.Bits) {
    case 8:
        // 8-bit samples are unsigned with silence at 128: 0 gives -1, and 255 gives about 0.992.
        return (static_cast<float>(static_cast<unsigned char>(data[at])) - 128.0F) / 128.0F;
    case 16:
        return static_cast<float>(static_cast<std::int16_t>(ReadLe(data, at, 2))) / 32768.0F;
    case 24: {
        // The three bytes go to the top of the word so that their sign bit lands in bit 31, and
        // the shift back down extends it: FF FF FF becomes 0xFFFFFF00, then -1.
        const auto raw = static_cast<std::int32_t>(ReadLe(data, at, 3) << 8);
        return static_cast<float>(raw >> 8) / 8388608.0F;
    }
    default:
        return static_cast<float>(static_cast<std::int32_t>(ReadLe(data, at, 4)) / 2147483648.0);
    }
}

} // namespace

DecodedWav DecodeWav(std::string_view bytes)
{
    constexpr std::size_t riffHeaderBytes = 12;
    if (bytes.size() < riffHeaderBytes || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        Fail("no RIFF WAVE header");

    std::optional<Format> format;
    std::string_view data;
    bool haveData = false;
    // The condition guarantees a whole chunk header, so `bytes.size() - body` below cannot wrap
    // around. Unknown chunks are stepped over, and of repeated ones the last counts.
    for (std::size_t at = riffHeaderBytes; at + ChunkHeaderBytes <= bytes.size();) {
        const std::string_view id = bytes.substr(at, 4);
        const std::size_t size = ReadLe(bytes, at + 4, 4);
        const std::size_t body = at + ChunkHeaderBytes;
        // A writer that stopped early leaves a data chunk longer than the file; play what is there.
        const std::size_t available = std::min(size, bytes.size() - body);
        if (id == "fmt ") {
            format = ReadFormat(bytes.substr(body, available));
        } else if (id == "data") {
            data = bytes.substr(body, available);
            haveData = true;
        }
        if (size > bytes.size() - body)
            break;
        // Chunks start at even offsets, with a padding byte after an odd length: a body at 20 with
        // 5 bytes puts the next header at 26.
        at = body + size + (size & 1);
    }
    if (!format)
        Fail("no format chunk");
    if (!haveData)
        Fail("no data chunk");

    DecodedWav decoded;
    decoded.Channels = format->Channels;
    decoded.SampleRate = format->SampleRate;
    const std::size_t sampleBytes = static_cast<std::size_t>(format->Bits) / 8;
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(format->Channels);
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame,
    // give 2 frames and so 4 samples. `ReadFormat` has ruled out a zero divisor.
    const std::size_t frames = data.size() / frameBytes;
    decoded.Samples.resize(frames * static_cast<std::size_t>(format->Channels));
    for (std::size_t i = 0; i < decoded.Samples.size(); ++i)
        decoded.Samples[i] = ReadSample(data, i * sampleBytes, *format);
    return decoded;
}

} // namespace engine::audio
