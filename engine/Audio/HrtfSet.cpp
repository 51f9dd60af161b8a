/*
 * Reads measured ear responses from a SOFA file and turns them into spectra that can be multiplied
 * with a block's spectrum directly. Load checks the file's shape, converts directions to the
 * engine's axes, and for each direction and ear delays, trims, scales and transforms the response.
 * Nearest then maps a direction to the index under which its pair of spectra is stored.
 */
#include "Audio/HrtfSet.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <stdexcept>

#include <kiss_fftr.h>
#include <mysofa.h>

namespace engine::audio {

namespace {

constexpr int Ears = 2;
constexpr int CutFadeTaps = 32;

struct SofaCloser {
    void operator()(MYSOFA_EASY* easy) const { mysofa_close(easy); }
};
struct FftFree {
    void operator()(kiss_fftr_state* state) const { kiss_fftr_free(state); }
};

// SOFA's listener frame is right-handed: +x ahead, +y to the left, +z up.
glm::vec3 FromSofa(const float* xyz)
{
    // Sound from the left, (0, 1, 0) in the file, becomes (-1, 0, 0); sound from ahead, (1, 0, 0),
    // becomes (0, 0, 1).
    return {-xyz[1], xyz[2], xyz[0]};
}

// Data.Delay holds one delay per receiver for the whole set, or one per measurement and receiver, in samples.
int DelayOf(const MYSOFA_HRTF& hrtf, unsigned measurement, int ear)
{
    // The element count tells the two layouts apart. In the longer one, measurement 3 and receiver
    // 1 of two are at index 7. A count that fits neither means no delay.
    const unsigned count = hrtf.DataDelay.elements;
    if (count == hrtf.M * hrtf.R)
        return static_cast<int>(std::lround(hrtf.DataDelay.values[measurement * hrtf.R + ear]));
    if (count == hrtf.R)
        return static_cast<int>(std::lround(hrtf.DataDelay.values[ear]));
    return 0;
}

} // namespace

std::shared_ptr<const HrtfSet> HrtfSet::Load(const std::filesystem::path& path, int sampleRate)
{
    int taps = 0;
    int error = 0;
    std::unique_ptr<MYSOFA_EASY, SofaCloser> easy(
        mysofa_open(path.c_str(), static_cast<float>(sampleRate), &taps, &error));
    if (!easy || error != MYSOFA_OK)
        throw std::runtime_error(fmt::format("cannot read {} (libmysofa error {})", path.string(), error));
    const MYSOFA_HRTF& hrtf = *easy->hrtf;
    // Checked before anything is indexed, as the loop below reads three coordinates per
    // measurement and `taps` samples per measurement and receiver.
    if (hrtf.R != Ears || hrtf.M == 0 || taps <= 0 || hrtf.SourcePosition.elements < hrtf.M * 3
        || hrtf.DataIR.elements < static_cast<std::size_t>(hrtf.M) * hrtf.R * static_cast<std::size_t>(taps))
        throw std::runtime_error(fmt::format("{} is not a two-ear set of impulse responses", path.string()));

    // The receiver on +y (SOFA's left) is the left ear, whichever order the file lists them in.
    const bool swapped = hrtf.ReceiverPosition.elements >= 6 && hrtf.ReceiverPosition.values[1] < 0;

    std::unique_ptr<kiss_fftr_state, FftFree> forward(kiss_fftr_alloc(FftSize, 0, nullptr, nullptr));
    auto set = std::make_shared<HrtfSet>();
    set->_directions.resize(hrtf.M);
    set->_spectra.resize(static_cast<std::size_t>(hrtf.M) * Ears * Bins * 2);
    std::vector<float> padded(FftSize);
    // A forward and an inverse kiss_fft together multiply by FftSize; dividing here once spares
    // the mixer from doing it for each block.
    const float inverseScale = 1.0F / FftSize;

    for (unsigned m = 0; m < hrtf.M; ++m) {
        const glm::vec3 direction = FromSofa(&hrtf.SourcePosition.values[static_cast<std::size_t>(m) * 3]);
        // Unit length lets Nearest compare plain dot products. A zero vector cannot be normalised
        // and is taken as straight ahead.
        set->_directions[m] = glm::length(direction) > 0 ? glm::normalize(direction) : glm::vec3(0, 0, 1);
        for (int ear = 0; ear < Ears; ++ear) {
            // Reading goes by the file's receiver order, storing by `ear`, so ear 0 is the left
            // one in `_spectra` either way.
            const int receiver = swapped ? 1 - ear : ear;
            const float* ir = &hrtf.DataIR.values[(static_cast<std::size_t>(m) * hrtf.R + receiver) * taps];
            // Capped so that at least one tap still fits behind the delay. Delay and kept taps
            // together never exceed MaxTaps: were that 257, a delay of 20 would leave room for
            // 237.
            const int delay = std::clamp(DelayOf(hrtf, m, receiver), 0, MaxTaps - 1);
            const int kept = std::min(taps, MaxTaps - delay);
            std::fill(padded.begin(), padded.end(), 0.0F);
            for (int i = 0; i < kept; ++i) {
                const int fromEnd = kept - 1 - i;
                // Only a response that is cut gets the fade: its last kept tap is scaled by 0, the
                // one before by 1/32, and those 32 or more from the end stay whole.
                const float fade =
                    taps > kept && fromEnd < CutFadeTaps ? static_cast<float>(fromEnd) / CutFadeTaps : 1.0F;
                padded[delay + i] = ir[i] * fade * inverseScale;
            }
            auto* spectrum = reinterpret_cast<kiss_fft_cpx*>(&set->_spectra[Offset(static_cast<int>(m), ear)]);
            kiss_fftr(forward.get(), padded.data(), spectrum);
        }
    }
    return set;
}

// Scans all directions for the largest dot product, which for unit vectors means the smallest
// angle. The start value of -2 lies below any such product, so the first entry is taken, and on a
// tie the earlier index stays.
int HrtfSet::Nearest(glm::vec3 direction) const
{
    int best = 0;
    float bestDot = -2;
    for (int i = 0; i < Count(); ++i) {
        const float dot = glm::dot(_directions[i], direction);
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
    }
    return best;
}

} // namespace engine::audio
