#pragma once

#include "Scene/Component.h"

#include <glm/glm.hpp>

#include <optional>
#include <vector>

namespace engine {

enum class TonemapMode { None, Neutral };

/// What a post-processing volume changes. Each value applies only when its override is set; volumes blend in
/// priority order, the highest last.
struct VolumeProfile {
    std::string Name;
    /// Colour adjustments.
    std::optional<float> PostExposure;
    /// -100..100, 0 leaves the picture alone.
    std::optional<float> Contrast;
    std::optional<float> Saturation;
    /// sRGB.
    std::optional<glm::vec4> ColorFilter;
    /// Bloom.
    std::optional<float> BloomThreshold;
    std::optional<float> BloomIntensity;
    std::optional<float> BloomScatter;
    std::optional<TonemapMode> Tonemapping;
};

/// The post-processing values that reach a camera: each override from the volume of highest priority that sets
/// it, on cameras with post-processing on. Every volume is global: it applies wherever the camera is.
struct PostSettings {
    float PostExposure = 0;
    float Contrast = 0;
    float Saturation = 0;
    glm::vec4 ColorFilter{1};
    float BloomThreshold = 0.9F;
    float BloomIntensity = 0;
    float BloomScatter = 0.7F;
    TonemapMode Tonemapping = TonemapMode::None;
};

class Volume : public Component {
public:
    Volume();
    ~Volume() override;

    float Priority = 0;
    VolumeProfile Profile;

    /// The blended settings of the active volumes.
    static PostSettings Resolve();
    static const std::vector<Volume*>& Active();

protected:
    void OnEnabled() override;
    void OnDisabled() override;
};

} // namespace engine
