#pragma once

#include <string_view>
#include <vector>

namespace engine::audio {

struct DecodedWav {
    std::vector<float> Samples;
    int Channels = 0;
    int SampleRate = 0;
};

/// Reads a RIFF WAVE file: PCM of 8, 16, 24 or 32 bits, or 32-bit float, plain or in the extensible format, with
/// one or two channels. Every chunk length is checked against the bytes there are; throws std::runtime_error,
/// naming what is wrong, for a damaged or unsupported file.
DecodedWav DecodeWav(std::string_view bytes);

} // namespace engine::audio
