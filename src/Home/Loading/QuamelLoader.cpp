/*
 * Builds the loader's halo and glyphs once, as children of its object, then sets their place,
 * size, facing and colour again on each update. The public calls only leave a target opacity, a
 * pulse value or a flag behind; `OnUpdate` acts on them, easing `_alpha` toward its target first
 * and then running the three animate steps, which all use that value, so the parts fade together.
 * Motion is computed from absolute unscaled time, while the fade and the letter pulses build up
 * from frame to frame.
 */
#include "Home/Loading/QuamelLoader.h"

#include "Core/Time.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/Texture.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Text/TextMesh.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quamel {

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr float HaloDepth = 0.005F;
constexpr float GlyphDepth = 0.01F;
constexpr float HaloAlpha = 0.3F;
// The halo's opacity swings between 0.22 - 0.1 = 0.12 and 0.22 + 0.1 = 0.32, before the loader's
// own fade is multiplied in.
constexpr float HaloPulseBase = 0.22F;
constexpr float HaloPulseSwing = 0.1F;
// Both queues lie above the curtain's 2900. With the depth test set to pass everywhere, the queue
// alone decides what covers what, so the glyphs must stay above the halo.
constexpr int HaloQueue = 3100;
constexpr int GlyphQueue = 3110;

constexpr float CenterFontSize = 1.6F;
constexpr float CenterOutlineWidth = 0.18F;
constexpr glm::vec4 CenterOutlineColour{1, 1, 1, 60.0F / 255.0F};
constexpr float CenterDriftRadius = 0.004F;
/// Once round the drift circle every 5 s.
constexpr double CenterDriftRate = 1.2566371;
constexpr float CenterPulseSwing = 0.05F;

constexpr float LetterFontSize = 1;
// Squashes the orbit vertically: 0.13 across, but 0.13 * 0.55 = 0.0715 up and down.
constexpr float OrbitHeightRatio = 0.55F;
constexpr float LetterBob = 0.012F;
constexpr double LetterBobRate = 2.3;
// A full pulse of 1 has died away after 1 / 1.4, about 0.71 s.
constexpr float PulseDecayPerSecond = 1.4F;
constexpr float PulseGrowth = 0.4F;
// Compared with a squared length, so it stands for a distance of 0.001.
constexpr float FacingEpsilonSquared = 1e-6F;
constexpr float FadedOut = 0.001F;

/// The halo's light falls off from its middle to nothing at its rim, so that it reads as a glow rather than a tile.
constexpr int HaloTextureSize = 64;

std::shared_ptr<engine::Texture> SoftDisc()
{
    auto texture = std::make_shared<engine::Texture>(HaloTextureSize, HaloTextureSize, true, true);
    texture->Name = "QuamelHaloGlow";
    texture->Wrap = engine::WrapMode::Clamp;
    // Every byte starts at 255, which leaves the colour white for the material to tint; the loop
    // rewrites only the fourth byte of each texel, its alpha.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(HaloTextureSize * HaloTextureSize * 4), 255);
    const float half = HaloTextureSize * 0.5F;
    for (int y = 0; y < HaloTextureSize; ++y)
        for (int x = 0; x < HaloTextureSize; ++x) {
            // Measured from the texel's centre, which keeps the disc symmetric: with 64 texels, x
            // = 0 gives -0.984 and x = 63 gives +0.984. Distance 1 is the middle of an edge; the
            // corners lie beyond it, and the clamp makes them fully clear.
            const float dx = (static_cast<float>(x) + 0.5F - half) / half;
            const float dy = (static_cast<float>(y) + 0.5F - half) / half;
            const float fall = std::clamp(1.0F - std::sqrt(dx * dx + dy * dy), 0.0F, 1.0F);
            // Smoothstep, flat at both ends, so neither the middle nor the rim shows a crease.
            // Halfway out, fall is 0.5 and the result 0.5, stored as 128; three quarters out, fall
            // is 0.25 and the result 0.156, stored as 40.
            const float smooth = fall * fall * (3 - 2 * fall);
            rgba[static_cast<std::size_t>((y * HaloTextureSize + x) * 4 + 3)] =
                static_cast<std::uint8_t>(std::lround(smooth * 255));
        }
    texture->SetPixels(HaloTextureSize, HaloTextureSize, std::move(rgba));
    return texture;
}

glm::vec4 WithAlpha(glm::vec4 colour, float alpha)
{
    return {colour.r, colour.g, colour.b, alpha};
}

