#pragma once

#include <glm/vec2.hpp>

namespace engine::ui {

/// An axis-aligned rectangle in canvas units: +x right, +y up, the canvas's centre at the origin.
struct UiRect {
    glm::vec2 Min{0};
    glm::vec2 Max{0};

    glm::vec2 Size() const { return Max - Min; }
    glm::vec2 Center() const { return (Min + Max) * 0.5F; }
    bool Contains(glm::vec2 point) const
    {
        return point.x >= Min.x && point.x <= Max.x && point.y >= Min.y && point.y <= Max.y;
    }
    /// The part of both; empty (zero or negative size) when they do not meet.
    UiRect Intersect(const UiRect& other) const;
    bool Empty() const { return Max.x <= Min.x || Max.y <= Min.y; }
    bool operator==(const UiRect&) const = default;
};

} // namespace engine::ui
