#include "Audio/VowelClassifier.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <stdexcept>

namespace engine::audio {

namespace {

// Tilts the spectrum up by about 6 dB an octave from here on, so that the second formant stands out as much as the
// first one does, which the glottis's falling spectrum would otherwise bury, and the voice's strong lowest harmonics
// no longer pull the first formant down to them (the usual choice of formant trackers).
constexpr double PreEmphasisFrom = 50;
// Lowest formant taken for a first formant: below it lies the voice's own pitch.
constexpr float LowestFormant = 150;
// Resonances broader than this (in hertz) shape the spectrum's slope rather than make a formant.
constexpr double WidestFormant = 600;
constexpr int RootIterations = 200;
// A block that fits no vowel better than two spreads away (the square of the distance), in both formants together, is
// no vowel.
constexpr float FarthestFit = 4;
// Between a man's voice and a woman's; below it the band holds four formants.
constexpr float HighVoicePitch = 170;
constexpr float LowestPitch = 60;
constexpr float HighestPitch = 400;
constexpr float PitchClarity = 0.3F;
constexpr float OctaveMargin = 0.85F;

struct FftFree {
    void operator()(kiss_fftr_state* state) const { kiss_fftr_free(state); }
};

} // namespace

struct VowelClassifier::Fft {
    std::unique_ptr<kiss_fftr_state, FftFree> Forward{kiss_fftr_alloc(BlockFrames, 0, nullptr, nullptr)};
    std::unique_ptr<kiss_fftr_state, FftFree> Inverse{kiss_fftr_alloc(BlockFrames, 1, nullptr, nullptr)};
    std::array<kiss_fft_cpx, BlockFrames / 2 + 1> Bins{};
    std::array<kiss_fft_cpx, BlockFrames / 2 + 1> Power{};
};

VowelClassifier::VowelClassifier(int sampleRate)
    : _sampleRate(sampleRate)
    , _fft(std::make_unique<Fft>())
{
    if (sampleRate < 2 * static_cast<int>(BandTop))
        throw std::invalid_argument("the lip-sync analyser needs at least 8000 samples a second");
    _bandBins = static_cast<int>(BandTop * BlockFrames / static_cast<float>(sampleRate));
    _preEmphasis = static_cast<float>(std::exp(-2 * std::numbers::pi * PreEmphasisFrom / sampleRate));
    for (int i = 0; i < BlockFrames; ++i)
        _window[i] = 0.5F - 0.5F * std::cos(2 * std::numbers::pi_v<float> * i / (BlockFrames - 1));
    for (int lag = 0; lag <= BlockFrames / 2; ++lag) {
        double sum = 0;
        for (int i = 0; i + lag < BlockFrames; ++i)
            sum += static_cast<double>(_window[i]) * _window[i + lag];
        _windowCorrelation[lag] = static_cast<float>(sum);
    }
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
    const float pitch = Pitch();
    const int order = pitch > 0 && pitch < HighVoicePitch ? LowVoiceOrder : HighVoiceOrder;
    Polynomial a{};
    if (!Predict(order, a))
        return result;
    Formants(order, a, result);
    if (result.F1 > 0 && result.F2 > 0)
        Score(profile, result);
    return result;
}

void VowelClassifier::Spectrum(std::span<const float> mono)
{
    float previous = mono[0];
    for (int i = 0; i < BlockFrames; ++i) {
        _input[i] = (mono[i] - _preEmphasis * previous) * _window[i];
        previous = mono[i];
    }
    kiss_fftr(_fft->Forward.get(), _input.data(), _fft->Bins.data());
    for (int b = 0; b <= _bandBins; ++b)
        _power[b] = _fft->Bins[b].r * _fft->Bins[b].r + _fft->Bins[b].i * _fft->Bins[b].i;
}

// The autocorrelation of the band alone (its power spectrum taken as if it spanned the whole range), then the
// all-pole model that fits it best (Levinson and Durbin). False when the band holds no energy.
float VowelClassifier::Pitch()
{
    for (std::size_t b = 0; b < _fft->Bins.size(); ++b)
        _fft->Power[b] = {_fft->Bins[b].r * _fft->Bins[b].r + _fft->Bins[b].i * _fft->Bins[b].i, 0};
    kiss_fftri(_fft->Inverse.get(), _fft->Power.data(), _correlation.data());
    // The window's own fall with the lag is taken out, so that a long period counts as much as a short one.
    for (int lag = 0; lag <= BlockFrames / 2; ++lag)
        _correlation[lag] /= _windowCorrelation[lag] / _windowCorrelation[0];
    const int shortest = static_cast<int>(static_cast<float>(_sampleRate) / HighestPitch);
    const int longest = std::min(static_cast<int>(static_cast<float>(_sampleRate) / LowestPitch), BlockFrames / 2 - 1);
    auto isPeak = [this](int lag) {
        return _correlation[lag] > _correlation[lag - 1] && _correlation[lag] >= _correlation[lag + 1];
    };
    float highest = 0;
    for (int lag = shortest; lag <= longest; ++lag)
        if (isPeak(lag))
            highest = std::max(highest, _correlation[lag]);
    // Twice the period repeats as well as the period itself; the shortest that repeats about as well is the one.
    int best = 0;
    for (int lag = shortest; lag <= longest && best == 0; ++lag)
        if (isPeak(lag) && _correlation[lag] >= OctaveMargin * highest)
            best = lag;
    // A period that barely repeats is no pitch: noise, or a hiss.
    if (best == 0 || !(_correlation[best] > PitchClarity * _correlation[0]))
        return 0;
    return static_cast<float>(_sampleRate) / static_cast<float>(best);
}

bool VowelClassifier::Predict(int order, Polynomial& a)
{
    Polynomial r{};
    for (int k = 0; k <= order; ++k) {
        double acc = 0;
        for (int b = 0; b <= _bandBins; ++b) {
            const double weight = (b == 0 || b == _bandBins) ? 1.0 : 2.0;
            acc += weight * _power[b] * std::cos(std::numbers::pi * k * b / _bandBins);
        }
        r[k] = acc;
    }
    if (!(r[0] > 0))
        return false;
    // No lag window smooths the spectrum further: the block's own window already blurs the harmonics into an
    // envelope, and more blur broadens each resonance until a low first formant's root sits far above its peak (an
    // [i] at 240 Hz read as 340), and lets the voice's own tilt move it.
    r[0] *= 1.0001; // a hair of white noise keeps the model stable on pure tones

    a.fill(0);
    a[0] = 1;
    double error = r[0];
    Polynomial previous{};
    for (int i = 1; i <= order; ++i) {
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
void VowelClassifier::Formants(int order, const Polynomial& a, VowelAnalysis& result)
{
    using Complex = std::complex<double>;
    std::array<Complex, MaxOrder> roots{};
    const Complex seed(0.4, 0.9);
    roots[0] = seed;
    for (int k = 1; k < order; ++k)
        roots[k] = roots[k - 1] * seed;
    for (int iteration = 0; iteration < RootIterations; ++iteration) {
        double largestStep = 0;
        for (int k = 0; k < order; ++k) {
            Complex value = 1;
            for (int j = 1; j <= order; ++j)
                value = value * roots[k] + a[j];
            Complex divisor = 1;
            for (int j = 0; j < order; ++j)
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

    std::array<float, MaxOrder> found{};
    int count = 0;
    for (const Complex& root : std::span(roots).first(order)) {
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
        result.F3 = count >= 3 ? found[2] : 0;
    }
}

// In spreads, squared. Where both third formants are known, the part of the mismatch that moves all three formants
// by one factor is taken for the voice's size rather than its vowel, and costs only as much as the same mismatch of
// a single formant would: the best such factor is the one that weighs the rest against itself.
float VowelClassifier::Distance(const VowelAnalysis& heard, const LipSyncProfile::Target& target, float spread)
{
    const float d1 = std::log(heard.F1 / target.F1) / spread;
    const float d2 = std::log(heard.F2 / target.F2) / spread;
    if (!(heard.F3 > 0 && target.F3 > 0))
        return d1 * d1 + d2 * d2;
    const float d3 = std::log(heard.F3 / target.F3) / spread;
    const float size = (d1 + d2 + d3) / 4;
    return (d1 - size) * (d1 - size) + (d2 - size) * (d2 - size) + (d3 - size) * (d3 - size) + size * size;
}

void VowelClassifier::Score(const LipSyncProfile& profile, VowelAnalysis& result)
{
    const float spread = std::log(std::max(profile.Spread, 1.01F));
    std::array<float, 5> distance{};
    float nearest = 1e30F;
    for (std::size_t v = 0; v < profile.Vowels.size(); ++v) {
        distance[v] = 1e30F;
        for (const LipSyncProfile::Target& target : profile.Vowels[v].Targets)
            distance[v] = std::min(distance[v], Distance(result, target, spread));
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
