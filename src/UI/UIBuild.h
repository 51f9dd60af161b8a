#pragma once

#include "Canvas/Selectable.h"
#include "Text/TextLayout.h"
#include "UI/UIBrand.h"

#include <glm/glm.hpp>

#include <string>
#include <string_view>

namespace engine {
class Object;
} // namespace engine

namespace engine::ui {
class Button;
class Image;
class InputField;
class Label;
class RectTransform;
} // namespace engine::ui

namespace quamel {

/// Where an element sits in its parent, in canvas units: the anchors and pivot of `RectTransform`, the pivot's
/// offset from the anchors, and the size (added to the stretched size where the anchors are apart).
struct UIPlace {
    glm::vec2 AnchorMin{0.5F};
    glm::vec2 AnchorMax{0.5F};
    glm::vec2 Pivot{0.5F};
    glm::vec2 Position{0};
    glm::vec2 Size{100};

    /// Anchored and pivoted at one point of the parent (0..1 each way), `position` away from it.
    static UIPlace At(glm::vec2 anchor, glm::vec2 position, glm::vec2 size);
    /// Pinned to the parent's top left corner, `left` in and `top` down.
    static UIPlace TopLeft(float left, float top, glm::vec2 size);
    /// Pinned to the parent's top right corner, `right` in and `top` down.
    static UIPlace TopRight(float right, float top, glm::vec2 size);
    /// A band across the parent, `top` down from its top edge and `height` high, `inset` in from either side.
    static UIPlace Band(float top, float height, float inset = 0);
    /// Stretched over the parent, less each side's inset.
    static UIPlace Inset(float left, float top, float right, float bottom);
    static UIPlace Fill() { return Inset(0, 0, 0, 0); }
};

struct UILabelStyle {
    /// The em, in canvas units.
    float FontSize = 16;
    /// sRGB with alpha.
    glm::vec4 Color{1};
    engine::HorizontalAlignment Alignment = engine::HorizontalAlignment::Left;
    bool Bold = false;
    /// One line, ended with "…" where it does not fit; off, the text wraps over the lines the height allows.
    bool Ellipsis = true;
    /// Off, tags are shown as written. Turn it on only for text this program wrote itself: names, codes and
    /// messages from the backend or other people must never format the menu.
    bool RichText = false;
};

struct UIButtonStyle {
    /// The image's colour and the base of the button's state colours.
    glm::vec4 Color = UIBrand::SelectedIdle;
    float FontSize = 16;
    glm::vec4 TextColor{1};
    bool Bold = true;
    engine::HorizontalAlignment Alignment = engine::HorizontalAlignment::Center;
    /// The object's name; "Btn_" + the label when empty.
    std::string Name;
};

struct UITextFieldStyle {
    float FontSize = 20;
    glm::vec4 Background = UIBrand::SurfaceSoft;
    glm::vec4 TextColor = UIBrand::TextStrong;
    glm::vec4 PlaceholderColor = UIBrand::TextDim;
    /// In characters; 0 for none.
    int CharacterLimit = 0;
};

/// The small builders that every menu is put together with, so that menu code has the shape of its layout. Each
/// makes a child of `parent` with a `RectTransform` placed as told. Labels are never pointer targets, so a ray
/// lands on the button or panel behind them; images are.
struct UIBuild {
    UIBuild() = delete;

    /// Text inset from the sides of buttons and fields.
    static constexpr float TextPadding = 10;

    static engine::ui::RectTransform& Rect(engine::Object& parent, std::string name, const UIPlace& place);
    /// A flat coloured rectangle.
    static engine::ui::Image& Panel(engine::Object& parent, std::string name, const UIPlace& place, glm::vec4 color);
    static engine::ui::Label& Label(engine::Object& parent, std::string name, const UIPlace& place, std::string text,
                                    const UILabelStyle& style = {});
    /// A button whose image is its target graphic, with a child "Label" stretched over it and the hover and
    /// click feedback.
    static engine::ui::Button& Button(engine::Object& parent, const std::string& label, const UIPlace& place,
                                      const UIButtonStyle& style = {});
    /// A single-line field on a coloured ground that opens the system keyboard when clicked; its children "Text"
    /// and "Placeholder" show what was typed, as typed, or the placeholder while it is empty.
    static engine::ui::InputField& TextField(engine::Object& parent, std::string name, const UIPlace& place,
                                             std::string placeholder, const UITextFieldStyle& style = {});

    /// Colours a button from one base: its image takes the base, and its states a lighter shade of it, so that
    /// hovering and pressing still show.
    static void Paint(engine::ui::Selectable& control, glm::vec4 base);
    /// Normal the base; highlighted 10% and pressed 20% of the way to white; disabled at 40%, opaque.
    static engine::ui::ColorBlock Tinted(glm::vec4 base);

    /// The first object of that name under `root`, depth first and inactive ones included; `root` itself is not
    /// looked at. Null when there is none.
    static engine::Object* Find(engine::Object& root, std::string_view name);
    /// The first label on the object or below it, inactive ones included.
    static engine::ui::Label* FirstLabel(engine::Object& root);
};

} // namespace quamel
