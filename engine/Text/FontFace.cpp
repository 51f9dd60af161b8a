/*
 * Opens a font file in both FreeType and HarfBuzz, shapes text with the one and draws glyph fields
 * with the other. Open either fills an Impl completely or returns null, so the other methods use
 * its handles without checks. Shape reports positions in em units, independent of any pixel size,
 * while RenderField draws an enlarged bitmap and hands it to MakeDistanceField. Both work on state
 * kept in the Impl, the shaping buffer and the FreeType face, even though they are const.
 */
#include "Text/FontFace.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Text/DistanceField.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

/// The running context's FreeType instance; every face keeps it alive, so a face may outlive the context.
struct FreeTypeLibrary {
    FT_Library Library = nullptr;

    FreeTypeLibrary()
    {
        if (FT_Init_FreeType(&Library) != 0) {
            // Null marks the failed start: Open then refuses every font and the destructor has
            // nothing to release.
            Library = nullptr;
            Log::Error("[Text] FreeType could not start");
        }
    }
    ~FreeTypeLibrary()
    {
        if (Library)
            FT_Done_FreeType(Library);
    }
    // A copy would release the same FreeType instance twice.
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
};

// Holds the context's own reference to the library; each face takes another in Open, and the last
// one released shuts FreeType down.
struct LibrarySlot {
    std::shared_ptr<FreeTypeLibrary> Shared = std::make_shared<FreeTypeLibrary>();
};

// Counting starts at 1, so the 0 an Impl begins with is not given to an opened face until the
// counter wraps.
std::atomic<std::uint32_t> nextFaceId{1};

/// Glyphs are drawn this many times larger than their fields, which are then measured on the finer grid.
constexpr int Oversampling = 4;

} // namespace

struct FontFace::Impl {
    std::shared_ptr<FreeTypeLibrary> Library;
    FT_Face Face = nullptr;
    hb_blob_t* Blob = nullptr;
    hb_face_t* HbFace = nullptr;
    hb_font_t* HbFont = nullptr;
    hb_buffer_t* Buffer = nullptr;
    std::uint32_t Id = 0;
    std::string Family;
    std::filesystem::path File;
    float UnitsPerEm = 1;

    // Handles go in the reverse order of their creation, and the checks let a partly opened face
    // be cleaned up when Open returns early. The body runs before the members are destroyed, so
    // the FreeType face is gone before `Library` drops its reference.
    ~Impl()
    {
        if (Buffer)
            hb_buffer_destroy(Buffer);
        if (HbFont)
            hb_font_destroy(HbFont);
        if (HbFace)
            hb_face_destroy(HbFace);
        if (Blob)
            hb_blob_destroy(Blob);
        if (Face)
            FT_Done_Face(Face);
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl)
    : _impl(std::move(impl))
{
}

FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::Open(const std::filesystem::path& file, int index)
{
    auto impl = std::make_unique<Impl>();
    impl->Library = Context::Current().Slot<LibrarySlot>().Shared;
    impl->File = file;
    if (!impl->Library->Library || FT_New_Face(impl->Library->Library, file.c_str(), index, &impl->Face) != 0) {
        // Keeps the destructor from calling FT_Done_Face for a face that was not opened.
        impl->Face = nullptr;
        Log::Warning("[Text] cannot open the font {} (face {})", file.filename().string(), index);
        return nullptr;
    }
    // Fonts with bitmaps only are refused, because RenderField needs outlines. The zero check also
    // protects the divisions by UnitsPerEm.
    if (!FT_IS_SCALABLE(impl->Face) || impl->Face->units_per_EM == 0) {
        Log::Warning("[Text] the font {} has no outlines", file.filename().string());
        return nullptr;
    }
    // HarfBuzz gets its own view of the file, so the pixel size RenderField sets on the FreeType
    // face does not affect shaping.
    impl->Blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!impl->Blob) {
        Log::Warning("[Text] cannot read the font {} for shaping", file.filename().string());
        return nullptr;
    }
    impl->HbFace = hb_face_create(impl->Blob, static_cast<unsigned>(index));
    impl->HbFont = hb_font_create(impl->HbFace);
    impl->UnitsPerEm = static_cast<float>(impl->Face->units_per_EM);
    // With the scale equal to the units per em, HarfBuzz answers in font units: in a face of 1000
    // units, an advance of 500 becomes 0.5 em in Shape.
    hb_font_set_scale(impl->HbFont, impl->Face->units_per_EM, impl->Face->units_per_EM);
    impl->Buffer = hb_buffer_create();
    impl->Family = impl->Face->family_name ? impl->Face->family_name : "";
    impl->Id = nextFaceId.fetch_add(1);
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<FontFace>(new FontFace(std::move(impl)));
}

