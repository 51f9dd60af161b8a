#pragma once

#include <cstdint>

namespace engine {

/// The render layers that the platform gives a meaning to. A camera's culling mask has one bit per layer.
namespace Layers {
constexpr int Default = 0;
constexpr int IgnoreRaycast = 2;
/// Menus: drawn after post-processing, ungraded, against the scene's depth.
constexpr int UI = 5;
/// Also drawn after post-processing (the curtain that hides the scene).
constexpr int Overlay = 7;
/// Also drawn after post-processing (mirror surfaces, the desktop picture and its cursor).
constexpr int AfterPostFX = 11;
constexpr int Count = 32;
constexpr std::uint32_t Everything = 0xFFFFFFFFU;

constexpr std::uint32_t Bit(int layer)
{
    return 1U << static_cast<unsigned>(layer);
}
/// The layers of the third stage of a camera.
constexpr std::uint32_t AfterPostMask = Bit(UI) | Bit(Overlay) | Bit(AfterPostFX);
constexpr bool IsAfterPost(int layer)
{
    return (AfterPostMask & Bit(layer)) != 0;
}
} // namespace Layers

} // namespace engine
