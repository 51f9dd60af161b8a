#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// The style a face is asked for. A family without a bold or italic face gets one drawn from its regular face.
struct FontStyle {
    bool Bold = false;
    bool Italic = false;
    bool operator==(const FontStyle&) const = default;
    /// 0 to 3, for tables of the four styles.
    int Index() const { return (Bold ? 1 : 0) + (Italic ? 2 : 0); }
};

/// A glyph as shaping placed it, in em units of the face.
struct ShapedGlyph {
    std::uint32_t GlyphIndex = 0;
    /// The index in the shaped text of the character the glyph draws; a ligature names its first character.
    std::uint32_t Cluster = 0;
    float Advance = 0;
    glm::vec2 Offset{0};
};

/// A glyph's signed distance field: one byte a pixel, 128 on the outline, rising by 128 / spread a pixel inside
/// and falling as fast outside. Rows run top first.
struct GlyphField {
    int Width = 0;
    int Height = 0;
    /// From the pen position to the field's left edge and to its top edge, in pixels, y up.
    int Left = 0;
    int Top = 0;
    std::vector<std::uint8_t> Pixels;
};

/// One face of a font file: FreeType draws its distance fields and HarfBuzz shapes with it. Faces come from
/// `Font`, which finds them through fontconfig. Main thread only.
class FontFace {
public:
    /// The face, or null with a warning when the file cannot be read as a font.
    static std::shared_ptr<FontFace> Open(const std::filesystem::path& file, int index = 0);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    /// Unique among the faces opened in this process, so that glyph caches can key on it.
    std::uint32_t Id() const;
    const std::string& Family() const;
    const std::filesystem::path& File() const;
    bool IsBold() const;
    bool IsItalic() const;

    /// Line metrics in em units, y up: the descender is negative, the line height includes the line gap.
    float Ascender() const;
    float Descender() const;
    float LineHeight() const;

    /// 0 when the face has no glyph for the character.
    std::uint32_t GlyphIndex(char32_t codePoint) const;
    bool HasGlyph(char32_t codePoint) const { return GlyphIndex(codePoint) != 0; }

    /// Shapes `count` characters of `text` from `start`, seeing the rest of it as context, and appends the glyphs in
    /// visual order (left to right). Clusters index `text`.
    void Shape(std::u32string_view text, std::size_t start, std::size_t count, std::vector<ShapedGlyph>& out) const;

    /// The distance field of a glyph drawn at `pixelsPerEm`, reaching `spread` pixels to each side of its outline.
    /// Empty for a glyph without an outline, such as a space, and for one that cannot be drawn.
    GlyphField RenderField(std::uint32_t glyphIndex, int pixelsPerEm, int spread) const;

private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

} // namespace engine
