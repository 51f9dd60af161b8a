#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

/// The names of layers, for the product to fill at start; the platform names none itself. Each engine has its own
/// table, so a test fills the names it relies on.
void SetName(int layer, std::string name);
/// The layer of that name, or -1 when none has it.
int NameToLayer(std::string_view name);
/// "" for a layer without a name.
std::string_view Name(int layer);
} // namespace Layers

} // namespace engine
