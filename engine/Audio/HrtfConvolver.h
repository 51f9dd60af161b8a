#pragma once

#include "Audio/HrtfSet.h"

#include <array>
#include <memory>

namespace engine::audio {

/// What one spatial source carries from block to block: the tails of its two convolutions, the spectrum of its
/// last block and the direction it was last heard from.
struct HrtfState {
    std::array<float, HrtfSet::FftSize - BlockFrames> TailLeft{};
    std::array<float, HrtfSet::FftSize - BlockFrames> TailRight{};
    std::array<float, HrtfSet::Bins * 2> PreviousInput{};
    int Direction = -1;
};

/// Convolves one block of a mono source with a direction's impulse responses by overlap-add, for both ears. When the
/// direction changes between blocks, the block fades from what the old responses make of the sound to what the new
/// ones make of it, each with its own tail of the block before, so a moving source glides instead of clicking. Mixing
/// thread only; its transforms and scratch space are made once.
class HrtfConvolver {
public:
    HrtfConvolver();
    ~HrtfConvolver();
    HrtfConvolver(const HrtfConvolver&) = delete;
    HrtfConvolver& operator=(const HrtfConvolver&) = delete;

    /// Adds `BlockFrames` frames of `mono`, heard from measurement `direction`, into interleaved stereo `out`.
    void Render(const HrtfSet& set, HrtfState& state, int direction, const float* mono, float* out);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace engine::audio
