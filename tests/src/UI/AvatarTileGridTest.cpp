/*
 * Checks the avatar tile grid from its layout numbers up to a rendered picture.
 * AvatarTileGrid::Render turns a list of TileVM into child objects of a container and records them
 * in a RenderState, whose rows follow the order of the list; passing the same state again lets
 * Render replace the earlier tiles. The tests reach a tile through those rows and its parts
 * through their object names, so renaming a part breaks the lookups here. Separate tests cover the
 * procedural sprites pixel by pixel, and the last one draws a whole grid inside a scroll view.
 */
#include "UI/AvatarTileGrid.h"
#include "Canvas/Button.h"
#include "Canvas/Canvas.h"
#include "Canvas/EventSystem.h"
#include "Canvas/Image.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Canvas/ScrollView.h"
#include "Render/Texture.h"
#include "Scene/Object.h"
#include "UI/AvatarTileSprites.h"
#include "engine/Render/RenderFixture.h"

#include <sstream>
#include <string>
#include <vector>

using namespace quamel;
using engine::ui::RectTransform;
using TileVM = AvatarTileGrid::TileVM;

namespace {

class AvatarTileGridTest : public render_test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        engine::Object& panel = World().Create("Panel");
        Panel = &panel.AddComponent<engine::ui::Canvas>();
        Panel->Size = {760, 600};
        // At 0.001 a canvas unit is a millimetre, so the panel is 0.76 m by 0.6 m in the world.
        Panel->Scale = 0.001F;
    }

    /// A container hung from the canvas's top left corner, `width` wide.
    RectTransform& Container(float width)
    {
        auto& rect = World().Create("Content", &Panel->Transform()).AddComponent<RectTransform>();
        // With anchors and pivot in the top left corner, a new SizeDelta makes the container grow
        // to the right and downwards while that corner stays put.
        rect.AnchorMin = rect.AnchorMax = rect.Pivot = {0, 1};
        rect.SizeDelta = {width, 50};
        return rect;
    }

    static std::vector<TileVM> Tiles(int count)
    {
        std::vector<TileVM> tiles(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            tiles[static_cast<std::size_t>(i)].key = "avatar" + std::to_string(i);
        return tiles;
    }

    /// The object at a path of names below `from`, such as "FavoriteBtn/Icon"; null when one is missing.
    static engine::Object* At(engine::Object& from, const std::string& path)
    {
        engine::Transform* walk = &from.Transform;
        std::stringstream parts(path);
        // A missing name makes walk null, which ends the loop before the next Find and leads to
        // the null result.
        for (std::string name; walk && std::getline(parts, name, '/');)
            walk = walk->Find(name);
        return walk ? &walk->Owner() : nullptr;
    }

    static std::vector<std::string> ChildNames(const engine::Object& object)
    {
        std::vector<std::string> names;
        for (const engine::Transform* child : object.Transform.Children())
            names.push_back(child->Owner().Name);
        return names;
    }

    static std::string TextOf(engine::Object& tile, const std::string& path)
    {
        engine::Object* object = At(tile, path);
        return object ? object->GetComponent<engine::ui::Label>()->Text : "(missing)";
    }

    engine::ui::Canvas* Panel = nullptr;
};

// One container width and tile count with the expected left inset of the first tile and the number
// of columns used to place the last one.
struct LayoutCase {
    float Width;
    int Tiles;
    float Inset;
    int Columns;
};

