#include "Canvas/Label.h"

#include "Canvas/CanvasMeshBuilder.h"
#include "Render/Color.h"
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
    const glm::vec2 center = rect.Center();
    for (const GlyphQuad& glyph : _geometry.Quads) {
        // The layout ran in white: a glyph of the label's own colour takes `Color`, one of a tag keeps the tag's.
        const glm::vec3 rgb = glyph.OwnColor ? glm::vec3(Color) : glm::vec3(glyph.Color);
        CanvasMeshBuilder::Quad quad;
        for (std::size_t corner = 0; corner < 4; ++corner)
            quad.Corners[corner] = glyph.Corners[corner] + center;
        quad.UvMin = glyph.UvMin;
        quad.UvMax = glyph.UvMax;
        quad.Color = Color::ToLinear(glm::vec4(rgb, glyph.Color.a * Color.a * alpha));
        quad.Extra = glm::vec2(glyph.Dilate, 0);
        builder.Add(CanvasBatchKind::Text, {}, quad);
    }
}

} // namespace engine::ui