std::uint32_t FontFace::Id() const
{
    return _impl->Id;
}
const std::string& FontFace::Family() const
{
    return _impl->Family;
}
const std::filesystem::path& FontFace::File() const
{
    return _impl->File;
}
bool FontFace::IsBold() const
{
    return (_impl->Face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}
bool FontFace::IsItalic() const
{
    return (_impl->Face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}
float FontFace::Ascender() const
{
    return static_cast<float>(_impl->Face->ascender) / _impl->UnitsPerEm;
}
float FontFace::Descender() const
{
    return static_cast<float>(_impl->Face->descender) / _impl->UnitsPerEm;
}
float FontFace::LineHeight() const
{
    return static_cast<float>(_impl->Face->height) / _impl->UnitsPerEm;
}

std::uint32_t FontFace::GlyphIndex(char32_t codePoint) const
{
    return FT_Get_Char_Index(_impl->Face, codePoint);
}

void FontFace::Shape(std::u32string_view text, std::size_t start, std::size_t count,
                     std::vector<ShapedGlyph>& out) const
{
    hb_buffer_t* buffer = _impl->Buffer;
    hb_buffer_clear_contents(buffer);
    // The whole text is passed along with the range, which gives HarfBuzz the surrounding
    // characters as context and makes clusters count from the start of `text`, not from `start`.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(start), static_cast<int>(count));
    // Set before the guess, which fills in only what is still unset; here that leaves the script
    // and the language.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(_impl->HbFont, buffer, nullptr, 0);

    unsigned glyphCount = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &glyphCount);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &glyphCount);
    const float toEm = 1.0F / _impl->UnitsPerEm;
    for (unsigned i = 0; i < glyphCount; ++i) {
        ShapedGlyph glyph;
        glyph.GlyphIndex = infos[i].codepoint;
        glyph.Cluster = infos[i].cluster;
        glyph.Advance = static_cast<float>(positions[i].x_advance) * toEm;
        glyph.Offset = {static_cast<float>(positions[i].x_offset) * toEm,
                        static_cast<float>(positions[i].y_offset) * toEm};
        // Appended without clearing `out`, so a caller can gather several runs in one vector.
        out.push_back(glyph);
    }
}

GlyphField FontFace::RenderField(std::uint32_t glyphIndex, int pixelsPerEm, int spread) const
{
    FT_Face face = _impl->Face;
    // The size stays set on the shared face, so it is set anew for each glyph. At 48 pixels per
    // em, the glyph is drawn at 48 * 4 = 192.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelsPerEm * Oversampling)) != 0)
        return {};
    // Without hinting the outline is not fitted to the pixel grid of this size, and without
    // embedded bitmaps the slot holds an outline to render.
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return {};
    FT_GlyphSlot slot = face->glyph;
    // A space loads successfully but has no points, so it ends here with an empty field.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0)
        return {};
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return {};

    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0)
        return {};
    GlyphCoverage coverage;
    coverage.Width = static_cast<int>(bitmap.width);
    coverage.Height = static_cast<int>(bitmap.rows);
    coverage.Left = slot->bitmap_left;
    coverage.Top = slot->bitmap_top;
    coverage.Pixels.resize(static_cast<std::size_t>(coverage.Width) * static_cast<std::size_t>(coverage.Height));
    const int pitch = bitmap.pitch;
    for (int row = 0; row < coverage.Height; ++row) {
        // A negative pitch means the rows are stored bottom first.
        const int sourceRow = pitch >= 0 ? row : coverage.Height - 1 - row;
        // Copied row by row because the pitch may be larger than the width, while coverage rows
        // are packed.
        std::memcpy(coverage.Pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(coverage.Width),
                    bitmap.buffer + static_cast<std::ptrdiff_t>(sourceRow) * std::abs(pitch),
                    static_cast<std::size_t>(coverage.Width));
    }
    return MakeDistanceField(coverage, Oversampling, spread);
}

} // namespace engine