TEST_F(AvatarTileGridTest, TilesFillAsManyColumnsAsFitAndAShortRowIsCentred)
{
    // A tile is 200 wide with a gap of 12, so 680 holds three: 3 * 200 + 2 * 12 = 624, which
    // leaves (680 - 624) / 2 = 28 on each side. A single tile gets (680 - 200) / 2 = 240. At 100
    // wide there is still one column, and the inset stops at 0 instead of going to -50.
    const LayoutCase cases[] = {
        {680, 3, 28, 3}, {680, 7, 28, 3}, {680, 1, 240, 1}, {424, 2, 6, 2},
        {424, 3, 6, 2},  {100, 2, 0, 1},  {0, 3, 28, 3}, // not laid out yet: taken as 680
    };
    for (const LayoutCase& c : cases) {
        RectTransform& content = Container(c.Width);
        AvatarTileGrid::RenderState state;
        AvatarTileGrid::Render(&content, Tiles(c.Tiles), &state);
        const std::string label = std::to_string(c.Width) + " wide, " + std::to_string(c.Tiles) + " tiles";
        ASSERT_EQ(state.rows.size(), static_cast<std::size_t>(c.Tiles)) << label;
        const auto* first = state.rows.front()->GetComponent<RectTransform>();
        EXPECT_EQ(first->AnchoredPosition, glm::vec2(c.Inset, 0)) << label;
        EXPECT_EQ(first->SizeDelta, glm::vec2(200, 240)) << label;
        EXPECT_EQ(first->AnchorMin, glm::vec2(0, 1)) << label;
        EXPECT_EQ(first->Pivot, glm::vec2(0, 1)) << label;
        const auto* last = state.rows.back()->GetComponent<RectTransform>();
        const int index = c.Tiles - 1;
        // The steps are tile plus gap, 212 across and 252 down, with y negative because the grid
        // grows downwards. For seven tiles in three columns the last index is 6, so column 0 and
        // row 2 give (28, -504): a short last row under full ones starts at the common inset and
        // is not centred. The division must stay an integer one to give the row.
        EXPECT_EQ(last->AnchoredPosition, glm::vec2(c.Inset + static_cast<float>(index % c.Columns) * 212,
                                                    -static_cast<float>(index / c.Columns) * 252))
            << label;
        // Removes this case's container and its tiles before the next case builds a new one under
        // the same panel.
        engine::Destroy(&content.Object());
        Step();
    }
}

TEST_F(AvatarTileGridTest, TheContainerGrowsToItsRowsAndKeepsItsHeightWhenEmptied)
{
    RectTransform& content = Container(680);
    AvatarTileGrid::RenderState state;
    AvatarTileGrid::Render(&content, Tiles(7), &state);
    // Seven tiles in three columns need three rows: 3 * 240 + 2 * 12 = 744, and 20 more make 764.
    EXPECT_EQ(content.SizeDelta, glm::vec2(680, 764));

    AvatarTileGrid::Render(&content, {}, &state);
    EXPECT_TRUE(state.rows.empty());
    EXPECT_TRUE(content.Object().Transform.Children().empty());
    EXPECT_EQ(content.SizeDelta, glm::vec2(680, 764));
}

TEST_F(AvatarTileGridTest, RenderingAgainReplacesTheTilesAtOnce)
{
    RectTransform& content = Container(680);
    AvatarTileGrid::RenderState state;
    AvatarTileGrid::Render(&content, Tiles(5), &state);
    // A Ref rather than a plain pointer, because it can still be asked after the object is
    // destroyed and then tests as false.
    const engine::Ref<engine::Object> old = state.rows.front();
    AvatarTileGrid::Render(&content, Tiles(4), &state);

    // Before the frame ends, the old tiles are already out of the container, so a lookup by name finds the new one.
    EXPECT_EQ(content.Object().Transform.Children().size(), 4U);
    EXPECT_EQ(content.Object().Transform.Find("Tile_avatar0"), &state.rows.front()->Transform);
    // The old tile is switched off at once but lives until the Step below, so code that still
    // holds it in this frame finds an inactive object, not a dead one.
    EXPECT_FALSE(old->ActiveSelf());
    Step();
    EXPECT_FALSE(old);
    EXPECT_EQ(state.rows.size(), 4U);

    // Without a state the earlier tiles stay; without a container nothing happens.
    AvatarTileGrid::Render(&content, Tiles(2), nullptr);
    // Four tiles from the last call plus two new ones: with a null state Render has no record of
    // what to remove.
    EXPECT_EQ(content.Object().Transform.Children().size(), 6U);
    AvatarTileGrid::Render(nullptr, Tiles(2), &state);
    EXPECT_EQ(state.rows.size(), 4U);
}

TEST_F(AvatarTileGridTest, TilesAreNamedByKeyOrIndexAndHoldTheirPartsInDrawingOrder)
{
    std::vector<TileVM> tiles = Tiles(5);
    // A tile without a key takes its index for a name, here "Tile_4".
    tiles[4].key.clear();
    // The two buttons are built only for tiles whose callbacks are set, and the overlay parts only
    // during a download. Tile 0 has all of them and tile 1 none, which gives the eight and the
    // three children expected below.
    tiles[0].OnToggleFavorite = [] {};
    tiles[0].OnDelete = [] {};
    tiles[0].isDownloading = true;
    RectTransform& content = Container(680);
    AvatarTileGrid::RenderState state;
    AvatarTileGrid::Render(&content, tiles, &state);

    EXPECT_EQ(state.rows[4]->Name, "Tile_4");
    EXPECT_EQ(state.rows[1]->Name, "Tile_avatar1");
    // Children are drawn in this order, later ones on top, so the dimming covers the picture and
    // the buttons, and the progress parts lie above the dimming.
    EXPECT_EQ(ChildNames(*state.rows[0]), (std::vector<std::string>{"Thumb", "Name", "Meta", "FavoriteBtn", "DeleteBtn",
                                                                    "DownloadDim", "ProgressLabel", "ProgressTrack"}));
    EXPECT_EQ(ChildNames(*At(*state.rows[0], "FavoriteBtn")), (std::vector<std::string>{"Ring", "Icon"}));
    EXPECT_NE(At(*state.rows[0], "ProgressTrack/ProgressFill"), nullptr);
    EXPECT_EQ(ChildNames(*state.rows[1]), (std::vector<std::string>{"Thumb", "Name", "Meta"}));
}

