/*
 * Applies the sRGB transfer curve and its inverse, each a straight piece near black and a power
 * above it.
 */
#include "Render/Color.h"

#include <algorithm>
#include <cmath>

namespace engine::Color {

float ToLinear(float srgb)
{
    return srgb <= 0.04045F ? srgb / 12.92F : std::pow((srgb + 0.055F) / 1.055F, 2.4F);
}

float ToSrgb(float linear)
{
    // Negative light becomes 0, but nothing caps the top: input above 1 gives output above 1.
    linear = std::max(linear, 0.0F);
    return linear <= 0.0031308F ? linear * 12.92F : 1.055F * std::pow(linear, 1.0F / 2.4F) - 0.055F;
}

glm::vec4 ToLinear(glm::vec4 srgb)
{
    return {ToLinear(srgb.r), ToLinear(srgb.g), ToLinear(srgb.b), srgb.a};
}

glm::vec4 ToSrgb(glm::vec4 linear)
{
    return {ToSrgb(linear.r), ToSrgb(linear.g), ToSrgb(linear.b), linear.a};
}

unsigned char ToByte(float value)
{
    // Rounds to the nearest byte: 0.5 gives 127.5 and so 128.
    return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0F, 1.0F) * 255.0F));
}

} // namespace engine::Color
