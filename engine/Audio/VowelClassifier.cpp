#include "Audio/VowelClassifier.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace engine::audio {

namespace {

// Tilts the spectrum up by about 6 dB an octave, so that the second formant stands out as much as the first one
// does, which the glottis's falling spectrum would otherwise bury.
constexpr float PreEmphasis = 0.95F;
// Lowest formant taken for a first formant: below it lies the voice's own pitch.
constexpr float LowestFormant = 150;
// Resonances broader than this (in hertz) shape the spectrum's slope rather than make a formant.
constexpr double WidestFormant = 600;
constexpr int RootIterations = 200;
// About a low voice's pitch.
constexpr double LagWindowHz = 120;
// A block that fits no vowel better than two spreads away (the square of the distance), in both formants together, is
// no vowel.
constexpr float FarthestFit = 4;

struct FftFree {
    void operator()(kiss_fftr_state* state) const { kiss_fftr_free(state); }
};

} // namespace

struct VowelClassifier::Fft {
    std::unique_ptr<kiss_fftr_state, FftFree> Forward{kiss_fftr_alloc(BlockFrames, 0, nullptr, nullptr)};
    std::array<kiss_fft_cpx, BlockFrames / 2 + 1> Bins{};
};

VowelClassifier::VowelClassifier(int sampleRate)
    : _sampleRate(sampleRate)
    , _fft(std::make_unique<Fft>())
{
    if (sampleRate < 2 * static_cast<int>(BandTop))
        throw std::invalid_argument("the lip-sync analyser needs at least 8000 samples a second");
    _bandBins = static_cast<int>(BandTop * BlockFrames / static_cast<float>(sampleRate));
    for (int k = 0; k <= Order; ++k) {
        const double spread = 2 * std::numbers::pi * LagWindowHz * k / (2 * BandTop);
        _lagWindow[k] = std::exp(-0.5 * spread * spread);
    }
    for (int i = 0; i < BlockFrames; ++i)
        _window[i] = 0.5F - 0.5F * std::cos(2 * std::numbers::pi_v<float> * i / (BlockFrames - 1));
}

VowelClassifier::~VowelClassifier() = default;

VowelAnalysis VowelClassifier::Analyse(std::span<const float> mono, const LipSyncProfile& profile)
{
    VowelAnalysis result;
    if (mono.size() < BlockFrames)
        return result;
    double sum = 0;
    for (int i = 0; i < BlockFrames; ++i)
        sum += static_cast<double>(mono[i]) * mono[i];
    result.Volume = static_cast<float>(std::sqrt(sum / BlockFrames));
    if (!(result.Volume >= profile.MinVolume))
        return result;

    Spectrum(mono);
    std::array<double, Order + 1> a{};
    if (!Predict(a))
        return result;
    Formants(a, result);
    if (result.F1 > 0 && result.F2 > 0)
        Score(profile, result);
    return result;
}

void VowelClassifier::Spectrum(std::span<const float> mono)
{
    float previous = mono[0];
    for (int i = 0; i < BlockFrames; ++i) {
        _input[i] = (mono[i] - PreEmphasis * previous) * _window[i];
        previous = mono[i];
    }
    kiss_fftr(_fft->Forward.get(), _input.data(), _fft->Bins.data());
    for (int b = 0; b <= _bandBins; ++b)
        _power[b] = _fft->Bins[b].r * _fft->Bins[b].r + _fft->Bins[b].i * _fft->Bins[b].i;
}

