#include "Text/LayoutItems.h"

#include <algorithm>

namespace engine::layout {
namespace {

/// Advances are sums of floats; a line that fits exactly must not spill over by rounding.
constexpr float FitTolerance = 1e-4F;

float ContentWidth(const std::vector<Item>& items)
{
    float pen = 0;
    float width = 0;
    for (const Item& item : items) {
        pen += item.Advance;
        if (!item.Space && !item.LineBreak)
            width = pen;
    }
    return width;
}

} // namespace

std::vector<Line> BreakLines(std::vector<Item> items, float width)
{
    std::vector<Line> lines;
    std::size_t lineStart = 0;
    const auto close = [&](std::size_t end) {
        Line line;
        line.Items.assign(items.begin() + static_cast<std::ptrdiff_t>(lineStart),
                          items.begin() + static_cast<std::ptrdiff_t>(end));
        line.Width = ContentWidth(line.Items);
        lines.push_back(std::move(line));
        lineStart = end;
    };

    std::size_t index = 0;
    float pen = 0;
    std::size_t lastBreak = 0;
    bool haveBreak = false;
    while (index < items.size()) {
        const Item& item = items[index];
        if (item.LineBreak) {
            close(index + 1);
            index = lineStart;
            pen = 0;
            haveBreak = false;
            continue;
        }
        const bool spills = !item.Space && pen + item.Advance > width + FitTolerance && index > lineStart;
        if (spills) {
            close(haveBreak ? lastBreak + 1 : index);
            index = lineStart;
            pen = 0;
            haveBreak = false;
            continue;
        }
        pen += item.Advance;
        if (item.BreakAfter) {
            lastBreak = index;
            haveBreak = true;
        }
        ++index;
    }
    if (lineStart < items.size())
        close(items.size());
    return lines;
}

void Measure(Line& line, const StyledText& text, Font& font, const Scale& scale)
{
    line.Width = ContentWidth(line.Items);
    line.Ascent = line.Descent = line.Gap = 0;
    for (const Item& item : line.Items) {
        const CharacterStyle& style = text.StyleAt(item.Character);
        FontFace* face = font.PrimaryFace(style.Style);
        if (!face)
            continue;
        const float em = style.Size * scale.UnitsPerFontSize;
        line.Ascent = std::max(line.Ascent, face->Ascender() * em);
        line.Descent = std::max(line.Descent, -face->Descender() * em);
        line.Gap = std::max(line.Gap, (face->LineHeight() - face->Ascender() + face->Descender()) * em);
    }
}

} // namespace engine::layout