// A byte size, an optional text that takes the place of the type and size, the library flag, and
// the line expected from them.
struct MetaCase {
    std::int64_t Size;
    const char* MetaText;
    bool InLibrary;
    const char* Expected;
};

TEST_F(AvatarTileGridTest, TheMetaLineShowsTheSizeOrTheGivenTextAndTheLibraryMark)
{
    // Sizes count in steps of 1024 with at most one decimal. One byte under a megabyte is still
    // shown in kilobytes and rounds to 1024 KB; 1,280 bytes are 1.25 KB and round up to 1.3. A
    // size of zero or less is left out, and a given text replaces "VRM" and the size but not the
    // library mark.
    const MetaCase cases[] = {
        {1'048'575, "", false, "VRM \u00B7 1024 KB"},
        {1'048'576, "", false, "VRM \u00B7 1 MB"},
        {1'572'864, "", true, "VRM \u00B7 1.5 MB \u00B7 \u2713 in library"},
        {1'280, "", false, "VRM \u00B7 1.3 KB"},
        {500, "", false, "VRM \u00B7 0.5 KB"},
        {0, "", true, "VRM \u00B7 \u2713 in library"},
        {-5, "", false, "VRM"},
        {2'000'000, "by Sam \u00B7 CC0", true, "by Sam \u00B7 CC0 \u00B7 \u2713 in library"},
        {2'000'000, "<b>by Sam</b>", false, "<b>by Sam</b>"},
    };
    std::vector<TileVM> tiles;
    for (const MetaCase& c : cases) {
        TileVM& tile = tiles.emplace_back();
        tile.size = c.Size;
        tile.meta_text = c.MetaText;
        tile.inLibrary = c.InLibrary;
    }
    tiles.front().display_name = "<color=red>Ann</color>";
    AvatarTileGrid::RenderState state;
    AvatarTileGrid::Render(&Container(680), tiles, &state);

    for (std::size_t i = 0; i < tiles.size(); ++i) {
        auto* meta = At(*state.rows[i], "Meta")->GetComponent<engine::ui::Label>();
        EXPECT_EQ(meta->Text, cases[i].Expected);
        // Rich text must be off, since a given text may contain tags, and these should appear as
        // plain characters.
        EXPECT_FALSE(meta->RichText);
    }
    // Names come from other people and are shown as written.
    auto* name = At(*state.rows[0], "Name")->GetComponent<engine::ui::Label>();
    EXPECT_EQ(name->Text, "<color=red>Ann</color>");
    EXPECT_FALSE(name->RichText);
    EXPECT_EQ(TextOf(*state.rows[1], "Name"), "");
}

// A progress value with the label text and the bar fraction it should give.
struct ProgressCase {
    float Progress;
    const char* Label;
    float Fill;
};

TEST_F(AvatarTileGridTest, TheDownloadOverlayRoundsHalvesToEvenAndClampsTheBar)
{
    // 0.125 is 12.5 percent and shows 12, while 0.135 is 13.5 and shows 14: halves go to the even
    // number. The bar keeps the unrounded fraction, and values outside 0 to 1 are clamped for both
    // the label and the bar.
    const ProgressCase cases[] = {
        {0.125F, "Downloading  12%", 0.125F}, {0.135F, "Downloading  14%", 0.135F}, {0.4F, "Downloading  40%", 0.4F},
        {1.5F, "Downloading  100%", 1},       {-1, "Downloading  0%", 0},
    };
    std::vector<TileVM> tiles;
    for (const ProgressCase& c : cases) {
        TileVM& tile = tiles.emplace_back();
        tile.isDownloading = true;
        tile.downloadProgress = c.Progress;
    }
    AvatarTileGrid::RenderState state;
    AvatarTileGrid::Render(&Container(680), tiles, &state);

    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(TextOf(*state.rows[i], "ProgressLabel"), cases[i].Label);
        const auto* fill = At(*state.rows[i], "ProgressTrack/ProgressFill")->GetComponent<RectTransform>();
        // The bar's length is set by its right anchor, a fraction of the track, so it follows the
        // track's width without a size of its own.
        EXPECT_EQ(fill->AnchorMax, glm::vec2(cases[i].Fill, 1)) << cases[i].Label;
    }
}

