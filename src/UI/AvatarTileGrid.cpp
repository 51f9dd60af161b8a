/*
 * Builds a grid of tile objects under a container from a list of view data, replacing the grid of
 * the previous render. Render first drops the tiles its state lists, then LayoutFor turns the
 * container's width into a column count and an inset. BuildTile places each tile from its index
 * and calls the smaller Build functions for the thumbnail, the text and, where wanted, the corner
 * buttons and the download overlay. The finished objects go into the state, which links one render
 * to the next. Tile positions run from the container's top left corner, with y negative downward.
 */
#include "UI/AvatarTileGrid.h"

#include "Canvas/Button.h"
#include "Canvas/ElementBuilders.h"
#include "Canvas/Image.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Render/Texture.h"
#include "Scene/Object.h"
#include "UI/AvatarTileSprites.h"
#include "UI/UIInteractionFeedback.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quamel {
namespace {

using engine::ui::AddElement;
using engine::ui::AddImage;
using engine::ui::Button;
using engine::ui::ColorBlock;
using engine::ui::Image;
using engine::ui::Label;
using engine::ui::Place;
using engine::ui::RectTransform;

// From one tile's left edge to the next it is 200 + 12 = 212 units, and from one row's top to the
// next 240 + 12 = 252.
constexpr float ColumnPitch = AvatarTileGrid::TileW + AvatarTileGrid::TileGap;
constexpr float RowPitch = AvatarTileGrid::TileH + AvatarTileGrid::TileGap;
/// What a container that has not been laid out yet is taken to be.
constexpr float UnlaidWidth = 680;
constexpr float BottomPadding = 20;
constexpr float FadeSeconds = 0.08F;

constexpr glm::vec2 TopLeft{0, 1};
constexpr glm::vec2 TopRight{1, 1};
constexpr glm::vec2 BottomLeft{0, 0};
constexpr glm::vec2 BottomRight{1, 0};
constexpr glm::vec2 Middle{0.5F, 0.5F};

constexpr float ThumbInset = 10;
constexpr float ThumbHeight = 180;
constexpr float TextInset = 8;
constexpr float CornerSize = 40;
constexpr float CornerMargin = 6;
constexpr float RingOutset = 2;
constexpr float IconInset = 7;

constexpr glm::vec4 RingColor{1, 1, 1, 0.18F};
constexpr glm::vec4 DimColor{0, 0, 0, 0.55F};
constexpr glm::vec4 ProgressTextColor{1, 1, 1, 0.96F};
constexpr glm::vec4 CornerShade{0.03F, 0.03F, 0.05F, 0.82F};

constexpr const char* LibraryMark = " \u00B7 \u2713 in library";
constexpr std::int64_t BytesPerMegabyte = 1'048'576;
constexpr std::int64_t BytesPerKilobyte = 1024;

/// Where the tiles go: how many to a row and how far the first row starts in, so that a short one is centred.
struct GridLayout {
    int Columns = 1;
    float Inset = 0;
};

/// One corner button: where it sits, what it shows and in which colours.
struct CornerLook {
    const char* Name;
    glm::vec2 Corner;
    std::shared_ptr<engine::Texture> (*Icon)();
    glm::vec4 IconColor;
    glm::vec4 Background;
};

const CornerLook FavoriteOn{
    "FavoriteBtn",
    TopRight,
    &AvatarTileSprites::Star,
    AvatarTileGrid::FavoriteGold,
    {AvatarTileGrid::FavoriteGold.r * 0.35F, AvatarTileGrid::FavoriteGold.g * 0.3F, 0.05F, 0.95F}};
const CornerLook FavoriteOff{"FavoriteBtn", TopRight, &AvatarTileSprites::Star, {1, 1, 1, 0.92F}, CornerShade};
const CornerLook Delete{"DeleteBtn", TopLeft, &AvatarTileSprites::Trash, {1, 0.55F, 0.55F, 1}, CornerShade};

// Columns is at least 1 as long as there is a tile, which Render ensures by returning early on an
// empty list; both BuildTile and Render divide by it. A width of 680 with many tiles gives
// floor(692 / 212) = 3 columns, a row of 624 and an inset of 28. With two tiles it gives 2
// columns, a row of 412 and an inset of 134.
GridLayout LayoutFor(float width, std::size_t tiles)
{
    // Written as a negation so that a NaN width is caught too.
    if (!(width > 0))
        width = UnlaidWidth;
    // The last tile of a row needs no gap after it, so one gap is added before dividing: 624 units
    // hold exactly 3 tiles, as 636 / 212 = 3.
    const float fit = std::floor((width + AvatarTileGrid::TileGap) / ColumnPitch);
    // More columns than tiles would change nothing but the count, which a huge width would overflow.
    const auto most = static_cast<float>(tiles);
    GridLayout layout;
    layout.Columns = std::isfinite(fit) && fit >= 1 ? static_cast<int>(std::min(fit, most)) : 1;
    const auto used = static_cast<float>(layout.Columns);
    const float rowWidth = used * AvatarTileGrid::TileW + (used - 1) * AvatarTileGrid::TileGap;
    // A container narrower than a tile still gets one column, and the clamp keeps that tile at the
    // left edge instead of shifting it out by a negative inset.
    layout.Inset = std::max((width - rowWidth) / 2, 0.0F);
    return layout;
}

/// At most one decimal, none when it would be 0: "1 MB", "1.5 MB".
std::string OneDecimal(float value)
{
    // Rounding to tenths first lets a nearly whole value lose its decimal: 2.04 becomes 20 tenths
    // and prints as "2", while 1.46 becomes 15 and prints as "1.5".
    const long long tenths = std::llround(static_cast<double>(value) * 10);
    if (tenths % 10 == 0)
        return fmt::format("{}", tenths / 10);
    return fmt::format("{}.{}", tenths / 10, std::abs(tenths % 10));
}

// 1,572,864 bytes give "1.5 MB" and 1,536 give "1.5 KB"; exactly 1,048,576 already counts as
// megabytes.
std::string SizeText(std::int64_t size)
{
    if (size >= BytesPerMegabyte)
        return OneDecimal(static_cast<float>(size) / static_cast<float>(BytesPerMegabyte)) + " MB";
    return OneDecimal(static_cast<float>(size) / static_cast<float>(BytesPerKilobyte)) + " KB";
}

// The caller's own text wins over the size, and a size of 0 or less leaves plain "VRM". The
// library mark is added in each of these cases.
std::string MetaText(const AvatarTileGrid::TileVM& tile)
{
    const std::string mark = tile.inLibrary ? LibraryMark : "";
    if (!tile.meta_text.empty())
        return tile.meta_text + mark;
    if (tile.size > 0)
        return "VRM \u00B7 " + SizeText(tile.size) + mark;
    return "VRM" + mark;
}

/// A whole percentage, halves to the even neighbour as the default rounding mode does.
int Percentage(float progress)
{
    // 12.5 becomes 12 and 37.5 becomes 38. The caller must rule out NaN first, as casting it to
    // int is undefined.
    return static_cast<int>(std::nearbyint(progress * 100));
}

// Returns the label so that the caller can still change it, as the download overlay does to centre
// its text.
Label& AddLine(RectTransform& rect, std::string text, float fontSize, bool bold, glm::vec4 color)
{
    Label& label = engine::ui::AddTextLine(rect, std::move(text), fontSize, color, engine::HorizontalAlignment::Left,
                                           engine::VerticalAlignment::Midline);
    label.Style.Bold = bold;
    return label;
}

void AddFeedback(engine::Object& object)
{
    if (!object.GetComponent<UIInteractionFeedback>())
        object.AddComponent<UIInteractionFeedback>();
}

Button& AddButton(engine::Object& object, Image& target, const ColorBlock& colors, const std::function<void()>& onClick)
{
    auto& button = object.AddComponent<Button>();
    button.TargetGraphic = &target;
    button.Colors = colors;
    // Calling an empty std::function throws, so an empty one is not subscribed; a tile without
    // OnTap still gets its colours and feedback.
    if (onClick)
        button.OnClick.Subscribe(&button, onClick);
    AddFeedback(object);
    return button;
}

// A selected tile has the same colour idle, lit and pressed, so hovering does not hide the
// selection. The disabled colour is half as bright with the alpha kept.
ColorBlock TileColors(bool selected)
{
    const glm::vec4 idle = selected ? AvatarTileGrid::TileSelected : AvatarTileGrid::TileBg;
    const glm::vec4 lit = selected ? AvatarTileGrid::TileSelected : AvatarTileGrid::TileBgHover;
    const glm::vec4 bg = AvatarTileGrid::TileBg;
    return {idle, lit, AvatarTileGrid::TileSelected, {bg.r * 0.5F, bg.g * 0.5F, bg.b * 0.5F, bg.a}, FadeSeconds};
}

/// A control's colour in each state replaces its graphic's, so the corner buttons' tints are applied to their
/// background here: brighter under the ray, darker when pressed, faded when disabled.
ColorBlock CornerColors(glm::vec4 background)
{
    // The alpha is multiplied as well, so only the disabled tint changes it: CornerShade goes from
    // 0.82 to 0.41.
    const auto tint = [background](float rgb, float alpha) { return background * glm::vec4(rgb, rgb, rgb, alpha); };
    return {background, tint(1.2F, 1), tint(0.85F, 1), tint(0.5F, 0.5F), FadeSeconds};
}

void BuildThumb(RectTransform& tile, const AvatarTileGrid::TileVM& vm)
{
    // Anchored to both top corners, the rectangle takes its width from the tile: 200 - 20 = 180,
    // the same as its height, so the picture area is square.
    RectTransform& rect = Place(AddElement(tile.Object(), "Thumb"), TopLeft, TopRight, {0.5F, 1}, {0, -ThumbInset},
                                {-2 * ThumbInset, ThumbHeight});
    // White leaves a picture's own colours unchanged; without a picture the image is an opaque
    // fill slightly darker than the tile.
    const glm::vec4 placeholder{glm::vec3(AvatarTileGrid::TileBg) * 0.85F, 1};
    AddImage(rect, vm.thumb ? glm::vec4(1) : placeholder, false, vm.thumb);
}

void BuildNameStrip(RectTransform& tile, const AvatarTileGrid::TileVM& vm)
{
    RectTransform& name =
        Place(AddElement(tile.Object(), "Name"), BottomLeft, BottomRight, {0.5F, 0}, {0, 22}, {-2 * TextInset, 38});
    AddLine(name, vm.display_name, 18, true, AvatarTileGrid::TileText);
    RectTransform& meta =
        Place(AddElement(tile.Object(), "Meta"), BottomLeft, BottomRight, {0.5F, 0}, {0, 4}, {-2 * TextInset, 20});
    AddLine(meta, MetaText(vm), 12, false, AvatarTileGrid::TileTextDim);
}

void BuildCornerButton(RectTransform& tile, const CornerLook& look, const std::function<void()>& onClick)
{
    // The x offset points inward from either side, but y always goes down, so this suits the two
    // top corners only. The corner is also the pivot, which keeps the 40 unit button inside the
    // tile.
    const glm::vec2 inward{look.Corner.x > 0.5F ? -CornerMargin : CornerMargin, -CornerMargin};
    RectTransform& rect = Place(AddElement(tile.Object(), look.Name), look.Corner, look.Corner, look.Corner, inward,
                                glm::vec2(CornerSize));
    Image& background = AddImage(rect, look.Background, true, AvatarTileSprites::Circle());
    AddButton(rect.Object(), background, CornerColors(look.Background), onClick);

    // The ring is a translucent disc of 44 units, 2 wider on each side than the button; the icon's
    // inset leaves it 26.
    RectTransform& ring = AddElement(rect.Object(), "Ring");
    ring.Stretch(-RingOutset);
    AddImage(ring, RingColor, false, AvatarTileSprites::Circle());
    RectTransform& icon = AddElement(rect.Object(), "Icon");
    icon.Stretch(IconInset);
    AddImage(icon, look.IconColor, false, look.Icon());
}

void BuildDownloadOverlay(RectTransform& tile, float progress)
{
    // NaN passes through std::clamp unchanged and would reach the integer cast in Percentage, so
    // it becomes 0 first. Label and bar both use p and so agree.
    const float p = std::isnan(progress) ? 0.0F : std::clamp(progress, 0.0F, 1.0F);

    RectTransform& dim = AddElement(tile.Object(), "DownloadDim");
    dim.Stretch();
    AddImage(dim, DimColor, false);

    RectTransform& label =
        Place(AddElement(tile.Object(), "ProgressLabel"), {0, 0.5F}, {1, 0.5F}, Middle, {0, 8}, {-2 * TextInset, 28});
    Label& text = AddLine(label, fmt::format("Downloading  {}%", Percentage(p)), 14, true, ProgressTextColor);
    text.Alignment = engine::HorizontalAlignment::Center;

    RectTransform& track = Place(AddElement(tile.Object(), "ProgressTrack"), BottomLeft, BottomRight, {0.5F, 0}, {0, 4},
                                 {-2 * TextInset, 8});
    AddImage(track, DimColor, false);
    // The bar's length lies in its right anchor, not in its size: at p = 0.25 it covers 46 of the
    // track's 184 units. An update in place has to move that anchor.
    RectTransform& fill = Place(AddElement(track.Object(), "ProgressFill"), {0, 0}, {p, 1}, {0, 0.5F}, {0, 0}, {0, 0});
    AddImage(fill, AvatarTileGrid::TileSelected, false);
}

engine::Object& BuildTile(engine::Object& container, const AvatarTileGrid::TileVM& vm, std::size_t index,
                          const GridLayout& grid)
{
    const auto columns = static_cast<std::size_t>(grid.Columns);
    // Index 4 with 3 columns and an inset of 28 is row 1, column 1, placed at x = 28 + 212 = 240
    // and y = -252.
    const auto row = static_cast<float>(index / columns);
    const auto column = static_cast<float>(index % columns);
    RectTransform& tile = Place(AddElement(container, "Tile_" + (vm.key.empty() ? std::to_string(index) : vm.key)),
                                TopLeft, TopLeft, TopLeft, {grid.Inset + column * ColumnPitch, -row * RowPitch},
                                {AvatarTileGrid::TileW, AvatarTileGrid::TileH});
    Image& background = AddImage(tile, vm.isSelected ? AvatarTileGrid::TileSelected : AvatarTileGrid::TileBg, true);
    AddButton(tile.Object(), background, TileColors(vm.isSelected), vm.OnTap);

    BuildThumb(tile, vm);
    BuildNameStrip(tile, vm);
    if (vm.OnToggleFavorite)
        BuildCornerButton(tile, vm.favorited ? FavoriteOn : FavoriteOff, vm.OnToggleFavorite);
    if (vm.OnDelete)
        BuildCornerButton(tile, Delete, vm.OnDelete);
    if (vm.isDownloading)
        BuildDownloadOverlay(tile, vm.downloadProgress);
    return tile.Object();
}

void RemoveTiles(AvatarTileGrid::RenderState& state)
{
    for (const engine::Ref<engine::Object>& listed : state.rows) {
        engine::Object* tile = listed.Get();
        if (!tile)
            continue;
        // Destruction waits for the end of the frame; until then the old tile must neither draw, take rays, nor be
        // found by its name under the container in place of the new one.
        tile->SetActive(false);
        tile->Transform.SetParent(nullptr, false);
        engine::Destroy(tile);
    }
    // The caller's state outlives this render, so entries left here would be gone through again by
    // the next one.
    state.rows.clear();
}

} // namespace

void AvatarTileGrid::Render(RectTransform* container, std::span<const TileVM> tiles, RenderState* state)
{
    if (!container)
        return;
    // Without a state the list starts empty, so no tile is removed, and the references to the new
    // tiles are dropped on return.
    RenderState scratch;
    RenderState& built = state ? *state : scratch;
    // Comes before the check for an empty list, so that such a list still clears the old tiles.
    RemoveTiles(built);
    if (tiles.empty())
        return;

    const GridLayout grid = LayoutFor(container->CanvasRect().Size().x, tiles.size());
    for (std::size_t i = 0; i < tiles.size(); ++i)
        built.rows.emplace_back(&BuildTile(container->Object(), tiles[i], i, grid));

    const auto columns = static_cast<std::size_t>(grid.Columns);
    // Rounded up so that a partly filled last row counts: 7 tiles in 3 columns make (7 + 2) / 3 =
    // 3 rows and a height of 720 + 24 + 20 = 764.
    const auto rows = static_cast<float>((tiles.size() + columns - 1) / columns);
    container->SizeDelta.y = rows * TileH + (rows - 1) * TileGap + BottomPadding;
}

} // namespace quamel
