#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

/// Equal within a relative tolerance of 1e-6, never tighter than eight times the smallest float: how the interface's
/// fades and tweens tell that they have arrived.
inline bool Approximately(float a, float b)
{
    const float tolerance =
        std::max(1e-6F * std::max(std::abs(a), std::abs(b)), 8.0F * std::numeric_limits<float>::denorm_min());
    return std::abs(b - a) < tolerance;
}

} // namespace engine
