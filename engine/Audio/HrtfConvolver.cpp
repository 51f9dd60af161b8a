/*
 * Filters a mono block through a left and a right impulse response by multiplying spectra, and
 * adds the result to a stereo mix. Render transforms the input once, then RenderEar runs for each
 * ear with that shared spectrum. What rings on past the block is kept in the caller's HrtfState
 * and added to the next one, so each source needs its own state and its blocks must come in order.
 * The scratch arrays are shared by all calls on one convolver, so calls must not overlap.
 */
#include "Audio/HrtfConvolver.h"

#include <algorithm>

#include <kiss_fftr.h>

namespace engine::audio {

namespace {

constexpr int TailFrames = HrtfSet::FftSize - BlockFrames;
static_assert(TailFrames <= BlockFrames, "a tail must end within the next block");

struct FftFree {
    void operator()(kiss_fftr_state* state) const { kiss_fftr_free(state); }
};

} // namespace

struct HrtfConvolver::Impl {
    // kiss_fft scales neither direction; the factor of 1 / FftSize is already in the responses
    // that HrtfSet::Load prepares.
    std::unique_ptr<kiss_fftr_state, FftFree> Forward{kiss_fftr_alloc(HrtfSet::FftSize, 0, nullptr, nullptr)};
    std::unique_ptr<kiss_fftr_state, FftFree> Inverse{kiss_fftr_alloc(HrtfSet::FftSize, 1, nullptr, nullptr)};
    std::array<float, HrtfSet::FftSize> Time{};
    std::array<kiss_fft_cpx, HrtfSet::Bins> Spectrum{};
    std::array<kiss_fft_cpx, HrtfSet::Bins> Product{};

    std::array<float, HrtfSet::FftSize> NewEar{};
    std::array<float, HrtfSet::FftSize> OldEar{};
    std::array<float, HrtfSet::FftSize> NewOnPrevious{};

    // A block's convolution with one response, whole (block and tail), into `out`.
    void Convolve(const kiss_fft_cpx* input, const float* response, std::array<float, HrtfSet::FftSize>& out)
    {
        const auto* h = reinterpret_cast<const kiss_fft_cpx*>(response);
        // Both signals are real, so the bins up to half the transform size describe them fully.
        // Each step is one complex product: (1 + 2i)(3 + 4i) gives -5 + 10i.
        for (int k = 0; k < HrtfSet::Bins; ++k) {
            const kiss_fft_cpx x = input[k];
            Product[k].r = x.r * h[k].r - x.i * h[k].i;
            Product[k].i = x.r * h[k].i + x.i * h[k].r;
        }
        kiss_fftri(Inverse.get(), Product.data(), out.data());
    }

    // `oldResponse` is null when the direction has not changed. `out` is stepped by whole output
    // frames, so the caller picks the ear by where it points.
    void RenderEar(const float* response, const float* oldResponse, const kiss_fft_cpx* previous,
                   std::array<float, TailFrames>& tail, float* out)
    {
        Convolve(Spectrum.data(), response, NewEar);
        if (!oldResponse) {
            for (int i = 0; i < BlockFrames; ++i)
                out[i * OutputChannels] += NewEar[i] + (i < TailFrames ? tail[i] : 0.0F);
        } else {
            // Two whole streams: the old responses with the tail they left, the new ones with the tail they would
            // have left had they been heard a block earlier.
            Convolve(Spectrum.data(), oldResponse, OldEar);
            // Only the second half of this result is used: the part of the previous block's sound
            // that reaches into this one.
            Convolve(previous, response, NewOnPrevious);
            for (int i = 0; i < BlockFrames; ++i) {
                const bool inTail = i < TailFrames;
                const float before = OldEar[i] + (inTail ? tail[i] : 0.0F);
                const float after = NewEar[i] + (inTail ? NewOnPrevious[BlockFrames + i] : 0.0F);
                // The ramp ends at exactly 1, so the next block can go on with the new response
                // alone. With a block of 4 frames it would run 0.25, 0.5, 0.75, 1.
                const float toNew = static_cast<float>(i + 1) / BlockFrames;
                out[i * OutputChannels] += before + (after - before) * toNew;
            }
        }
        // Stored last, because the old tail is read above. After a fade it still comes from the
        // new response only, as that is what the block ended on.
        std::copy_n(NewEar.begin() + BlockFrames, TailFrames, tail.begin());
    }
};

HrtfConvolver::HrtfConvolver()
    : _impl(std::make_unique<Impl>())
{
}

HrtfConvolver::~HrtfConvolver() = default;

void HrtfConvolver::Render(const HrtfSet& set, HrtfState& state, int direction, const float* mono, float* out)
{
    Impl& impl = *_impl;
    std::copy_n(mono, BlockFrames, impl.Time.begin());
    // The zeros make room for the tail. A block of BlockFrames through MaxTaps = BlockFrames + 1
    // taps gives 2 * BlockFrames samples, which just fills the transform; without them the end
    // would wrap round onto the start.
    std::fill(impl.Time.begin() + BlockFrames, impl.Time.end(), 0.0F);
    kiss_fftr(impl.Forward.get(), impl.Time.data(), impl.Spectrum.data());

    // A fresh state has direction -1 and starts without a fade, having no earlier response to fade
    // from.
    const bool turned = state.Direction >= 0 && state.Direction != direction;
    auto* previous = reinterpret_cast<kiss_fft_cpx*>(state.PreviousInput.data());
    impl.RenderEar(set.LeftSpectrum(direction), turned ? set.LeftSpectrum(state.Direction) : nullptr, previous,
                   state.TailLeft, out);
    impl.RenderEar(set.RightSpectrum(direction), turned ? set.RightSpectrum(state.Direction) : nullptr, previous,
                   state.TailRight, out + 1);
    // Overwritten only now, since both ears may have needed the previous block's spectrum.
    std::copy(impl.Spectrum.begin(), impl.Spectrum.end(), previous);
    state.Direction = direction;
}

} // namespace engine::audio
