#pragma once

#include "Canvas/Graphic.h"
#include "Text/TextLayout.h"

#include <memory>
#include <string>

namespace engine {
class Font;
} // namespace engine

namespace engine::ui {

/// Text laid out in its element's rectangle, in canvas units. Text that comes from other people (names, titles)
/// is shown with `RichText` off, so that its tags are shown as written.
class Label : public Graphic {
public:
    std::string Text;
    /// The em, in canvas units.
    float FontSize = 24;
    FontStyle Style;
    HorizontalAlignment Alignment = HorizontalAlignment::Left;
    VerticalAlignment Vertical = VerticalAlignment::Top;
    bool WordWrap = true;
    TextOverflow Overflow = TextOverflow::Overflow;
    /// Hundredths of the em, after each character and between lines.
    float CharacterSpacing = 0;
    float LineSpacing = 0;
    bool RichText = true;
    /// Null for the default font.
    std::shared_ptr<engine::Font> Font;

    void Emit(CanvasMeshBuilder& builder, const UiRect& rect, float alpha) override;

    /// The last layout, centred on the rectangle's centre.
    const TextGeometry& Geometry() const { return _geometry; }

private:
    TextSettings Settings(glm::vec2 box) const;

    TextGeometry _geometry;
    std::string _builtText;
    TextSettings _builtSettings;
    bool _built = false;
};

} // namespace engine::ui