TEST_F(AvatarTileGridTest, ACornerButtonTakesTheRayAboveItsTileAndCallsItsOwnCallback)
{
    int taps = 0;
    int favourites = 0;
    std::vector<TileVM> tiles(1);
    tiles[0].OnTap = [&] { ++taps; };
    tiles[0].OnToggleFavorite = [&] { ++favourites; };
    tiles[0].isDownloading = true;
    AvatarTileGrid::RenderState state;
    AvatarTileGrid::Render(&Container(680), tiles, &state);
    Step();

    engine::Object& tile = *state.rows[0];
    engine::Object& favourite = *At(tile, "FavoriteBtn");
    // Shoots a ray from one metre in front of the object's centre straight at the panel, which
    // faces -z, and returns what the event system hits.
    const auto aimAt = [this](engine::Object& object) {
        const glm::vec2 centre = object.GetComponent<RectTransform>()->CanvasRect().Center();
        const glm::vec3 point = Panel->CanvasToWorld(centre);
        return engine::ui::EventSystem::Raycast(point - glm::vec3(0, 0, 1), {0, 0, 1}, 5);
    };
    const auto onFavourite = aimAt(favourite);
    ASSERT_TRUE(onFavourite);
    // The button lies inside the tile's area, so both could take this ray; the button has to win,
    // or a tap on the star would select the avatar.
    EXPECT_EQ(onFavourite->Target.Get(), &favourite);
    // The download overlay lets the ray through to the tile.
    const auto onThumb = aimAt(*At(tile, "Thumb"));
    ASSERT_TRUE(onThumb);
    EXPECT_EQ(onThumb->Target.Get(), &tile);

    // Each button is raised once and each counter ends at one, so a press on the corner button
    // does not also count as a tap on the tile.
    favourite.GetComponent<engine::ui::Button>()->OnClick.Raise();
    tile.GetComponent<engine::ui::Button>()->OnClick.Raise();
    EXPECT_EQ(favourites, 1);
    EXPECT_EQ(taps, 1);
}

TEST_F(AvatarTileGridTest, TheSpritesAreDrawnOnceAnEngineWithTheirExactPixels)
{
    const auto circle = AvatarTileSprites::Circle();
    const auto star = AvatarTileSprites::Star();
    const auto trash = AvatarTileSprites::Trash();
    // A second call returns the same texture rather than drawing it again.
    EXPECT_EQ(AvatarTileSprites::Circle(), circle);
    EXPECT_EQ(circle->Name, "ProceduralCircle");
    EXPECT_EQ(star->Name, "ProceduralStar");
    EXPECT_EQ(trash->Name, "ProceduralTrash");
    for (const auto& sprite : {circle, star, trash}) {
        EXPECT_EQ(sprite->Width(), 64);
        EXPECT_EQ(sprite->Height(), 64);
        EXPECT_FALSE(sprite->Mipmaps());
    }

    struct PixelCase {
        const engine::Texture* Sprite;
        int X, Y, Alpha;
    };
    // Rows count from the bottom, so row 61 is near the top of the star. The circle's values fit a
    // radius of 32 around (31.5, 31.5) that fades over its last pixel: (63, 32) is 31.504 away,
    // and 0.496 * 255 gives 126. At (9, 9) the distance is 31.82, which leaves 46, and (8, 8) is
    // already outside.
    const PixelCase pixels[] = {
        {circle.get(), 32, 32, 255},
        {circle.get(), 0, 0, 0},
        {circle.get(), 63, 32, 126},
        {circle.get(), 32, 0, 126},
        {circle.get(), 8, 8, 0},
        {circle.get(), 9, 9, 46},
        // The top point ends in one pixel at row 61; the notch between the lower points is at 19.2.
        {star.get(), 32, 61, 255},
        {star.get(), 31, 61, 0},
        {star.get(), 32, 62, 0},
        {star.get(), 31, 60, 255},
        {star.get(), 33, 60, 255},
        {star.get(), 30, 60, 0},
        {star.get(), 32, 21, 255},
        {star.get(), 32, 17, 0},
        {star.get(), 32, 32, 255},
        // Rectangles run from their low corner to just before their high one.
        {trash.get(), 6, 47, 255},
        {trash.get(), 56, 51, 255},
        {trash.get(), 57, 47, 0},
        {trash.get(), 6, 52, 0},
        {trash.get(), 23, 56, 255},
        {trash.get(), 27, 30, 0},
        {trash.get(), 21, 12, 255},
        {trash.get(), 22, 40, 255},
        {trash.get(), 22, 41, 0},
    };
    for (const PixelCase& p : pixels) {
        const glm::u8vec4 texel = p.Sprite->GetPixel(p.X, p.Y);
        EXPECT_EQ(static_cast<int>(texel.a), p.Alpha) << p.Sprite->Name << " at " << p.X << ", " << p.Y;
        // Transparent pixels are white as well, so filtering along an edge mixes in no dark fringe
        // and a tint colours the whole shape evenly.
        EXPECT_EQ(glm::ivec3(texel), glm::ivec3(255)) << p.Sprite->Name << " at " << p.X << ", " << p.Y;
    }

    // A new engine draws its own, for the GPU of the old one is gone.
    Restart();
    std::string error;
    ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    // The test still holds the old circle, so the new texture can't reuse its address and the
    // comparison means what it says.
    EXPECT_NE(AvatarTileSprites::Circle(), circle);
}

