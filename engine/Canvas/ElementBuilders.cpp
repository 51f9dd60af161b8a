/*
 * Builds panel elements from small calls: one creates the object with its rect, one positions it,
 * and two attach a graphic to the rect's object. Each returns a reference to what it made or
 * changed, so the calls can be nested.
 */
#include "Canvas/ElementBuilders.h"

#include "Canvas/Image.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Render/Texture.h"
#include "Scene/Object.h"
#include "Scene/World.h"

namespace engine::ui {

RectTransform& AddElement(engine::Object& parent, std::string name)
{
    // The object is created in the current world rather than one taken from the parent, so the
    // parent should belong to that world.
    engine::Object& object = World::Current().Create(std::move(name), &parent.Transform);
    return object.AddComponent<RectTransform>();
}

RectTransform& Place(RectTransform& rect, glm::vec2 min, glm::vec2 max, glm::vec2 pivot, glm::vec2 position,
                     glm::vec2 sizeDelta)
{
    // Anchors from 0 to 1 with a size delta of -20 fill the parent less 20 units: 380 wide in a
    // parent of 400.
    rect.AnchorMin = min;
    rect.AnchorMax = max;
    rect.Pivot = pivot;
    rect.AnchoredPosition = position;
    rect.SizeDelta = sizeDelta;
    return rect;
}

Image& AddImage(RectTransform& rect, glm::vec4 color, bool raycastTarget, std::shared_ptr<engine::TextureBase> texture)
{
    auto& image = rect.Object().AddComponent<Image>();
    image.Color = color;
    image.RaycastTarget = raycastTarget;
    image.Texture = std::move(texture);
    return image;
}

Label& AddTextLine(RectTransform& rect, std::string text, float fontSize, glm::vec4 color,
                   HorizontalAlignment alignment, VerticalAlignment vertical)
{
    auto& label = rect.Object().AddComponent<Label>();
    label.Text = std::move(text);
    label.FontSize = fontSize;
    label.Color = color;
    label.Alignment = alignment;
    label.Vertical = vertical;
    // Kept on a single line, so text that is too wide meets the ellipsis instead of wrapping.
    label.WordWrap = false;
    label.Overflow = TextOverflow::Ellipsis;
    label.RichText = false;
    label.RaycastTarget = false;
    return label;
}

} // namespace engine::ui
