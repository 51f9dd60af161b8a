/*
 * Asks fontconfig for the best match to a family or a character and accepts the answer only if it
 * really has what was asked for. Find and FindCovering both build a request, add the style, run it
 * through Match, check the result and turn it into a FontFile with ReadMatch. Without a
 * configuration both return nothing.
 */
#include "Text/FontLocator.h"

#include "Core/Log.h"
#include "Core/Text.h"

#include <fontconfig/fontconfig.h>

namespace engine {
namespace {

/// Owns one fontconfig pattern.
struct Pattern {
    FcPattern* Handle = nullptr;
    explicit Pattern(FcPattern* handle)
        : Handle(handle)
    {
    }
    ~Pattern()
    {
        if (Handle)
            FcPatternDestroy(Handle);
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
};

void AddStyle(FcPattern* pattern, FontStyle style)
{
    FcPatternAddInteger(pattern, FC_WEIGHT, style.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, style.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Asks for scalable fonts, since FontFace::Open rejects those without outlines.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
}

std::optional<FontFile> ReadMatch(FcPattern* match)
{
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::nullopt;
    // The index keeps its initial 0 when the pattern does not name one.
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    // The strings belong to the pattern, so they are copied into the FontFile before the caller's
    // Pattern destroys it.
    return FontFile{reinterpret_cast<const char*>(file), index, family ? reinterpret_cast<const char*>(family) : ""};
}

/// True when one of the match's family names is the one asked for: fontconfig always answers with something.
bool HasFamily(FcPattern* match, std::string_view family)
{
    const std::string wanted = ToLowerAscii(family);
    FcChar8* name = nullptr;
    // A font can carry several family names, for example in different languages, so they are tried
    // until fontconfig runs out.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (ToLowerAscii(reinterpret_cast<const char*>(name)) == wanted)
            return true;
    return false;
}

} // namespace

struct FontLocator::Impl {
    FcConfig* Config = nullptr;
    ~Impl()
    {
        if (Config)
            FcConfigDestroy(Config);
    }

    Pattern Match(FcPattern* request) const
    {
        // Both substitutions must come before the match: the first applies the configuration's
        // rules, the second fills in the properties still missing. They change the request in
        // place.
        FcConfigSubstitute(Config, request, FcMatchPattern);
        FcDefaultSubstitute(request);
        FcResult result = FcResultNoMatch;
        // FcFontMatch returns a new pattern that the caller owns, hence the wrapper.
        return Pattern(FcFontMatch(Config, request, &result));
    }
};

FontLocator::FontLocator()
    : _impl(std::make_unique<Impl>())
{
    _impl->Config = FcInitLoadConfigAndFonts();
    if (!_impl->Config)
        Log::Error("[Text] fontconfig found no configuration; only fonts named by file can be used");
}

FontLocator::~FontLocator() = default;

std::optional<FontFile> FontLocator::Find(std::string_view family, FontStyle style) const
{
    if (!_impl->Config)
        return std::nullopt;
    // A string_view need not end in a zero, which fontconfig's C string requires.
    const std::string name(family);
    Pattern request(FcPatternCreate());
    FcPatternAddString(request.Handle, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    AddStyle(request.Handle, style);
    const Pattern match = _impl->Match(request.Handle);
    if (!match.Handle || !HasFamily(match.Handle, family))
        return std::nullopt;
    return ReadMatch(match.Handle);
}

std::optional<FontFile> FontLocator::FindCovering(char32_t codePoint, FontStyle style) const
{
    if (!_impl->Config)
        return std::nullopt;
    Pattern request(FcPatternCreate());
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, codePoint);
    FcPatternAddCharSet(request.Handle, FC_CHARSET, wanted);
    // The pattern keeps its own reference to the set, so this one can be released at once.
    FcCharSetDestroy(wanted);
    AddStyle(request.Handle, style);
    const Pattern match = _impl->Match(request.Handle);
    if (!match.Handle)
        return std::nullopt;
    FcCharSet* covered = nullptr;
    // The match is only the closest font and may lack the character, so its own character set
    // decides.
    if (FcPatternGetCharSet(match.Handle, FC_CHARSET, 0, &covered) != FcResultMatch
        || !FcCharSetHasChar(covered, codePoint))
        return std::nullopt;
    return ReadMatch(match.Handle);
}

} // namespace engine
