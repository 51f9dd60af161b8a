#pragma once

#include "Text/FontFace.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// What the markup makes of one character.
struct CharacterStyle {
    FontStyle Style;
    /// The font size, in the same units as the text's own.
    float Size = 0;
    /// sRGB with alpha.
    glm::vec4 Color{1};
    /// No colour tag applies: the colour is the text's own, with the alpha that tags give it.
    bool OwnColor = true;
    bool operator==(const CharacterStyle&) const = default;
};

/// A text with its markup taken out: the characters to draw, each with its style. Line breaks are U+000A.
struct StyledText {
    std::u32string Characters;
    /// One entry a character: its index in `Styles`.
    std::vector<std::uint16_t> StyleOf;
    std::vector<CharacterStyle> Styles;

    const CharacterStyle& StyleAt(std::size_t index) const { return Styles[StyleOf[index]]; }
};

/// Takes the markup out of a text (UTF-8; invalid bytes read as U+FFFD). Tag names are read without regard to case,
/// values may stand in quotes, and each tag that opens something nests until its closing tag:
///   <b> </b>, <i> </i>          bold, italic
///   <color=#rgb|#rgba|#rrggbb|#rrggbbaa|name> </color>
///                               the colour (names: black, blue, green, orange, purple, red, white, yellow);
///                               its alpha is multiplied by the text's own, so that fading a text fades it all
///   <alpha=#aa> </alpha>        replaces the alpha of what follows
///   <size=N|N%|Nem|+N|-N> </size>
///                               the font size: absolute, or against the text's own size
///   <br>                        a line break
///   <noparse> </noparse>        what stands between is shown as written
/// Anything else, a tag with a value it cannot read, or a '<' without its '>', is shown as text. A closing tag with
/// nothing open is dropped. CR and other control characters but LF and tab are dropped; a tab reads as a space.
/// With `richText` false, only the control characters are handled.
StyledText ParseRichText(std::string_view text, const CharacterStyle& base, bool richText = true);

/// The text with only some kinds of tag left in its markup, named as above without '/' or value ("b", "color",
/// "br"...; noparse is always kept). Every other tag that `ParseRichText` would act on is taken out, and so is a
/// closing tag with nothing of its kind open; the kept kinds still open at the end are closed. So the text can be
/// set inside markup of one's own without reaching past its end or closing what encloses it. What the markup would
/// show as written stays as it is.
std::string RestrictRichText(std::string_view text, std::span<const std::string_view> keptTags);

} // namespace engine