TEST_F(AvatarTileGridTest, TheFillPaintsBetweenPairsOfCrossingsAndIgnoresAnOddOne)
{
    // A square from x 1.5 to 5.5 (ends round to 2 and 6) and rows 2 to 4, sampled at the rows' own heights.
    const glm::vec2 square[] = {{1.5F, 1.5F}, {5.5F, 1.5F}, {5.5F, 4.5F}, {1.5F, 4.5F}};
    // Both rounded ends are painted, so columns 2 to 6 make five pixels, one more than the
    // square's width of 4.
    const auto filled = AvatarTileSprites::FillPolygon(8, square);
    std::string rows;
    // Goes from the top row down, so that the text reads like the upright picture.
    for (int y = 7; y >= 0; --y) {
        for (int x = 0; x < 8; ++x)
            rows += filled->GetPixel(x, y).a == 255 ? '#' : '.';
        rows += '\n';
    }
    EXPECT_EQ(rows, "........\n"
                    "........\n"
                    "........\n"
                    "..#####.\n"
                    "..#####.\n"
                    "..#####.\n"
                    "........\n"
                    "........\n");

    // Past the edges the ends are clamped into the texture.
    const glm::vec2 wide[] = {{-10, -10}, {20, -10}, {20, 20}, {-10, 20}};
    // The crossings at -10 and 20 become columns 0 and 3 of the four, and the whole texture is
    // filled up to its corners.
    const auto clamped = AvatarTileSprites::FillPolygon(4, wide);
    EXPECT_EQ(clamped->GetPixel(0, 0).a, 255);
    EXPECT_EQ(clamped->GetPixel(3, 3).a, 255);
}

/// A thumbnail of two colours, so that a mirrored or upside-down picture shows.
std::shared_ptr<engine::Texture> TwoToneThumb(glm::u8vec4 top, glm::u8vec4 bottom)
{
    auto texture = std::make_shared<engine::Texture>(16, 16, true, false);
    texture->Wrap = engine::WrapMode::Clamp;
    // Rows from 8 up are the top half. The bottom half is split into the given colour on the left
    // and light grey on the right, so a left-right flip shows there and an upside-down picture
    // shows in the top colour.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texture->SetPixel(x, y, y >= 8 ? top : (x < 8 ? bottom : glm::u8vec4(240, 240, 240, 255)));
    texture->Apply();
    return texture;
}

