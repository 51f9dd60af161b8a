/*
 * Builds a furnished living room from code and returns it as a finished WorldFile. BuildHomeWorld
 * creates one WorldBuilder, and MakeLooks registers textures and materials on it first, because
 * the other steps refer to them by the integer indices it returns. The shell, mirror wall, lounge
 * and side walls then fill named MeshBuilders through the kit helpers and hand them over with
 * Place, while lamps go straight to the WorldBuilder. Interactive spots such as seats, the mirror
 * and the spawn point are added as Elements whose coordinates repeat those of the furniture by
 * hand, so moving a piece means moving its element too.
 */
#include "Worlds/RoomKit.h"
#include "Worlds/Textures.h"
#include "Worlds/Worlds.h"

#include <array>

namespace quamel::assets {

namespace {

using kit::Placement;

// The living room runs 8 m along x and 6 m along z; the mirror hangs on the far wall (z = -3), so that a user
// in the middle of the room looks straight at it, 3 m away.
constexpr float HalfWidth = 4;
constexpr float HalfDepth = 3;
constexpr float Height = 2.9F;
constexpr glm::vec2 MirrorSize{1.2F, 2.1F};
// Equals half of the 0.16 m that BuildMirrorWall adds around the mirror, so the frame's lower edge
// lands exactly on the floor. Raising it lifts the frame off the floor.
constexpr float MirrorBottom = 0.08F;

// Material indices handed out by one WorldBuilder, so they mean nothing to another builder. Books
// is an array because a bookcase takes the whole set of colours, while loose books pick a single
// entry.
struct HomeLooks {
    int Floor, Wall, AccentWall, Ceiling, Trim, Walnut, Oak, Sofa, SofaCushion, Mustard, Rug, Brass, BlackMetal, Shade,
        Ceramic, Pot, Leaves, View, MirrorGlass, Linen, PaintingA, PaintingB, PaintingC;
    std::array<int, 5> Books;
};

// Registers each look on the builder and keeps the index it returns. The plaster and weave
// textures are made once and shared by several looks, which differ by their own colour. Looks
// whose texture brings its own colours, such as the floor, walnut and rug, pass plain white
// instead, and those without a texture pass -1 in its place.
HomeLooks MakeLooks(WorldBuilder& w)
{
    HomeLooks m{};
    const int plaster = w.Texture(textures::Plaster(3));
    const int weave = w.Texture(textures::Weave(5));
    const int grain = w.Texture(textures::WoodGrain({0.62F, 0.42F, 0.26F}, {0.4F, 0.25F, 0.15F}, 8));
    const int oak = w.Texture(textures::WoodGrain({0.84F, 0.68F, 0.48F}, {0.66F, 0.5F, 0.32F}, 9));
    m.Floor = w.Material("oak-floor", {{1, 1, 1}, w.Texture(textures::Floorboards({1, 1, 1}, 4)), 0.6F});
    m.Wall = w.Material("cream-plaster", {{0.96F, 0.91F, 0.84F}, plaster, 0.95F});
    m.AccentWall = w.Material("sage-plaster", {{0.62F, 0.68F, 0.58F}, plaster, 0.95F});
    m.Ceiling = w.Material("ceiling", {{0.97F, 0.95F, 0.92F}, plaster, 0.95F});
    m.Trim = w.Material("white-trim", {{0.95F, 0.93F, 0.9F}, -1, 0.5F});
    m.Walnut = w.Material("walnut", {{1, 1, 1}, grain, 0.55F});
    m.Oak = w.Material("oak", {{1, 1, 1}, oak, 0.6F});
    m.Sofa = w.Material("teal-velvet", {{0.2F, 0.42F, 0.44F}, weave, 0.9F});
    m.SofaCushion = w.Material("teal-cushion", {{0.24F, 0.48F, 0.5F}, weave, 0.9F});
    m.Mustard = w.Material("mustard-wool", {{0.84F, 0.62F, 0.26F}, weave, 0.9F});
    m.Rug = w.Material(
        "rug",
        {{1, 1, 1}, w.Texture(textures::Rug({0.88F, 0.8F, 0.68F}, {0.66F, 0.3F, 0.2F}, {0.2F, 0.26F, 0.4F})), 0.95F});
    m.Brass = w.Material("brass", {{0.78F, 0.6F, 0.3F}, -1, 0.35F});
    m.BlackMetal = w.Material("black-metal", {{0.12F, 0.12F, 0.12F}, -1, 0.5F});
    m.Shade = w.Material("lamp-shade", {{0.96F, 0.9F, 0.78F}, weave, 0.9F, {0.75F, 0.6F, 0.4F}});
    m.Ceramic = w.Material("ceramic", {{0.45F, 0.58F, 0.62F}, -1, 0.3F});
    m.Pot = w.Material("terracotta", {{0.72F, 0.42F, 0.3F}, -1, 0.85F});
    m.Leaves = w.Material("leaves", {{1, 1, 1}, w.Texture(textures::Foliage(6)), 0.7F});
    m.View = w.Material("window-view", {{0.3F, 0.3F, 0.3F}, w.Texture(textures::CountryView(7)), 1.0F, {1, 1, 1}});
    m.MirrorGlass = w.Material("mirror-backing", {{0.55F, 0.58F, 0.6F}, -1, 0.1F});
    m.Linen = w.Material("linen", {{0.9F, 0.84F, 0.74F}, weave, 0.95F});
    m.PaintingA =
        w.Material("painting-hills",
                   {{1, 1, 1},
                    w.Texture(textures::Painting({0.9F, 0.72F, 0.5F}, {0.78F, 0.42F, 0.3F}, {0.3F, 0.36F, 0.42F}, 11)),
                    0.9F});
    m.PaintingB =
        w.Material("painting-sea",
                   {{1, 1, 1},
                    w.Texture(textures::Painting({0.72F, 0.82F, 0.86F}, {0.32F, 0.5F, 0.6F}, {0.86F, 0.78F, 0.6F}, 12)),
                    0.9F});
    m.PaintingC =
        w.Material("painting-dusk",
                   {{1, 1, 1},
                    w.Texture(textures::Painting({0.5F, 0.36F, 0.5F}, {0.86F, 0.56F, 0.4F}, {0.26F, 0.24F, 0.3F}, 13)),
                    0.9F});
    const std::array<glm::vec3, 5> bookColours = {
        {{0.62F, 0.2F, 0.18F}, {0.18F, 0.3F, 0.46F}, {0.86F, 0.78F, 0.6F}, {0.3F, 0.46F, 0.32F}, {0.82F, 0.56F, 0.2F}}};
    // The loop runs over bookColours but writes into Books, so the two arrays must keep the same
    // length, 5 here.
    for (std::size_t i = 0; i < bookColours.size(); ++i)
        m.Books[i] = w.Material("book-" + std::to_string(i), {bookColours[i], -1, 0.7F});
    return m;
}

/// Walls with two windows on the left (-x), trims, ceiling beams, floor and ceiling.
void BuildShell(WorldBuilder& w, const HomeLooks& m)
{
    // Openings are given in the wall's own coordinates: from X0 to X1 along the wall, then the
    // lower and upper height. The same two values cut the holes, place the windows and position
    // the curtains, so a change here moves all three together.
    const kit::Opening left{-2.0F, -0.7F, 0.8F, 2.35F};
    const kit::Opening right{0.7F, 2.0F, 0.8F, 2.35F};
    // Each placement turns the wall's local +z towards the middle of the room: yaw 90 makes it +x
    // for the west wall, 180 makes it -z for the front wall.
    const Placement back{{0, 0, -HalfDepth}, 0};
    const Placement front{{0, 0, HalfDepth}, 180};
    const Placement west{{-HalfWidth, 0, 0}, 90};
    const Placement east{{HalfWidth, 0, 0}, -90};
    MeshBuilder walls("walls");
    walls.Use(m.AccentWall, 1.5F);
    kit::Wall(walls, back, {2 * HalfWidth, Height, 0.12F, {}});
    walls.Use(m.Wall, 1.5F);
    kit::Wall(walls, front, {2 * HalfWidth, Height, 0.12F, {}});
    kit::Wall(walls, west, {2 * HalfDepth, Height, 0.12F, {left, right}});
    kit::Wall(walls, east, {2 * HalfDepth, Height, 0.12F, {}});
    kit::FloorAndCeiling(walls, {-HalfWidth, -HalfDepth}, {HalfWidth, HalfDepth}, Height, m.Floor, 0.9F, m.Ceiling,
                         1.5F);
    w.Place(walls);

    MeshBuilder trim("trim");
    trim.Use(m.Trim, 1);
    for (const auto& [wall, length] : {std::pair{back, 2 * HalfWidth}, std::pair{front, 2 * HalfWidth},
                                       std::pair{west, 2 * HalfDepth}, std::pair{east, 2 * HalfDepth}}) {
        // The lower strip rises from the floor to 0.12 m. The upper one starts at 2.82 m and is
        // 0.08 m high, so it ends at the 2.9 m ceiling.
        kit::Moulding(trim, wall, length, 0, 0.12F, 0.02F);
        kit::Moulding(trim, wall, length, Height - 0.08F, 0.08F, 0.05F);
    }
    for (const auto& hole : {left, right})
        kit::Window(trim, west, hole, 0.12F, m.Trim, m.View);
    w.Place(trim);

    MeshBuilder beams("beams");
    beams.Use(m.Walnut, 1.2F);
    // The centre lies half a beam below the ceiling, so the top face touches it at 2.9 m and the
    // underside hangs at 2.72 m.
    for (float z : {-1.8F, 0.0F, 1.8F})
        beams.BevelBox({0, Height - 0.09F, z}, {2 * HalfWidth, 0.18F, 0.16F}, 0.015F);
    w.Place(beams);

    MeshBuilder curtains("curtains");
    // Hangs a curtain 0.22 m outside both edges of each window. At yaw 90 the wall's local +x
    // points along world -z, hence the -x: the edge at X0 = -2.0 gives x = -2.22 and a curtain at
    // z = 2.22. The windows are symmetric about the middle, so a wrong sign would show up once one
    // of them is moved.
    for (const auto& hole : {left, right})
        for (float x : {hole.X0 - 0.22F, hole.X1 + 0.22F})
            kit::Curtain(curtains, {{-HalfWidth, 0, -x}, 90}, 0.45F, 2.55F, m.Linen);
    // At replaces the transform, so the identity makes the rod's coordinates room coordinates
    // again, whatever placement was set for the curtains. The rod runs from z = -2.5 to 2.5, past
    // the outermost curtains at 2.22.
    curtains.Use(m.Brass, 1).At(glm::mat4(1));
    curtains.Box({-HalfWidth + 0.09F, 2.6F, 0}, {0.025F, 0.025F, 5.0F});
    w.Place(curtains);
}

/// The full-height mirror in its oak frame, flanked by bookcases, sconces and plants.
void BuildMirrorWall(WorldBuilder& w, const HomeLooks& m)
{
    const float wallZ = -HalfDepth;
    MeshBuilder frame("mirror-frame");
    // 0.08 + 2.1 / 2 = 1.13 m, shared by the frame and the mirror element so that they stay
    // concentric.
    const float centreY = MirrorBottom + MirrorSize.y * 0.5F;
    kit::Picture(frame, {{0, centreY, wallZ}, 0}, MirrorSize + glm::vec2(0.16F), 0.08F, m.Oak, m.MirrorGlass);
    w.Place(frame);
    // The element takes its size from MirrorSize without the frame margin, and sits 4 cm in front
    // of the wall plane, at z = -2.96.
    w.Element("mirror", "main", {0, centreY, wallZ + 0.04F}, 0,
              {{"width", MirrorSize.x}, {"height", MirrorSize.y}, {"texture_size", 1024}});

    MeshBuilder shelves("bookcases");
    for (float x : {-2.3F, 2.3F})
        kit::Bookcase(shelves, {{x, 0, wallZ + 0.19F}, 0}, {1.3F, 2.15F, 0.36F}, m.Walnut, m.Books, x < 0 ? 21U : 22U);
    w.Place(shelves);
    // At 1 m from the centre the sconces fall between the frame, which ends at 0.68 m, and the
    // bookcases, which begin at 1.65 m.
    for (float x : {-1.0F, 1.0F})
        kit::Sconce(w, {{x, 1.75F, wallZ}, 0}, m.Brass, m.Shade, 2500);

    MeshBuilder plants("mirror-wall-plants");
    kit::Plant(plants, {{-3.5F, 0, wallZ + 0.45F}, 0}, 1.5F, m.Pot, m.Leaves, 31);
    kit::Plant(plants, {{3.55F, 0, wallZ + 0.4F}, 40}, 1.2F, m.Pot, m.Leaves, 32);
    w.Place(plants);
}

/// The sofa against the near wall, behind the user: what the mirror shows over their shoulder.
void BuildLounge(WorldBuilder& w, const HomeLooks& m)
{
    const float sofaZ = HalfDepth - 0.52F;
    MeshBuilder lounge("lounge");
    kit::Sofa(lounge, {{0, 0, sofaZ}, 180}, 2.3F, m.Sofa, m.SofaCushion, m.Walnut);
    // The identity transform lets the cushions be placed in room coordinates after the turned
    // sofa. At yaw 180 the sofa faces the mirror, so adding to z moves the cushions towards its
    // back.
    lounge.Use(m.Mustard, 0.5F).At(glm::mat4(1));
    for (float x : {-0.82F, 0.82F})
        lounge.BevelBox({x, 0.68F, sofaZ + 0.2F}, {0.42F, 0.38F, 0.14F}, 0.07F);
    kit::CoffeeTable(lounge, {{0, 0, 1.55F}, 0}, {1.2F, 0.42F, 0.62F}, m.Walnut, m.Walnut);
    kit::Rug(lounge, {{0, 0, 0.6F}, 0}, {3.4F, 2.6F}, m.Rug);
    kit::Sideboard(lounge, {{1.6F, 0, HalfDepth - 0.3F}, 180}, {0.5F, 0.55F, 0.45F}, m.Oak, m.Oak, m.BlackMetal);
    // The Use calls below change the material and leave this transform alone, so one At serves
    // both books and the vase.
    lounge.Use(m.Books[1], 0.3F).At(glm::mat4(1));
    lounge.Box({0.1F, 0.445F, 1.5F}, {0.3F, 0.04F, 0.22F});
    lounge.Use(m.Books[2], 0.3F);
    // Stacked on the first book: that one spans 0.425 to 0.465 m in height, and this one 0.465 to
    // 0.495 m.
    lounge.Box({0.12F, 0.48F, 1.52F}, {0.26F, 0.03F, 0.2F});
    lounge.Use(m.Ceramic, 0.3F);
    // Stands on the table top at 0.42 m. The profile starts at radius 0, which closes the bottom,
    // and ends at 0.03, which leaves the mouth open.
    lounge.Lathe({-0.3F, 0.42F, 1.58F},
                 std::array<glm::vec2, 5>{{{0, 0}, {0.06F, 0}, {0.08F, 0.1F}, {0.04F, 0.2F}, {0.03F, 0.22F}}}, 14);
    kit::Picture(lounge, {{0, 1.65F, HalfDepth}, 180}, {1.5F, 0.95F}, 0.05F, m.Walnut, m.PaintingA);
    w.Place(lounge);
    kit::TableLamp(w, {{1.6F, 0.55F, HalfDepth - 0.3F}, 0}, m.Ceramic, m.Shade, 2500);
    // Seats -1, 0 and 1 become sofa-1 to sofa-3 at x = -0.62, 0 and 0.62, facing the mirror like
    // the sofa.
    for (int seat = -1; seat <= 1; ++seat)
        w.Element("sit", "sofa-" + std::to_string(seat + 2), {0.62F * static_cast<float>(seat), 0.53F, sofaZ + 0.1F},
                  180);
}

/// The reading corner by the windows and the sideboard wall opposite.
void BuildSides(WorldBuilder& w, const HomeLooks& m)
{
    MeshBuilder corner("reading-corner");
    kit::Armchair(corner, {{-3.2F, 0, 1.9F}, 125}, m.Mustard, m.Walnut);
    kit::Plant(corner, {{-3.55F, 0, 2.6F}, 0}, 0.9F, m.Pot, m.Leaves, 33);
    w.Place(corner);
    kit::FloorLamp(w, {{-3.55F, 0, 1.2F}, 0}, m.BlackMetal, m.Shade, 3500);
    w.Element("sit", "armchair", {-3.18F, 0.56F, 1.92F}, 125);

    const float wallX = HalfWidth;
    MeshBuilder east("sideboard-wall");
    // The plant, book and lamp below rely on this height of 0.8 m: the book's centre at 0.83 m
    // less half its 0.06 m thickness puts its underside exactly on the top.
    kit::Sideboard(east, {{wallX - 0.25F, 0, -0.2F}, -90}, {1.9F, 0.8F, 0.46F}, m.Walnut, m.Oak, m.BlackMetal);
    kit::Picture(east, {{wallX, 1.7F, -0.65F}, -90}, {0.7F, 0.9F}, 0.04F, m.Oak, m.PaintingB);
    kit::Picture(east, {{wallX, 1.55F, 0.3F}, -90}, {0.5F, 0.6F}, 0.035F, m.BlackMetal, m.PaintingC);
    kit::Plant(east, {{wallX - 0.25F, 0.8F, -0.9F}, 0}, 0.45F, m.Ceramic, m.Leaves, 34);
    east.Use(m.Books[0], 0.3F).At(glm::mat4(1));
    east.Box({wallX - 0.25F, 0.83F, 0.35F}, {0.22F, 0.06F, 0.3F});
    kit::RoundTable(east, {{2.7F, 0, 1.9F}, 0}, 0.45F, 0.74F, m.Oak, m.BlackMetal);
    // The two chairs stand 0.65 m either side of the table at x = 2.7 and face each other. Their
    // sit elements further down use the same x, z and yaw.
    kit::Chair(east, {{2.05F, 0, 1.9F}, 90}, m.Oak, m.Oak);
    kit::Chair(east, {{3.35F, 0, 1.9F}, -90}, m.Oak, m.Oak);
    w.Place(east);
    kit::TableLamp(w, {{wallX - 0.25F, 0.8F, 0.55F}, 0}, m.Ceramic, m.Shade, 2200);
    w.Element("sit", "table-west", {2.05F, 0.48F, 1.9F}, 90);
    w.Element("sit", "table-east", {3.35F, 0.48F, 1.9F}, -90);
}

} // namespace

WorldFile BuildHomeWorld()
{
    WorldBuilder w("default-home");
    const HomeLooks m = MakeLooks(w);
    BuildShell(w, m);
    BuildMirrorWall(w, m);
    BuildLounge(w, m);
    BuildSides(w, m);
    kit::Pendant(w, {0, Height, 0.4F}, 0.55F, m.Brass, m.Shade, 6000, 9);
    // The same position and turn are written again in the manifest's spawn entry below, so both
    // have to change together. Yaw 180 faces -z, towards the mirror.
    w.Element("spawn", "centre", {0, 0, 0.5F}, 180);
    w.Manifest["name"] = "Living Room";
    w.Manifest["description"] = "A warm living room with a full-height mirror, to try on an avatar before a visit.";
    w.Manifest["author"] = "QUAMEL";
    w.Manifest["version"] = "1.0";
    w.Manifest["max_users"] = 1;
    w.Manifest["spawn"] = {{"x", 0}, {"y", 0}, {"z", 0.5}, {"rot_y", 180}};
    w.Manifest["world_scale"] = 1;
    w.Manifest["lighting"] = {{"realtime_only", true},
                              {"ambient_color", {0.95, 0.88, 0.8}},
                              {"ambient_intensity", 1.0},
                              {"exposure_baseline", 0.0},
                              {"fog_enabled", false}};
    // Comes last, once the geometry, elements and manifest entries are all in the builder.
    return w.Finish();
}

} // namespace quamel::assets
