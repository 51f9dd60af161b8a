/*
 * Holds the keyboard panel's key tables, sizes and colours, and turns them into canvas elements.
 * Build sizes the canvas, adds the background and the text box with its text, placeholder and
 * count, then calls BuildKeys. That walks the rows from KeyRows and makes one button with a label
 * per key. Each button hands its table entry to Press, so the tables decide both the look and the
 * action of a key. The text labels, the shift button and the labels of the character keys are kept
 * in members.
 */
#include "Canvas/Button.h"
#include "Canvas/Canvas.h"
#include "Canvas/ElementBuilders.h"
#include "Canvas/Image.h"
#include "Canvas/KeyboardPanel.h"
#include "Canvas/KeyboardPanelKeys.h"
#include "Canvas/Label.h"
#include "Canvas/RectMask.h"
#include "Canvas/RectTransform.h"
#include "Scene/Object.h"
#include "Xr/SystemKeyboard.h"

#include <glm/common.hpp>

#include <array>
#include <numeric>
#include <string>

namespace engine::ui {
namespace {

// The unshifted character is also the name, so Char("q", "Q") becomes the object "Key_q". The null
// caption marks a key that shows what it types.
constexpr KeyboardKey Char(const char* lower, const char* upper)
{
    return {lower, lower, upper, nullptr, 1, KeyAction::Type};
}

// A key that works through its action rather than by typing; it needs a caption, as BuildKeys
// would otherwise label it with Lower.
constexpr KeyboardKey Control(const char* name, const char* caption, float width, KeyAction action)
{
    return {name, "", "", caption, width, action};
}

// Typed like a character, but the caption makes BuildKeys use the word size and leave the label
// out of _keyLabels.
constexpr KeyboardKey Space(float width)
{
    return {"Space", " ", " ", "space", width, KeyAction::Type};
}

// Every row adds up to ten letter widths, which keeps both edges of the keyboard straight. A
// change to one key's width has to be made up within its row.
constexpr std::array<KeyboardKey, 10> Digits{Char("1", "!"), Char("2", "@"), Char("3", "#"), Char("4", "$"),
                                             Char("5", "%"), Char("6", "^"), Char("7", "&"), Char("8", "*"),
                                             Char("9", "("), Char("0", ")")};
constexpr std::array<KeyboardKey, 10> TopLetters{Char("q", "Q"), Char("w", "W"), Char("e", "E"), Char("r", "R"),
                                                 Char("t", "T"), Char("y", "Y"), Char("u", "U"), Char("i", "I"),
                                                 Char("o", "O"), Char("p", "P")};
// Nine letters and the hyphen key make up the ten widths.
constexpr std::array<KeyboardKey, 10> HomeLetters{Char("a", "A"), Char("s", "S"), Char("d", "D"), Char("f", "F"),
                                                  Char("g", "G"), Char("h", "H"), Char("j", "J"), Char("k", "K"),
                                                  Char("l", "L"), Char("-", "_")};
// Seven letters and two keys of 1.5 make 7 + 3 = 10 widths.
constexpr std::array<KeyboardKey, 9> BottomLetters{Control("Shift", "\u21E7", 1.5F, KeyAction::Shift),
                                                   Char("z", "Z"),
                                                   Char("x", "X"),
                                                   Char("c", "C"),
                                                   Char("v", "V"),
                                                   Char("b", "B"),
                                                   Char("n", "N"),
                                                   Char("m", "M"),
                                                   Control("Backspace", "\u232B", 1.5F, KeyAction::Backspace)};
constexpr std::array<KeyboardKey, 6> SingleLineSpaceRow{
    Control("Cancel", "Cancel", 1.5F, KeyAction::Cancel), Char(",", ";"), Space(4), Char(".", ":"), Char("?", "/"),
    Control("Done", "Done", 1.5F, KeyAction::Done)};
// Enter takes one width from the space bar, 3 instead of 4, so the row is still ten widths and
// Cancel and Done stay where they are in the other layout.
constexpr std::array<KeyboardKey, 7> MultilineSpaceRow{Control("Cancel", "Cancel", 1.5F, KeyAction::Cancel),
                                                       Char(",", ";"),
                                                       Space(3),
                                                       Char(".", ":"),
                                                       Char("?", "/"),
                                                       Control("Enter", "\u21B5", 1, KeyAction::Enter),
                                                       Control("Done", "Done", 1.5F, KeyAction::Done)};

// The spans point into the arrays above, which last as long as the program, so keys may be held by
// pointer or reference.
constexpr std::array<std::span<const KeyboardKey>, 5> SingleLineRows{Digits, TopLetters, HomeLetters, BottomLetters,
                                                                     SingleLineSpaceRow};
constexpr std::array<std::span<const KeyboardKey>, 5> MultilineRows{Digits, TopLetters, HomeLetters, BottomLetters,
                                                                    MultilineSpaceRow};

/// The panel in canvas units, about 0.45 m wide in the world.
constexpr glm::vec2 PanelSize{1000, 544};
constexpr float PanelScale = 0.00045F;
// Equal to what a row of ten widths leaves at each side, (1000 - 952) / 2 = 24, so the text box
// lines up with the keys.
constexpr float Margin = 24;
constexpr float TextBoxTop = 20;
constexpr float TextBoxHeight = 100;
constexpr float TextInset = 16;
// Comes to 140. Five rows take 5 * 68 + 4 * 10 = 380 and end at 520, leaving 24 below them in the
// panel's 544. PanelSize is a plain number and does not follow when a row or a height changes.
constexpr float KeysTop = TextBoxTop + TextBoxHeight + 20;
constexpr float KeyUnit = 88;
constexpr float KeyGap = 8;
constexpr float KeyHeight = 68;
constexpr float RowGap = 10;

constexpr float TextSize = 30;
constexpr float CountSize = 18;
constexpr float CharacterKeySize = 32;
constexpr float WordKeySize = 24;

constexpr glm::vec4 PanelColor{0.10F, 0.10F, 0.13F, 0.96F};
constexpr glm::vec4 TextBoxColor{0.05F, 0.05F, 0.07F, 1};
constexpr glm::vec4 TextColor{0.96F, 0.96F, 1, 1};
constexpr glm::vec4 DimTextColor{0.65F, 0.65F, 0.72F, 1};

// A key of several widths also covers the gaps it spans, so the row measures as if it were made of
// single keys: ten widths give 10 * 88 + 9 * 8 = 952, however they are shared out.
float RowWidth(std::span<const KeyboardKey> row)
{
    const float units = std::accumulate(row.begin(), row.end(), 0.0F,
                                        [](float sum, const KeyboardKey& key) { return sum + key.Width; });
    return units * KeyUnit + (units - 1) * KeyGap;
}

} // namespace

std::span<const std::span<const KeyboardKey>> KeyRows(bool multiline)
{
    return multiline ? std::span<const std::span<const KeyboardKey>>(MultilineRows)
                     : std::span<const std::span<const KeyboardKey>>(SingleLineRows);
}

// Mixes towards white instead of multiplying, so that dark keys brighten visibly: a channel of
// 0.24 becomes 0.354 at 0.15 and 0.506 at 0.35. The fourth colour is the base at half brightness
// and half alpha.
ColorBlock KeyColors(glm::vec4 base)
{
    const auto lighter = [base](float toWhite) {
        return glm::vec4(glm::mix(glm::vec3(base), glm::vec3(1), toWhite), 1);
    };
    return {base, lighter(0.15F), lighter(0.35F), {glm::vec3(base) * 0.5F, 0.5F}, 0.06F};
}

// The panel's object must already have its Canvas, which is used here without a check. The
// keyboard is only read for its settings.
void KeyboardPanel::Build(const SystemKeyboard& keyboard)
{
    auto& canvas = *Object().GetComponent<Canvas>();
    canvas.Size = PanelSize;
    canvas.Scale = PanelScale;

    auto& background = AddElement(Object(), "Background");
    background.Stretch();
    // The panel catches the rays between its keys, so that nothing behind it is pressed by a near miss.
    AddImage(background, PanelColor, true);

    // Hung from the panel's top edge and stretched across it; the negative width takes a margin
    // off each side, 1000 - 48 = 952.
    auto& box = Place(AddElement(Object(), "TextBox"), {0, 1}, {1, 1}, {0.5F, 1}, {0, -TextBoxTop},
                      {-2 * Margin, TextBoxHeight});
    AddImage(box, TextBoxColor, false);
    box.Object().AddComponent<RectMask>();
    // Centred by the line's height rather than by what is drawn, so that the text does not jump as letters with
    // descenders come and go.
    const VerticalAlignment vertical =
        keyboard.Settings().Multiline ? VerticalAlignment::Bottom : VerticalAlignment::Middle;
    // With several lines the text sits on the bottom of the box, so lines that no longer fit run
    // out at the top and the last one stays in view.
    auto& text = AddElement(box.Object(), "Text");
    text.Stretch(TextInset);
    _text = &AddTextLine(text, "", TextSize, TextColor, HorizontalAlignment::Left, vertical);
    // The shown text is cut to fit already, at its front; the box's mask takes care of the rest.
    _text->Overflow = TextOverflow::Overflow;
    // Takes the same inset, size and alignment as the text, so that typing starts exactly where
    // the placeholder stood.
    auto& placeholder = AddElement(box.Object(), "Placeholder");
    placeholder.Stretch(TextInset);
    _placeholder = &AddTextLine(placeholder, keyboard.Settings().Placeholder, TextSize, DimTextColor,
                                HorizontalAlignment::Left, vertical);
    // Pinned by its own bottom right corner to that of the box, 16 units in and 6 up.
    auto& count = Place(AddElement(box.Object(), "Count"), {1, 0}, {1, 0}, {1, 0}, {-TextInset, 6}, {160, 26});
    _count = &AddTextLine(count, "", CountSize, DimTextColor, HorizontalAlignment::Right, VerticalAlignment::Bottom);

    BuildKeys(Object(), keyboard.Settings().Multiline);
}

void KeyboardPanel::BuildKeys(engine::Object& parent, bool multiline)
{
    // Measured downwards from the panel's top edge, and negated when placed because canvas y runs
    // up.
    float top = KeysTop;
    for (const std::span<const KeyboardKey> row : KeyRows(multiline)) {
        float left = (PanelSize.x - RowWidth(row)) / 2;
        for (const KeyboardKey& key : row) {
            // A key of 1.5 widths is 1.5 * 88 + 0.5 * 8 = 136 units wide, which takes in half a
            // gap.
            const float width = key.Width * KeyUnit + (key.Width - 1) * KeyGap;
            auto& rect = Place(AddElement(parent, std::string("Key_") + key.Name), {0, 1}, {0, 1}, {0, 1}, {left, -top},
                               {width, KeyHeight});
            left += width + KeyGap;

            // True for keys whose face is the character they type, the ones that differ with
            // shift.
            const bool typesCharacter = key.Action == KeyAction::Type && !key.Caption;
            // Done, Cancel and the space bar are labelled in words; the rest in a character or a symbol.
            const bool showsWord = key.Action == KeyAction::Done || key.Action == KeyAction::Cancel
                                   || (key.Action == KeyAction::Type && key.Caption);
            const glm::vec4 base = key.Action == KeyAction::Done   ? AccentColor
                                   : key.Action == KeyAction::Type ? KeyColor
                                                                   : ControlKeyColor;
            Image& face = AddImage(rect, base, true);
            auto& button = rect.Object().AddComponent<Button>();
            button.TargetGraphic = &face;
            button.Colors = KeyColors(base);
            // Capturing the key by reference is sound because it lives in the constant tables, not
            // in this loop.
            button.OnClick.Subscribe(this, [this, &key] { Press(key); });
            if (key.Action == KeyAction::Shift)
                _shift = &button;

            auto& caption = AddElement(rect.Object(), "Label");
            caption.Stretch();
            Label& label =
                AddTextLine(caption, key.Caption ? key.Caption : key.Lower, showsWord ? WordKeySize : CharacterKeySize,
                            TextColor, HorizontalAlignment::Center, VerticalAlignment::Middle);
            // Keeps the label with its key, so that the face can be switched between Lower and
            // Upper, as from "1" to "!".
            if (typesCharacter)
                _keyLabels.emplace_back(&label, &key);
        }
        top += KeyHeight + RowGap;
    }
}

} // namespace engine::ui
