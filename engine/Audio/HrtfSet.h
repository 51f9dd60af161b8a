#pragma once

#include "Audio/MixerProtocol.h"

#include <filesystem>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

namespace engine::audio {

/// A measured set of head-related impulse responses, one pair (left ear, right ear) per direction, ready for the
/// mixer's block convolution: each response is kept as its spectrum at `FftSize`, scaled for the inverse transform.
/// Immutable once loaded, so the mixer reads it without locks.
class HrtfSet {
public:
    static constexpr int FftSize = 2 * BlockFrames;
    static constexpr int Bins = FftSize / 2 + 1;
    /// The longest response that one block's overlap can hold; longer ones are cut with a short fade.
    static constexpr int MaxTaps = FftSize - BlockFrames + 1;

    /// Reads a SOFA file, resampled to `sampleRate`. Slow (about 0.4 s): call it on a worker. Throws
    /// std::runtime_error naming what is wrong with the file.
    static std::shared_ptr<const HrtfSet> Load(const std::filesystem::path& path, int sampleRate);

    int Count() const { return static_cast<int>(_directions.size()); }
    /// The measured direction nearest to `direction`, given in listener space (+x right, +y up, +z forward).
    int Nearest(glm::vec3 direction) const;
    glm::vec3 Direction(int index) const { return _directions[index]; }
    /// `Bins` complex values, real and imaginary interleaved.
    const float* LeftSpectrum(int index) const { return &_spectra[Offset(index, 0)]; }
    const float* RightSpectrum(int index) const { return &_spectra[Offset(index, 1)]; }

private:
    static std::size_t Offset(int index, int ear) { return (static_cast<std::size_t>(index) * 2 + ear) * Bins * 2; }

    std::vector<glm::vec3> _directions;
    std::vector<float> _spectra;
};

} // namespace engine::audio