/// Drawn last and over everything, whatever is nearer.
void DrawOnTop(engine::Material& material, int queue)
{
    material.SetRenderQueue(queue);
    if (material.HasProperty("_ZTest"))
        material.SetFloat("_ZTest", engine::RenderState::Always);
}

} // namespace

void QuamelLoader::Show(float alpha)
{
    _targetAlpha = std::clamp(alpha, 0.0F, 1.0F);
    // The fade advances in `OnUpdate`, which needs the object active.
    Object().SetActive(true);
}

void QuamelLoader::Hide()
{
    _targetAlpha = 0;
}

void QuamelLoader::HideAndDestroy()
{
    _targetAlpha = 0;
    _destroyWhenFaded = true;
}

void QuamelLoader::PulseLetter(int letterIndex)
{
    if (letterIndex < 0 || letterIndex >= LetterCount)
        return;
    // Sets the pulse rather than adding to it, so repeated calls restart the flash and it never
    // exceeds 1.
    _pulses[static_cast<std::size_t>(letterIndex)] = 1;
}

float QuamelLoader::Pulse(int letterIndex) const
{
    if (letterIndex < 0 || letterIndex >= LetterCount)
        return 0;
    return _pulses[static_cast<std::size_t>(letterIndex)];
}

void QuamelLoader::OnCreated()
{
    _camera = engine::Camera::Main();
    BuildHalo();
    _center = &BuildGlyph("CenterQ", "Q", {0, 0, GlyphDepth});
    _center->FontSize = CenterFontSize;
    _center->Color = Coral;
    _center->OutlineWidth = CenterOutlineWidth;
    _center->OutlineColor = CenterOutlineColour;
    // The index ties a letter to its slot in `_letters`, its entry in `_pulses` and its place on
    // the orbit; the first object is named "Orbit_0_U". Positions stay at zero here because
    // `AnimateOrbit` sets them.
    for (int i = 0; i < LetterCount; ++i) {
        const std::string_view letter = OrbitGlyphs.substr(static_cast<std::size_t>(i), 1);
        const std::string name = fmt::format("Orbit_{0}_{1}", i, letter);
        engine::TextMesh& text = BuildGlyph(name.c_str(), letter, glm::vec3(0));
        text.FontSize = LetterFontSize;
        text.Color = OffWhite;
        _letters[static_cast<std::size_t>(i)] = &text;
    }
}

void QuamelLoader::BuildHalo()
{
    engine::Object& halo = engine::World::Current().Create("Halo", &Transform());
    halo.Transform.SetLocalPosition({0, 0, HaloDepth});
    halo.Transform.SetLocalScale(glm::vec3(HaloSizeMeters));
    auto& renderer = halo.AddComponent<engine::MeshRenderer>();
    renderer.Mesh = engine::Primitives::Get(engine::PrimitiveType::Quad);
    renderer.CastShadows = engine::ShadowCasting::Off;
    renderer.ReceiveShadows = false;

    _haloMaterial = engine::Primitives::UnlitMaterial(WithAlpha(Coral, HaloAlpha));
    _haloMaterial->Name = "QuamelHaloMat";
    // Alpha blending without depth writes: the quad's clear corners let the background through and
    // leave no mark in the depth buffer.
    _haloMaterial->SetFloat("_Surface", 1);
    _haloMaterial->SetFloat("_SrcBlend", engine::RenderState::BlendSrcAlpha);
    _haloMaterial->SetFloat("_DstBlend", engine::RenderState::BlendOneMinusSrcAlpha);
    _haloMaterial->SetFloat("_ZWrite", 0);
    _haloMaterial->SetTexture("_BaseMap", SoftDisc());
    DrawOnTop(*_haloMaterial, HaloQueue);
    renderer.SetMaterial(_haloMaterial);
    _halo = &halo;
}

engine::TextMesh& QuamelLoader::BuildGlyph(const char* name, std::string_view letter, glm::vec3 position)
{
    engine::Object& glyph = engine::World::Current().Create(name, &Transform());
    glyph.Transform.SetLocalPosition(position);
    auto& text = glyph.AddComponent<engine::TextMesh>();
    text.Text = std::string(letter);
    text.RichText = false;
    text.Style.Bold = true;
    text.Alignment = engine::HorizontalAlignment::Center;
    text.Vertical = engine::VerticalAlignment::Midline;
    text.WordWrap = false;
    // The text may have no material, in which case its queue and depth test stay as they are.
    if (text.Material())
        DrawOnTop(*text.Material(), GlyphQueue);
    return text;
}

