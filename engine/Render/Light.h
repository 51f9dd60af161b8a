#pragma once

#include "Render/Layers.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

#include <vector>

namespace engine {

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };
enum class LightRenderMode { Auto, Important, NotImportant };

/// A real-time light. A directional light shines along its object's +z, with an intensity of 1 making a white
/// surface that faces it white. Point and spot lights fall off with the inverse square of the distance, faded
/// smoothly to zero at `Range`. One directional light with shadows gets the shadow map (soft: filtered).
class Light : public Component {
public:
    Light();
    ~Light() override;

    LightType Type = LightType::Point;
    /// sRGB.
    glm::vec4 Color{1};
    float Intensity = 1;
    float Range = 10;
    /// Full cone angle in degrees; the inner one starts the fade.
    float SpotAngle = 30;
    float InnerSpotAngle = 21.8F;
    LightShadows Shadows = LightShadows::None;
    float ShadowStrength = 1;
    /// When more point and spot lights shine than a surface takes (8), the not-important ones are left out
    /// first.
    LightRenderMode RenderMode = LightRenderMode::Auto;

    static const std::vector<Light*>& Active();

protected:
    void OnEnabled() override;
    void OnDisabled() override;
};

} // namespace engine
