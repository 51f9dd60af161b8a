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
    std::unique_ptr<kiss_fftr_state, FftFree> Forward{kiss_fftr_alloc(HrtfSet::FftSize, 0, nullptr, nullptr)};
    std::unique_ptr<kiss_fftr_state, FftFree> Inverse{kiss_fftr_alloc(HrtfSet::FftSize, 1, nullptr, nullptr)};
    std::array<float, HrtfSet::FftSize> Time{};
    std::array<kiss_fft_cpx, HrtfSet::Bins> Spectrum{};
    std::array<kiss_fft_cpx, HrtfSet::Bins> Product{};
    std::array<float, HrtfSet::FftSize> Ear{};
    std::array<float, HrtfSet::FftSize> OldEar{};

    // The block's convolution with one response, whole (block and tail), into `out`.
    void Convolve(const float* response, std::array<float, HrtfSet::FftSize>& out)
    {
        const auto* h = reinterpret_cast<const kiss_fft_cpx*>(response);
        for (int k = 0; k < HrtfSet::Bins; ++k) {
            const kiss_fft_cpx x = Spectrum[k];
            Product[k].r = x.r * h[k].r - x.i * h[k].i;
            Product[k].i = x.r * h[k].i + x.i * h[k].r;
        }
        kiss_fftri(Inverse.get(), Product.data(), out.data());
    }

    void RenderEar(const float* response, const float* oldResponse, std::array<float, TailFrames>& tail, float* out)
    {
        Convolve(response, Ear);
        if (oldResponse) {
            Convolve(oldResponse, OldEar);
            for (int i = 0; i < BlockFrames; ++i) {
                const float toNew = static_cast<float>(i + 1) / BlockFrames;
                Ear[i] = OldEar[i] + (Ear[i] - OldEar[i]) * toNew;
            }
        }
        for (int i = 0; i < BlockFrames; ++i)
            out[i * OutputChannels] += Ear[i] + (i < TailFrames ? tail[i] : 0.0F);
        std::copy_n(Ear.begin() + BlockFrames, TailFrames, tail.begin());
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
    std::fill(impl.Time.begin() + BlockFrames, impl.Time.end(), 0.0F);
    kiss_fftr(impl.Forward.get(), impl.Time.data(), impl.Spectrum.data());

    const bool turned = state.Direction >= 0 && state.Direction != direction;
    impl.RenderEar(set.LeftSpectrum(direction), turned ? set.LeftSpectrum(state.Direction) : nullptr, state.TailLeft,
                   out);
    impl.RenderEar(set.RightSpectrum(direction), turned ? set.RightSpectrum(state.Direction) : nullptr, state.TailRight,
                   out + 1);
    state.Direction = direction;
}

} // namespace engine::audio