void QuamelLoader::OnUpdate()
{
    const double t = engine::Time::Unscaled();
    const float dt = engine::Time::UnscaledDeltaTime();
    const float step = dt / FadeDurationSeconds;
    // Moves by a fixed step and stops exactly on the target, from either side. A frame of 0.02 s
    // gives a step of 0.08, so a fade from 0 to 1 takes 13 frames, the last one cut short by the
    // min.
    _alpha = _alpha < _targetAlpha ? std::min(_targetAlpha, _alpha + step) : std::max(_targetAlpha, _alpha - step);
    if (!_camera)
        _camera = engine::Camera::Main();

    AnimateCenter(t);
    AnimateHalo(t);
    AnimateOrbit(t, dt);

    // Tested after the fade step, so a loader that is still invisible when told to go is destroyed
    // on its next update.
    if (_destroyWhenFaded && _alpha <= FadedOut)
        engine::Destroy(&Object());
}

void QuamelLoader::AnimateCenter(double t)
{
    engine::TextMesh* center = _center.Get();
    if (!center)
        return;
    engine::Transform& part = center->Transform();
    const double drift = CenterDriftRate * t;
    part.SetLocalPosition({CenterDriftRadius * static_cast<float>(std::cos(drift)),
                           CenterDriftRadius * static_cast<float>(std::sin(drift)), GlyphDepth});
    // One breath every 1.4 s, between 0.95 and 1.05 of full size.
    const auto breath = static_cast<float>(std::sin(TwoPi * t / CenterPulsePeriod));
    part.SetLocalScale(glm::vec3(1 + CenterPulseSwing * breath));
    FaceCamera(part);
    center->Color = WithAlpha(Coral, _alpha);
}

void QuamelLoader::AnimateHalo(double t)
{
    engine::Object* halo = _halo.Get();
    if (!halo || !_haloMaterial)
        return;
    FaceCamera(halo->Transform);
    const auto glow = static_cast<float>(std::sin(TwoPi * t / HaloPulsePeriod));
    _haloMaterial->SetColor("_BaseColor", WithAlpha(Coral, (HaloPulseBase + HaloPulseSwing * glow) * _alpha));
}

void QuamelLoader::AnimateOrbit(double t, float dt)
{
    const double spacing = TwoPi / LetterCount;
    for (int i = 0; i < LetterCount; ++i) {
        engine::TextMesh* letter = _letters[static_cast<std::size_t>(i)].Get();
        if (!letter)
            continue;
        // Five letters sit 72 degrees apart. Subtracting the time term makes the angle fall, one
        // turn taking 2π / 1.6, about 3.9 s.
        const double angle = spacing * i - OrbitAngularSpeed * t;
        // Each letter's bob is offset by its place on the orbit, so they ripple instead of rising
        // together.
        const double bob = std::sin(LetterBobRate * t + spacing * i);
        engine::Transform& part = letter->Transform();
        part.SetLocalPosition(
            {OrbitRadius * static_cast<float>(std::cos(angle)),
             LetterBob * static_cast<float>(bob) + OrbitRadius * OrbitHeightRatio * static_cast<float>(std::sin(angle)),
             0});
        // Must follow the new position, since the facing is worked out from it.
        FaceCamera(part);
        float& pulse = _pulses[static_cast<std::size_t>(i)];
        if (pulse > 0)
            pulse = std::max(0.0F, pulse - PulseDecayPerSecond * dt);
        // At a pulse of 0.5 the letter is 1.2 times its size and halfway between off-white and
        // coral.
        part.SetLocalScale(glm::vec3(1 + PulseGrowth * pulse));
        const glm::vec4 colour = glm::mix(OffWhite, Coral, std::clamp(pulse, 0.0F, 1.0F));
        letter->Color = WithAlpha(colour, _alpha);
    }
}

void QuamelLoader::FaceCamera(engine::Transform& part)
{
    engine::Camera* camera = _camera.Get();
    if (!camera)
        return;
    // Seen along its +z a part reads the right way round, so it looks away from the camera.
    const glm::vec3 direction = part.Position() - camera->Transform().Position();
    // A part almost at the camera's own position has no usable direction, so it keeps its last
    // rotation.
    if (glm::dot(direction, direction) < FacingEpsilonSquared)
        return;
    part.SetRotation(engine::Rotation::LookRotation(direction, glm::vec3(0, 1, 0)));
}

} // namespace quamel
