#include "Canvas/Label.h"

#include "Canvas/CanvasMeshBuilder.h"
#include "Text/GlyphAtlas.h"

namespace engine::ui {

TextSettings Label::Settings(glm::vec2 box) const
{
    TextSettings settings;
    settings.Font = Font;
    settings.FontSize = FontSize;
    settings.UnitsPerFontSize = 1;
    settings.Style = Style;
    // Colours go onto the quads afterwards, so that a fading label is not laid out again.
    settings.Color = glm::vec4(1);
    settings.Alignment = Alignment;
    settings.Vertical = Vertical;
    settings.BoxSize = box;
    settings.WordWrap = WordWrap;
    settings.Overflow = Overflow;
    settings.CharacterSpacing = CharacterSpacing;
    settings.LineSpacing = LineSpacing;
    settings.RichText = RichText;
    return settings;
}

void Label::Emit(CanvasMeshBuilder& builder, const UiRect& rect, float alpha)
{
    const TextSettings settings = Settings(rect.Size());
    if (!_built || Text != _builtText || !(settings == _builtSettings)
        || _geometry.AtlasLayout != GlyphAtlas::Shared().Layout()) {
        _geometry = LayoutText(Text, settings);
        _builtText = Text;
        _builtSettings = settings;
        _built = true;
    }
    // The layout ran in white, so that a fading or recoloured label is not laid out again.
    builder.AddText(_geometry, rect.Center(), {Color.r, Color.g, Color.b, Color.a * alpha});
}

} // namespace engine::ui
