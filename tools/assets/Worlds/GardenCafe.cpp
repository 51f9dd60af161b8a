/*
 * Builds a café room, and also gathers the room worlds into one list. As in the cinema, a set of
 * materials comes first and is passed to the steps that add walls, screen, mirror, tables and
 * counter to one `WorldBuilder`. Meshes go in through `Place`, and the places to sit, the screen,
 * the mirror, an extra light and the spawn point through `Element`. Coordinates are written out
 * separately for mesh and element in many places, so moving furniture means changing both.
 */
#include "Worlds/RoomKit.h"
#include "Worlds/Textures.h"
#include "Worlds/Worlds.h"

#include <fmt/format.h>

#include <array>

namespace quamel::assets {

namespace {

using kit::Placement;

// 9 x 9 m and 3.4 m high: garden windows on the west (-x), the screen on the brick wall to the north (-z), a
// mirror on the east wall and the counter along the south.
constexpr float Half = 4.5F;
constexpr float Height = 3.4F;
// Both sizes are used for the framed mesh and again for the element recorded with it; the mesh
// adds 0.12, a border of 0.06 on each side.
constexpr glm::vec2 ScreenSize{3.2F, 1.8F};
constexpr glm::vec2 MirrorSize{1.0F, 1.9F};

struct CafeLooks {
    int Floor, Wall, Brick, Ceiling, Slats, Oak, Seat, Cushion, Green, Black, Brass, Shade, Pot, Leaves, View, Glass,
        Tile, Marble, Screen;
};

CafeLooks MakeLooks(WorldBuilder& w)
{
    CafeLooks m{};
    const int weave = w.Texture(textures::Weave(51));
    const int plaster = w.Texture(textures::Plaster(52));
    // One oak texture serves both the slats and the furniture, which differ in roughness.
    const int oak = w.Texture(textures::WoodGrain({0.9F, 0.76F, 0.56F}, {0.74F, 0.58F, 0.38F}, 53));
    m.Floor = w.Material("terrazzo", {{1, 1, 1}, w.Texture(textures::Terrazzo(54)), 0.5F});
    m.Wall = w.Material("white-plaster", {{0.97F, 0.96F, 0.93F}, plaster, 0.95F});
    m.Brick = w.Material("brick",
                         {{1, 1, 1}, w.Texture(textures::Brick({0.7F, 0.38F, 0.28F}, {0.86F, 0.82F, 0.76F})), 0.95F});
    m.Ceiling = w.Material("ceiling", {{0.98F, 0.97F, 0.95F}, plaster, 0.95F});
    m.Slats = w.Material("ash-slats", {{1, 1, 1}, oak, 0.6F});
    m.Oak = w.Material("oak", {{1, 1, 1}, oak, 0.55F});
    m.Seat = w.Material("sage-cloth", {{0.56F, 0.66F, 0.54F}, weave, 0.9F});
    m.Cushion = w.Material("coral-cloth", {{0.9F, 0.54F, 0.44F}, weave, 0.9F});
    m.Green = w.Material("green-paint", {{0.3F, 0.46F, 0.4F}, -1, 0.5F});
    m.Black = w.Material("black-steel", {{0.1F, 0.1F, 0.1F}, -1, 0.45F});
    m.Brass = w.Material("brass", {{0.8F, 0.62F, 0.32F}, -1, 0.35F});
    m.Shade = w.Material("opal-glass", {{0.98F, 0.96F, 0.9F}, -1, 0.2F, {0.95F, 0.85F, 0.65F}});
    m.Pot = w.Material("white-pot", {{0.92F, 0.9F, 0.86F}, -1, 0.6F});
    m.Leaves = w.Material("leaves", {{1, 1, 1}, w.Texture(textures::Foliage(55)), 0.7F});
    m.View = w.Material("garden-view", {{0.3F, 0.3F, 0.3F}, w.Texture(textures::GardenView(56)), 1.0F, {1, 1, 1}});
    m.Glass = w.Material("mirror-backing", {{0.58F, 0.6F, 0.62F}, -1, 0.1F});
    m.Tile = w.Material("green-tiles",
                        {{1, 1, 1}, w.Texture(textures::Tiles({0.36F, 0.56F, 0.5F}, {0.9F, 0.88F, 0.84F}, 8)), 0.3F});
    m.Marble = w.Material("counter-top", {{0.93F, 0.92F, 0.9F}, plaster, 0.3F});
    m.Screen = w.Material("screen-black", {{0.04F, 0.04F, 0.05F}, -1, 0.8F});
    return m;
}

void BuildShell(WorldBuilder& w, const CafeLooks& m)
{
    // Openings are in the wall's own coordinates, as left, right, bottom and top: the first spans
    // -3.65 to -1.95 and 0.5 to 2.9. The same list cuts the west wall and places its windows, so
    // holes and frames match. The centres -2.8, 0 and 2.8 return as the z of the window tables.
    std::vector<kit::Opening> windows;
    for (float x : {-2.8F, 0.0F, 2.8F})
        windows.push_back({x - 0.85F, x + 0.85F, 0.5F, 2.9F});
    // Yaw 0 faces +z and 90 faces +x, so these four placements turn the walls towards the room.
    // The trim reuses them to stay on the same faces.
    const Placement north{{0, 0, -Half}, 0};
    const Placement south{{0, 0, Half}, 180};
    const Placement west{{-Half, 0, 0}, 90};
    const Placement east{{Half, 0, 0}, -90};
    MeshBuilder walls("walls");
    walls.Use(m.Brick, 1.6F);
    kit::Wall(walls, north, {2 * Half, Height, 0.14F, {}});
    walls.Use(m.Wall, 1.5F);
    kit::Wall(walls, south, {2 * Half, Height, 0.14F, {}});
    kit::Wall(walls, west, {2 * Half, Height, 0.14F, windows});
    kit::Wall(walls, east, {2 * Half, Height, 0.14F, {}});
    kit::FloorAndCeiling(walls, {-Half, -Half}, {Half, Half}, Height, m.Floor, 1.2F, m.Ceiling, 1.5F);
    w.Place(walls);

    MeshBuilder trim("trim");
    for (const auto& hole : windows)
        kit::Window(trim, west, hole, 0.14F, m.Black, m.View);
    trim.Use(m.Tile, 1.2F);
    kit::Moulding(trim, south, 2 * Half, 0, 1.2F, 0.015F);
    trim.Use(m.Oak, 1);
    kit::Moulding(trim, east, 2 * Half, 0, 0.1F, 0.02F);
    kit::Moulding(trim, west, 2 * Half, 0, 0.1F, 0.02F);
    w.Place(trim);

    MeshBuilder slats("ceiling-slats");
    slats.Use(m.Slats, 1.5F);
    // The slats are 0.12 m high and centred 0.06 m below the ceiling, so their tops just meet it.
    // They start at x = -4.18 and follow 0.6 m apart.
    for (int i = 0; i < 14; ++i)
        slats.Box({-Half + 0.32F + 0.6F * static_cast<float>(i), Height - 0.06F, 0}, {0.08F, 0.12F, 2 * Half});
    w.Place(slats);
}

void BuildScreenAndMirror(WorldBuilder& w, const CafeLooks& m)
{
    MeshBuilder screen("screen-wall");
    const float screenY = 1.75F;
    kit::Picture(screen, {{0, screenY, -Half}, 0}, ScreenSize + glm::vec2(0.12F), 0.06F, m.Oak, m.Screen);
    kit::Bench(screen, {{0, 0, -Half + 0.3F}, 0}, 3.0F, m.Cushion, m.Oak);
    w.Place(screen);
    // The screen lies 5 cm in front of the wall, and the anchor below repeats the same point. With
    // its centre at 1.75 it reaches from 0.85 to 2.65.
    w.Element("screen", "main", {0, screenY, -Half + 0.05F}, 0, {{"width", ScreenSize.x}, {"height", ScreenSize.y}});
    w.Manifest["screen_anchor"] = {{"x", 0}, {"y", screenY}, {"z", -Half + 0.05F}, {"scale", ScreenSize.x}};
    // Three places at x = -1, 0 and 1 on the 3 m bench. Yaw 0 turns them into the room, with the
    // screen behind them.
    for (int i = 0; i < 3; ++i)
        w.Element("sit", fmt::format("screen-bench-{}", i + 1),
                  {-1.0F + 1.0F * static_cast<float>(i), 0.52F, -Half + 0.32F}, 0);

    // The mirror hangs on the east wall, between two tall plants.
    MeshBuilder mirror("mirror-frame");
    // Adding half the height to 0.2 keeps the mirror's lower edge 0.2 m above the floor whatever
    // its size; here it reaches up to 2.1. The plants stand 0.9 m to either side of its centre.
    const glm::vec3 mirrorAt{Half, 0.2F + MirrorSize.y * 0.5F, 1.6F};
    kit::Picture(mirror, {mirrorAt, -90}, MirrorSize + glm::vec2(0.12F), 0.06F, m.Brass, m.Glass);
    kit::Plant(mirror, {{Half - 0.4F, 0, 0.7F}, 0}, 1.6F, m.Pot, m.Leaves, 61);
    kit::Plant(mirror, {{Half - 0.4F, 0, 2.5F}, 90}, 1.3F, m.Pot, m.Leaves, 62);
    w.Place(mirror);
    // Moved 4 cm from the wall into the room. Yaw -90 faces -x, away from the east wall.
    w.Element("mirror", "east", {mirrorAt.x - 0.04F, mirrorAt.y, mirrorAt.z}, -90,
              {{"width", MirrorSize.x}, {"height", MirrorSize.y}, {"texture_size", 1024}});
}

void BuildTables(WorldBuilder& w, const CafeLooks& m)
{
    MeshBuilder tables("tables");
    // Window seats: a long bench under the windows and a table with a chair opposite each bench place.
    kit::Bench(tables, {{-Half + 0.3F, 0, 0}, 90}, 7.0F, m.Seat, m.Oak);
    // One counter numbers all the seats of this step. A window bench and its chair share a number
    // from 1 to 3, since only the first call raises it, and the table chairs carry on with 4 to 7.
    // The bench call must therefore stay ahead of the chair call.
    int seat = 0;
    for (float z : {-2.8F, 0.0F, 2.8F}) {
        kit::RoundTable(tables, {{-3.35F, 0, z}, 0}, 0.38F, 0.74F, m.Marble, m.Black);
        kit::Chair(tables, {{-2.6F, 0, z}, -90}, m.Oak, m.Black);
        w.Element("sit", fmt::format("window-bench-{}", ++seat), {-Half + 0.32F, 0.52F, z}, 90);
        w.Element("sit", fmt::format("window-chair-{}", seat), {-2.6F, 0.48F, z}, -90);
    }
    // The second component of `at` is the z of the table, not a height.
    for (const glm::vec2 at : {glm::vec2{0.6F, -1.6F}, glm::vec2{2.2F, 0.6F}}) {
        kit::RoundTable(tables, {{at.x, 0, at.y}, 0}, 0.42F, 0.74F, m.Oak, m.Black);
        for (float side : {-1.0F, 1.0F}) {
            // The chair on the -x side gets yaw 90 and the other -90, so both face the table
            // between them.
            kit::Chair(tables, {{at.x + side * 0.68F, 0, at.y}, side * -90.0F}, m.Seat, m.Oak);
            w.Element("sit", fmt::format("table-chair-{}", ++seat), {at.x + side * 0.68F, 0.48F, at.y}, side * -90.0F);
        }
    }
    w.Place(tables);
}

void BuildCounter(WorldBuilder& w, const CafeLooks& m)
{
    MeshBuilder counter("counter");
    // The counter is 0.6 m deep and centred 0.6 m from the wall, which leaves 0.3 m behind it. The
    // shelves share its centre at x = 0.8.
    kit::Counter(counter, {{0.8F, 0, Half - 0.6F}, 180}, {4.2F, 1.05F, 0.6F}, m.Green, m.Marble);
    counter.Use(m.Oak, 1).At(glm::mat4(1));
    for (float y : {1.5F, 2.0F})
        counter.BevelBox({0.8F, y, Half - 0.14F}, {3.4F, 0.04F, 0.26F}, 0.008F);
    // Jars and cups along the shelves.
    for (int i = 0; i < 12; ++i) {
        // Twelve jars run from x = -0.7 to 2.27, inside the shelves' span of -0.9 to 2.5.
        const float x = -0.7F + 0.27F * static_cast<float>(i);
        // Shelves 0.04 m thick at 1.5 and 2.0 have their tops at 1.52 and 2.02, where the jars
        // stand. Even jars go on the lower shelf, odd ones on the upper.
        const float y = i % 2 == 0 ? 1.52F : 2.02F;
        // Look and height both follow i % 3, giving brass 0.12, pot 0.18 and tile 0.24, while the
        // radius follows the shelf. The pattern repeats after six jars.
        counter.Use(i % 3 == 0 ? m.Brass : (i % 3 == 1 ? m.Pot : m.Tile), 0.3F);
        counter.Cylinder({x, y, Half - 0.15F}, 0.05F + 0.02F * static_cast<float>(i % 2),
                         0.12F + 0.06F * static_cast<float>(i % 3), 12);
    }
    int stool = 0;
    for (float x : {-0.6F, 0.3F, 1.2F, 2.1F}) {
        kit::Stool(counter, {{x, 0, Half - 1.25F}, 0}, 0.72F, m.Cushion, m.Black);
        // The seat height repeats the 0.72 given to the stool, and yaw 0 faces the counter.
        w.Element("sit", fmt::format("counter-stool-{}", ++stool), {x, 0.72F, Half - 1.25F}, 0);
    }
    kit::Plant(counter, {{-2.6F, 0, Half - 0.45F}, 0}, 1.1F, m.Pot, m.Leaves, 63);
    w.Place(counter);
}

} // namespace

WorldFile BuildGardenCafe()
{
    WorldBuilder w("garden-cafe");
    const CafeLooks m = MakeLooks(w);
    BuildShell(w, m);
    BuildScreenAndMirror(w, m);
    BuildTables(w, m);
    BuildCounter(w, m);
    kit::Pendant(w, {-3.35F, Height, 0}, 1.2F, m.Brass, m.Shade, 4000, 7);
    // Hangs midway between the two free tables: (0.6 + 2.2) / 2 = 1.4 and (-1.6 + 0.6) / 2 = -0.5.
    // The lamp before it hangs over the middle window table, and the one after it between the
    // stools and the counter's centre.
    kit::Pendant(w, {1.4F, Height, -0.5F}, 1.1F, m.Brass, m.Shade, 5000, 8);
    kit::Pendant(w, {0.8F, Height, Half - 1.0F}, 1.0F, m.Brass, m.Shade, 4000, 7);
    // Set at the mirror's z and 0.8 m into the room, so the light falls in front of the glass.
    w.Element("light", "mirror-glow", {Half - 0.8F, 2.4F, 1.6F}, 0,
              {{"kind", "point"}, {"intensity", 1.2}, {"range", 5}, {"color", {1.0, 0.92, 0.82}}});
    w.Element("spawn", "entrance", {0.4F, 0, 2.0F}, 180);
    w.Manifest["name"] = "Garden Café";
    w.Manifest["description"] = "A bright café with garden windows, a screen on the brick wall and a mirror.";
    w.Manifest["author"] = "QUAMEL";
    w.Manifest["version"] = "1.0";
    w.Manifest["max_users"] = 12;
    // Repeats the "entrance" element above; the two must stay equal.
    w.Manifest["spawn"] = {{"x", 0.4}, {"y", 0}, {"z", 2.0}, {"rot_y", 180}};
    w.Manifest["world_scale"] = 1;
    w.Manifest["lighting"] = {{"realtime_only", true},
                              {"ambient_color", {0.95, 0.95, 0.92}},
                              {"ambient_intensity", 1.0},
                              {"exposure_baseline", 0.0},
                              {"fog_enabled", false}};
    return w.Finish();
}

// Builds both rooms afresh at each call, the cinema first. A new room has to be added here to be
// part of the list.
std::vector<WorldFile> BuildRoomWorlds()
{
    std::vector<WorldFile> worlds;
    worlds.push_back(BuildCinemaLounge());
    worlds.push_back(BuildGardenCafe());
    return worlds;
}

} // namespace quamel::assets
