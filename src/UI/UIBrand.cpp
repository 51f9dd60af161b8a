/*
 * Evaluates two cubic easing curves; at t = 0.5 they give 0.125 and 0.875.
 */
#include "UI/UIBrand.h"

#include <algorithm>

namespace quamel {

float UIBrand::EaseInCubic(float t)
{
    t = std::clamp(t, 0.0F, 1.0F);
    return t * t * t;
}

float UIBrand::EaseOutCubic(float t)
{
    const float rest = 1.0F - std::clamp(t, 0.0F, 1.0F);
    return 1.0F - rest * rest * rest;
}

} // namespace quamel