TEST_F(AvatarTileGridTest, AGridInAScrollViewLooksRight)
{
    Panel->Size = {720, 560};
    engine::Object& back = World().Create("Back", &Panel->Transform());
    back.AddComponent<RectTransform>().Stretch();
    back.AddComponent<engine::ui::Image>().Color = UIBrand::Surface;

    auto& viewport = World().Create("Viewport", &Panel->Transform()).AddComponent<RectTransform>();
    // 20 off each side leaves 680 by 520, so this grid has the three columns of the layout cases.
    viewport.Stretch(20);
    viewport.Object().AddComponent<engine::ui::Image>().Color = {0, 0, 0, 0.2F};
    auto& content = World().Create("Content", &viewport.Object().Transform).AddComponent<RectTransform>();
    // Stretched across the viewport, the content takes its width from there, and a SizeDelta.x of
    // 0 means exactly that width. The pivot at the top makes the height that Render sets extend
    // downwards.
    content.AnchorMin = {0, 1};
    content.AnchorMax = {1, 1};
    content.Pivot = {0.5F, 1};
    content.SizeDelta = {0, 0};
    auto& scroll = Panel->Object().AddComponent<engine::ui::ScrollView>();
    scroll.Viewport = &viewport;
    scroll.Content = &content;

    const char* names[] = {"Ann", "Bo", "Quinn the Wanderer of Far Lands", "Sam", "Dee", "Lu", "Max"};
    std::vector<TileVM> tiles;
    // Mixes the states in one picture: favourites at 0, 3 and 6, thumbnails on the even tiles, and
    // one tile in the library. Selection, download and a given meta text are added after the loop.
    for (int i = 0; i < 7; ++i) {
        TileVM& tile = tiles.emplace_back();
        tile.key = std::to_string(i);
        tile.display_name = names[i];
        tile.size = 1'048'576LL * (i + 2) + 400'000;
        tile.OnToggleFavorite = [] {};
        tile.OnDelete = [] {};
        tile.favorited = i % 3 == 0;
        tile.inLibrary = i == 3;
        if (i % 2 == 0)
            tile.thumb = TwoToneThumb({90, 160, 230, 255}, {230, 120, 60, 255});
    }
    tiles[2].display_name = "Quinn the Wanderer of Far Lands!"; // 32 characters
    tiles[1].isSelected = true;
    tiles[4].isDownloading = true;
    tiles[4].downloadProgress = 0.4F;
    tiles[5].meta_text = "by <i>Lu</i> \u00B7 CC0";
    AvatarTileGrid::RenderState state;
    AvatarTileGrid::Render(&content, tiles, &state);
    Step(1.0 / 72, 3);
    // The same three rows as above, taller than the 520 units of the viewport, so the content has
    // something to scroll.
    EXPECT_EQ(content.SizeDelta.y, 764);

    // Seen from 0.485 m with a 60 degree view, the 720 x 560 panel fills the picture a pixel to the unit.
    engine::Camera& camera = MakeCamera({0, 0, -0.48497F}, {0, 0, 1}, 60);
    const auto pixels = Render(camera, "avatar-tile-grid", 720, 560);
    ASSERT_TRUE(pixels.Ok);
    const auto seen = [&](engine::Object& object, glm::vec2 fraction) {
        const engine::ui::UiRect rect = object.GetComponent<RectTransform>()->CanvasRect();
        // Canvas coordinates start at the panel's centre, and adding half its size moves the
        // origin to the lower left corner of the picture. The fraction counts from the lower left
        // of the object, so {0.5, 0.75} is in its upper half.
        const glm::vec2 point = rect.Min + rect.Size() * fraction + glm::vec2(360, 280);
        return Pixel(pixels, static_cast<int>(point.x), static_cast<int>(point.y));
    };
    // Adding 0.5 before the cut to integers rounds each channel to the nearest value.
    const glm::ivec4 selection = glm::ivec4(glm::vec4(UIBrand::Selected) * 255.0F + 0.5F);
    // 0.03 of the 200 wide tile is 6 units in from its left edge, where the selection colour shows
    // beside the tile's contents.
    EXPECT_THAT(seen(*state.rows[1], {0.03F, 0.5F}), render_test::RgbNear(selection, 4));
    // The thumbnail is upright and the right way round: blue above, orange at the bottom left.
    engine::Object& thumb = *At(*state.rows[0], "Thumb");
    EXPECT_THAT(seen(thumb, {0.5F, 0.75F}), render_test::RgbNear(glm::ivec4(90, 160, 230, 255), 4));
    EXPECT_THAT(seen(thumb, {0.25F, 0.25F}), render_test::RgbNear(glm::ivec4(230, 120, 60, 255), 4));
    // A favourite's star is gold.
    const glm::ivec4 star = seen(*At(*state.rows[0], "FavoriteBtn/Icon"), {0.5F, 0.5F});
    // Wide bounds are enough here: much red and little blue tell gold from a white or grey star
    // without fixing the exact shade.
    EXPECT_GT(star.r, 200);
    EXPECT_LT(star.b, 120);
}

} // namespace
