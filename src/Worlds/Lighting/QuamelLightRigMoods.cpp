/*
 * Works out and writes the light for both kinds of mood. For a named one the time of day becomes a
 * sun position, and its height and the sine of its elevation drive sun colour, brightness, sky and
 * ambient, with warmth as a tint on top. The custom pass copies the host's values to the same sun,
 * sky and render settings. Neither creates anything: `ApplyMood` ensures sun and sky beforehand,
 * and where one is null its writes are skipped while the render settings are still set.
 */
#include "Worlds/Lighting/QuamelLightRig.h"

#include "Core/Time.h"
#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/RenderSettings.h"
#include "Scene/Transform.h"
#include "Worlds/Lighting/QuamelLightRigState.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace quamel {

namespace {

constexpr float MaxElevationDeg = 75;
constexpr float SunriseAzimuthDeg = 60;
constexpr float AzimuthSweepDeg = 230;
constexpr float CoolestKelvin = 2700;
constexpr float KelvinSpan = 3300;
constexpr float WarmthKelvin = 1500;
constexpr float DiagnosticIntervalSeconds = 3;

const glm::vec3 NightTop{0.04F, 0.06F, 0.12F};
const glm::vec3 NightHorizon{0.10F, 0.12F, 0.22F};
const glm::vec3 NightBottom{0.06F, 0.06F, 0.08F};
const glm::vec3 DayBottom{0.32F, 0.30F, 0.27F};
const glm::vec3 CoveredGrey{0.08F, 0.08F, 0.10F};
const glm::vec3 DayAmbient{0.85F, 0.87F, 0.92F};
const glm::vec3 NightAmbient{0.22F, 0.26F, 0.38F};

float Clamp01(float value)
{
    return std::clamp(value, 0.0F, 1.0F);
}

/// Towards its own product with `tint`, by `amount`.
glm::vec3 Tint(glm::vec3 colour, glm::vec3 tint, float amount)
{
    return glm::mix(colour, colour * tint, amount);
}

glm::vec4 Opaque(glm::vec3 colour)
{
    return {colour, 1};
}

/// A black body's colour, by the usual fit of its temperature in kelvin to sRGB.
glm::vec4 KelvinToRGB(float kelvin)
{
    // In hundreds of kelvin. 6000 K gives t = 60 and about (1, 0.965, 0.929).
    const float t = std::clamp(kelvin, 1000.0F, 12000.0F) / 100;
    if (t <= 66) {
        const float green = Clamp01((99.4708F * std::log(t) - 161.11957F) / 255);
        // The cut at 19 also keeps the logarithm away from t = 10, the lower clamp, where its
        // argument would be 0.
        const float blue = t <= 19 ? 0.0F : Clamp01((138.51773F * std::log(t - 10) - 305.0448F) / 255);
        return {1, green, blue, 1};
    }
    const float red = Clamp01(329.69873F * std::pow(t - 60, -0.13320476F) / 255);
    const float green = Clamp01(288.12216F * std::pow(t - 60, -0.075514846F) / 255);
    return {red, green, 1, 1};
}

/// Where the sun stands at a time of day: risen at 0.25, highest at 0.5, set at 0.75, sweeping from the east-north-
/// east round to the west.
struct SunPath {
    float Height = 0; ///< -1 at midnight, 1 at noon
    glm::vec3 TowardsSun{0, 1, 0};
    float SinElevation = 0;

