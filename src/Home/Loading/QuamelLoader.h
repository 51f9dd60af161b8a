#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"
#include "UI/UIBrand.h"

#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <string_view>

namespace engine {
class Camera;
class Material;
class TextMesh;
} // namespace engine

namespace quamel {

/// The waiting animation: a coral "Q" over a soft pulsing halo, with the rest of the product word circling it on a
/// flattened orbit. Add it to an object you have placed; it builds its parts as children when created, starts
/// invisible and fades in. Every part faces the main camera and draws over whatever is behind it, so it reads on
/// top of the loading curtain. Runs on unscaled time; deactivating its object freezes it where it was.
class QuamelLoader : public engine::Component {
public:
    /// The palette's primary colour and its strong text colour, sRGB.
    static constexpr glm::vec4 Coral = UIBrand::Primary;
    static constexpr glm::vec4 OffWhite = UIBrand::TextStrong;
    static constexpr float OrbitRadius = 0.13F;
    static constexpr float HaloSizeMeters = 0.22F;
    /// Radians a second.
    static constexpr float OrbitAngularSpeed = 1.6F;
    static constexpr float FadeDurationSeconds = 0.25F;
    static constexpr float CenterPulsePeriod = 1.4F;
    static constexpr float HaloPulsePeriod = 1.0F;
    static constexpr std::string_view OrbitGlyphs = "UAMEL";
    static constexpr int LetterCount = static_cast<int>(OrbitGlyphs.size());

    /// Fades toward `alpha` (clamped to 0..1) and activates the object.
    void Show(float alpha);
    /// Fades out; the object stays active.
    void Hide();
    /// Fades out, then destroys the object.
    void HideAndDestroy();
    /// Flashes one orbit letter: it grows and turns coral, then relaxes. Indices outside the letters are ignored.
    void PulseLetter(int letterIndex);

    float CurrentAlpha() const { return _alpha; }
    float TargetAlpha() const { return _targetAlpha; }
    float Pulse(int letterIndex) const;

protected:
    void OnCreated() override;
    void OnUpdate() override;

private:
    void BuildHalo();
    engine::TextMesh& BuildGlyph(const char* name, std::string_view letter, glm::vec3 position);
    void AnimateCenter(double t);
    void AnimateHalo(double t);
    void AnimateOrbit(double t, float dt);
    void FaceCamera(engine::Transform& part);

    engine::Ref<engine::Camera> _camera;
    engine::Ref<engine::TextMesh> _center;
    engine::Ref<engine::Object> _halo;
    std::shared_ptr<engine::Material> _haloMaterial;
    std::array<engine::Ref<engine::TextMesh>, LetterCount> _letters{};
    std::array<float, LetterCount> _pulses{};
    float _targetAlpha = 1;
    float _alpha = 0;
    bool _destroyWhenFaded = false;
};

} // namespace quamel
