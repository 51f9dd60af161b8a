/*
 * Resolves a character and style to an open font face, caching at three levels. FaceFor looks in
 * the font's own character map, then ChooseFace walks the style's chain of faces, which FacesFor
 * builds on first use. Files are opened through the context's registry, which owns the faces;
 * fonts hold plain pointers into it.
 */
#include "Text/Font.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Text/FontLocator.h"

#include <map>
#include <optional>
#include <utility>

namespace engine {
namespace {

constexpr const char* LastResortFamily = "sans-serif";

/// The faces open in the running engine, shared by all its fonts, and the default font.
struct FontRegistry {
    FontLocator Locator;
    std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>> Faces;
    std::shared_ptr<Font> DefaultFont;

    FontFace* Open(const std::optional<FontFile>& file)
    {
        if (!file)
            return nullptr;
        return Open(*file);
    }

    FontFace* Open(const FontFile& file)
    {
        // The index is part of the key because one file can hold several faces. A failed open is
        // stored as null, so the file is not tried again.
        const auto key = std::make_pair(file.Path.string(), file.Index);
        auto found = Faces.find(key);
        if (found == Faces.end())
            found = Faces.emplace(key, FontFace::Open(file.Path, file.Index)).first;
        return found->second.get();
    }
};

FontRegistry& Registry()
{
    return Context::Current().Slot<FontRegistry>();
}

std::uint64_t CharacterKey(char32_t codePoint, FontStyle style)
{
    // The style index needs two bits, so the code point moves up by two: 'A' (65) in bold gives 65
    // * 4 + 1 = 261.
    return (static_cast<std::uint64_t>(codePoint) << 2) | static_cast<std::uint64_t>(style.Index());
}

} // namespace

Font::Font(std::vector<std::string> families)
    : _families(std::move(families))
{
}

const std::shared_ptr<Font>& Font::Default()
{
    auto& registry = Registry();
    if (!registry.DefaultFont)
        registry.DefaultFont = std::make_shared<Font>(std::vector<std::string>{"Inter", "DejaVu Sans"});
    return registry.DefaultFont;
}

const Font::StyleFaces& Font::FacesFor(FontStyle style)
{
    StyleFaces& faces = _styles[static_cast<std::size_t>(style.Index())];
    if (faces.Loaded)
        return faces;
    // Set before the search, so a style that ends up with an empty chain is not searched again
    // either.
    faces.Loaded = true;
    auto& registry = Registry();
    for (const std::string& family : _families) {
        const auto file = registry.Locator.Find(family, style);
        if (!file) {
            // Only the regular style warns; otherwise one missing family could be reported for all
            // four styles.
            if (style == FontStyle{})
                Log::Warning("[Text] the font family \"{}\" is not installed", family);
            continue;
        }
        if (FontFace* face = registry.Open(*file))
            faces.Chain.push_back(face);
    }
    if (faces.Chain.empty()) {
        if (FontFace* face = registry.Open(registry.Locator.Find(LastResortFamily, style)))
            faces.Chain.push_back(face);
    }
    return faces;
}

FontFace* Font::PrimaryFace(FontStyle style)
{
    const StyleFaces& faces = FacesFor(style);
    return faces.Chain.empty() ? nullptr : faces.Chain.front();
}

FontFace* Font::FaceFor(char32_t codePoint, FontStyle style)
{
    const std::uint64_t key = CharacterKey(codePoint, style);
    if (const auto found = _byCharacter.find(key); found != _byCharacter.end())
        return found->second;

    FontFace* chosen = ChooseFace(codePoint, style);
    // A null result is cached as well, so later calls for this character and style return it
    // without a search.
    _byCharacter.emplace(key, chosen);
    return chosen;
}

FontFace* Font::ChooseFace(char32_t codePoint, FontStyle style)
{
    for (FontFace* face : FacesFor(style).Chain) {
        if (face->HasGlyph(codePoint))
            return face;
    }
    // Asking fontconfig is slow, so it is asked once a character and only when no listed family has it.
    FontFace* covering = Registry().Open(Registry().Locator.FindCovering(codePoint, style));
    // The file may have failed to open, and the opened face is asked itself whether it maps the
    // character.
    if (covering && covering->HasGlyph(codePoint))
        return covering;
    return PrimaryFace(style);
}

std::vector<std::string> Font::Families() const
{
    std::vector<std::string> installed;
    // Looks the family up in the regular style only and opens no file.
    for (const std::string& family : _families)
        if (Registry().Locator.Find(family, FontStyle{}))
            installed.push_back(family);
    return installed;
}

} // namespace engine
