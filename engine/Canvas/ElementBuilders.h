#pragma once

#include "Text/TextLayout.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>

namespace engine {
class Object;
class TextureBase;
} // namespace engine

namespace engine::ui {

class Image;
class Label;
class RectTransform;

/// The few calls that code building a panel repeats, so that it reads in the shape of its layout.

/// A new element under `parent`, named, with the default rect (centred, 100 units square).
RectTransform& AddElement(engine::Object& parent, std::string name);

/// Sets where an element sits: anchored from `min` to `max` of its parent, its pivot that far into itself and
/// `position` from the anchors, its size the anchors' span plus `sizeDelta`.
RectTransform& Place(RectTransform& rect, glm::vec2 min, glm::vec2 max, glm::vec2 pivot, glm::vec2 position,
                     glm::vec2 sizeDelta);

/// An image on the element, textured when a texture is given; off `raycastTarget`, rays pass through it.
Image& AddImage(RectTransform& rect, glm::vec4 color, bool raycastTarget,
                std::shared_ptr<engine::TextureBase> texture = nullptr);

/// One line of text on the element that rays pass through. It is shown as written, never read as markup, since
/// such text is mostly typed or named by people; too long, it ends in "…".
Label& AddTextLine(RectTransform& rect, std::string text, float fontSize, glm::vec4 color,
                   HorizontalAlignment alignment, VerticalAlignment vertical);

} // namespace engine::ui
