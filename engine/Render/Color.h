#pragma once

#include <glm/glm.hpp>

namespace engine {

/// Colours as code writes them are sRGB; lighting and glTF factors are linear. These convert between the two
/// (alpha is never converted).
namespace Color {
float ToLinear(float srgb);
float ToSrgb(float linear);
glm::vec4 ToLinear(glm::vec4 srgb);
glm::vec4 ToSrgb(glm::vec4 linear);
/// The byte of an sRGB-encoded channel.
unsigned char ToByte(float value);
} // namespace Color

} // namespace engine