    explicit SunPath(float t)
    {
        // At t = 0.5 the sine is 1, so the elevation is 75 degrees and the azimuth 60 + 115 = 175;
        // at t = 0 the sun is 75 degrees below the horizon.
        Height = std::sin(glm::two_pi<float>() * t - glm::half_pi<float>());
        const float elevation = glm::radians(MaxElevationDeg * Height);
        const float azimuth =
            glm::radians(t < 0 ? SunriseAzimuthDeg : SunriseAzimuthDeg + AzimuthSweepDeg * std::min(t, 1.0F));
        TowardsSun = {std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                      std::cos(elevation) * std::cos(azimuth)};
        SinElevation = std::sin(elevation);
    }
    // A sun exactly on the horizon counts as down.
    bool Up() const { return SinElevation > 0; }
};

struct SkyColours {
    glm::vec3 Top;
    glm::vec3 Horizon;
    glm::vec3 Bottom;
};

SkyColours SkyFor(const SunPath& sun, float warm, float cool, bool visibleSky)
{
    // About 2.9 degrees of elevation. Up to there the night colours hold, and the change to the
    // day formula is a step, not a blend.
    constexpr float DaySkyAbove = 0.05F;
    SkyColours sky{NightTop, NightHorizon, NightBottom};
    if (sun.SinElevation > DaySkyAbove) {
        // `c` fades the low-sun colour from the top of the sky over the whole climb, `u` from the
        // horizon by a sine of 0.5. At 0.5, c is 0.5 and u is 0: the top is (0.435, 0.43, 0.5) and
        // the horizon its plain day colour.
        const float c = 1 - std::min(sun.SinElevation, 1.0F);
        const float u = std::max(0.0F, 1 - 2 * sun.SinElevation);
        sky.Top = {0.32F + 0.23F * c, 0.46F - 0.06F * c, 0.70F - 0.40F * c};
        sky.Horizon = {0.78F + 0.18F * u, 0.82F - 0.20F * u, 0.88F - 0.53F * u};
        sky.Bottom = DayBottom;
    }
    sky.Horizon = Tint(Tint(sky.Horizon, {1.15F, 0.95F, 0.80F}, warm), {0.85F, 0.95F, 1.15F}, cool);
    // Greyed after tinting, so a covered sky also mutes the warmth.
    if (!visibleSky) {
        sky.Top = glm::mix(sky.Top, CoveredGrey, 0.7F);
        sky.Horizon = glm::mix(sky.Horizon, CoveredGrey, 0.5F);
        sky.Bottom = glm::mix(sky.Bottom, CoveredGrey, 0.6F);
    }
    return sky;
}

/// Whether a throttled diagnostic may be written now, and if so marks it written.
bool DiagnosticDue(double& lastAt)
{
    const double now = engine::Time::Unscaled();
    // A refused call leaves `lastAt` untouched, so the interval runs from the last line written,
    // not from the last attempt.
    if (now - lastAt < DiagnosticIntervalSeconds)
        return false;
    lastAt = now;
    return true;
}

} // namespace

