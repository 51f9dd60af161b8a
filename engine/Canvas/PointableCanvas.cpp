/*
 * Keeps the list of enabled pointable canvases and finds where rays meet them. Components add
 * themselves when enabled and leave when disabled; the list lives in a slot of the current
 * context. The static Raycast asks each listed canvas through RaycastPlane and keeps the nearest
 * hit.
 */
#include "Canvas/PointableCanvas.h"

#include "Canvas/Canvas.h"
#include "Core/Context.h"
#include "Scene/Object.h"

#include <algorithm>

namespace engine::ui {
namespace {

struct ActivePointables : Lifetime {
    std::vector<PointableCanvas*> List;
};

std::vector<PointableCanvas*>& Registry()
{
    return Context::Current().Slot<ActivePointables>().List;
}

} // namespace

const std::vector<PointableCanvas*>& PointableCanvas::Active()
{
    return Registry();
}

void PointableCanvas::OnEnabled()
{
    auto& list = Registry();
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
}

void PointableCanvas::OnDisabled()
{
    std::erase(Registry(), this);
}

ui::Canvas* PointableCanvas::Canvas() const
{
    return Object().GetComponent<ui::Canvas>();
}

std::optional<PointableCanvas::Hit> PointableCanvas::RaycastPlane(glm::vec3 origin, glm::vec3 direction,
                                                                  float maxDistance, bool insideRect)
{
    const ui::Canvas* canvas = Canvas();
    // The canvas can be disabled while this component is still enabled and listed.
    if (!canvas || !canvas->IsActiveAndEnabled())
        return std::nullopt;
    const auto plane = canvas->RaycastPlane(origin, direction, maxDistance, insideRect);
    if (!plane)
        return std::nullopt;
    return Hit{this, plane->Point, plane->WorldPoint, plane->Distance};
}

std::optional<PointableCanvas::Hit> PointableCanvas::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance)
{
    std::optional<Hit> nearest;
    for (PointableCanvas* pointable : Active()) {
        const auto hit = pointable->RaycastPlane(origin, direction, maxDistance);
        // The strict comparison means that at equal distances the canvas earlier in the list, the
        // one enabled first, wins.
        if (hit && (!nearest || hit->Distance < nearest->Distance))
            nearest = hit;
    }
    return nearest;
}

} // namespace engine::ui