// The autocorrelation of the band alone (its power spectrum taken as if it spanned the whole range), then the
// all-pole model that fits it best (Levinson and Durbin). False when the band holds no energy.
bool VowelClassifier::Predict(std::array<double, Order + 1>& a)
{
    std::array<double, Order + 1> r{};
    for (int k = 0; k <= Order; ++k) {
        double acc = 0;
        for (int b = 0; b <= _bandBins; ++b) {
            const double weight = (b == 0 || b == _bandBins) ? 1.0 : 2.0;
            acc += weight * _power[b] * std::cos(std::numbers::pi * k * b / _bandBins);
        }
        r[k] = acc;
    }
    if (!(r[0] > 0))
        return false;
    // The lag window smooths the spectrum over about `LagWindowHz`, so that the model follows the envelope of the
    // voice's harmonics rather than the strongest harmonic itself.
    for (int k = 1; k <= Order; ++k)
        r[k] *= _lagWindow[k];
    r[0] *= 1.0001; // a hair of white noise keeps the model stable on pure tones

    a.fill(0);
    a[0] = 1;
    double error = r[0];
    std::array<double, Order + 1> previous{};
    for (int i = 1; i <= Order; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * r[i - j];
        const double reflection = -acc / error;
        previous = a;
        for (int j = 1; j < i; ++j)
            a[j] = previous[j] + reflection * previous[i - j];
        a[i] = reflection;
        error *= 1 - reflection * reflection;
        if (!(error > 0))
            return false;
    }
    return true;
}

// The model's resonances are the roots of its polynomial (found all at once, after Durand and Kerner); the two
// lowest sharp ones above the pitch are the formants. Roots separate two formants that lie too close to show as
// two peaks of the envelope, as those of O and U do.
void VowelClassifier::Formants(const std::array<double, Order + 1>& a, VowelAnalysis& result)
{
    using Complex = std::complex<double>;
    std::array<Complex, Order> roots{};
    const Complex seed(0.4, 0.9);
    roots[0] = seed;
    for (int k = 1; k < Order; ++k)
        roots[k] = roots[k - 1] * seed;
    for (int iteration = 0; iteration < RootIterations; ++iteration) {
        double largestStep = 0;
        for (int k = 0; k < Order; ++k) {
            Complex value = 1;
            for (int j = 1; j <= Order; ++j)
                value = value * roots[k] + a[j];
            Complex divisor = 1;
            for (int j = 0; j < Order; ++j)
                if (j != k)
                    divisor *= roots[k] - roots[j];
            if (std::abs(divisor) < 1e-300)
                divisor = 1e-300;
            const Complex step = value / divisor;
            roots[k] -= step;
            largestStep = std::max(largestStep, std::abs(step));
        }
        if (largestStep < 1e-12)
            break;
    }

    std::array<float, Order> found{};
    int count = 0;
    for (const Complex& root : roots) {
        if (root.imag() <= 0)
            continue;
        const double hz = std::arg(root) * BandTop / std::numbers::pi;
        const double bandwidth = -std::log(std::max(std::abs(root), 1e-9)) * BandTop / std::numbers::pi;
        if (hz >= LowestFormant && bandwidth <= WidestFormant)
            found[count++] = static_cast<float>(hz);
    }
    std::sort(found.begin(), found.begin() + count);
    if (count >= 2) {
        result.F1 = found[0];
        result.F2 = found[1];
    }
}

void VowelClassifier::Score(const LipSyncProfile& profile, VowelAnalysis& result)
{
    const float spread = std::log(std::max(profile.Spread, 1.01F));
    std::array<float, 5> distance{};
    float nearest = 1e30F;
    for (std::size_t v = 0; v < profile.Vowels.size(); ++v) {
        distance[v] = 1e30F;
        for (const LipSyncProfile::Target& target : profile.Vowels[v].Targets) {
            const float d1 = std::log(result.F1 / target.F1) / spread;
            const float d2 = std::log(result.F2 / target.F2) / spread;
            distance[v] = std::min(distance[v], d1 * d1 + d2 * d2);
        }
        nearest = std::min(nearest, distance[v]);
    }
    if (nearest > FarthestFit)
        return;
    float total = 0;
    for (std::size_t v = 0; v < distance.size(); ++v) {
        result.Weights[v] = std::exp(-0.5F * (distance[v] - nearest));
        total += result.Weights[v];
    }
    for (float& weight : result.Weights)
        weight /= total;
}

} // namespace engine::audio