void QuamelLightRig::ApplyMoodMode(const MoodPresets::Preset& preset, float t, float w, bool shadows)
{
    const SunPath path(t);
    // Splits the signed warmth so that at most one part is above 0: 0.6 gives warm 0.6 and cool 0.
    const float warm = w >= 0 ? Clamp01(w) : 0.0F;
    const float cool = w <= 0 ? Clamp01(-w) : 0.0F;
    const float kelvin =
        CoolestKelvin + KelvinSpan * Clamp01(0.5F + 0.5F * path.Height) - WarmthKelvin * cool + WarmthKelvin * warm;
    const glm::vec4 sunColour = KelvinToRGB(kelvin);

    if (engine::Light* sun = _sun.Get()) {
        // Negated because a directional light shines along its forward axis, away from where the
        // sun stands.
        sun->Transform().SetRotation(engine::Rotation::LookRotation(-path.TowardsSun, {0, 1, 0}));
        sun->Shadows = shadows ? engine::LightShadows::Soft : engine::LightShadows::None;
        sun->Color = sunColour;
        // Starts at 0.4 as the sun clears the horizon and reaches about 2.91 at noon, where the
        // sine is 0.966. At night the light is dimmed to 0 but stays enabled.
        sun->Intensity = path.Up() ? 0.4F + 2.6F * std::min(path.SinElevation, 1.0F) : 0.0F;
    }

    if (engine::Material* sky = _skyMat.get()) {
        const SkyColours colours = SkyFor(path, warm, cool, preset.VisibleSky);
        sky->SetColor("_TopColor", Opaque(colours.Top));
        sky->SetColor("_HorizonColor", Opaque(colours.Horizon));
        sky->SetColor("_BottomColor", Opaque(colours.Bottom));
        sky->SetColor("_SunColor", sunColour);
        sky->SetVector("_SunDirection", glm::vec4(path.TowardsSun, 0));
        sky->SetFloat("_Exposure", path.Up() ? 1.0F : 0.5F);
    }

    engine::RenderSettings::SetReflectionIntensity(preset.ReflectionIntensity);

    const glm::vec3 base =
        Tint(Tint(path.Up() ? DayAmbient : NightAmbient, {1.10F, 0.95F, 0.85F}, warm), {0.85F, 0.95F, 1.10F}, cool);
    // Night counts as 0.4, not 0, to keep dark scenes readable: under an open sky it gives 0.82 *
    // 0.7 = 0.574, noon about 0.693, and a covered night 0.41.
    const float daylight = path.Up() ? std::min(path.SinElevation, 1.0F) : 0.4F;
    const float computed = (0.7F + 0.3F * daylight) * (preset.VisibleSky ? 0.7F : 0.5F);
    const float multiplier = DebugAmbientMult() >= 0 ? DebugAmbientMult() : computed;
    // Records the multiplier really used, a debug override included.
    LightRigState::Get().LastAppliedAmbientBoost = multiplier;
    engine::RenderSettings::SetAmbientMode(engine::AmbientMode::Flat);
    // The multiplier is folded into the colour, hence the plain intensity of 1 below.
    engine::RenderSettings::SetAmbientLight(Opaque(base * multiplier));
    engine::RenderSettings::SetAmbientIntensity(1);
    engine::RenderSettings::RefreshEnvironment();

    // Logged last, so that both lines show the values just written.
    auto& state = LightRigState::Get();
    if (DiagnosticDue(state.LastStateLogAt))
        LogStateLine();
    if (DiagnosticDue(state.LastHitLogAt))
        LogForwardHitMaterial();
}

// Leaves the sun's rotation and the sky's sun direction and exposure untouched, so they keep their
// earlier values.
void QuamelLightRig::ApplyCustomMode(const LightingSettings& cfg)
{
    constexpr float MinAmbientIntensity = 0.1F;
    if (engine::Light* sun = _sun.Get()) {
        sun->Intensity = std::max(0.0F, cfg.directional_intensity);
        // A list with fewer than three components leaves the sun's colour as it was; the sky below
        // follows the same rule.
        if (cfg.directional_color.size() >= 3)
            sun->Color = {cfg.directional_color[0], cfg.directional_color[1], cfg.directional_color[2], 1};
        sun->Shadows = cfg.shadows ? engine::LightShadows::Soft : engine::LightShadows::None;
    }
    if (engine::Material* sky = _skyMat.get(); sky && cfg.ambient_color.size() >= 3) {
        const glm::vec3 colour{cfg.ambient_color[0], cfg.ambient_color[1], cfg.ambient_color[2]};
        sky->SetColor("_TopColor", Opaque(colour));
        sky->SetColor("_HorizonColor", Opaque(colour));
        sky->SetColor("_BottomColor", glm::vec4(colour * 0.5F, 0.5F));
    }
    engine::RenderSettings::SetAmbientMode(engine::AmbientMode::Skybox);
    // A host value of 0 still leaves an ambient intensity of 0.1.
    engine::RenderSettings::SetAmbientIntensity(std::max(MinAmbientIntensity, cfg.ambient_intensity));
    engine::RenderSettings::SetReflectionIntensity(1);
    engine::RenderSettings::RefreshEnvironment();
}

} // namespace quamel
