/*
 * Builds a cinema room and returns it as a finished world. The materials are made first, since the
 * later steps refer to them by index; then the shell, screen wall, seating and lights are laid
 * into one shared `WorldBuilder`. Geometry is gathered in a `MeshBuilder` and handed over with
 * `Place`, while the screen, the seats and the spawn point are recorded with `Element` at matching
 * coordinates. Positions are in metres from the middle of the floor, and a yaw of 180 faces the
 * screen.
 */
#include "Worlds/RoomKit.h"
#include "Worlds/Textures.h"
#include "Worlds/Worlds.h"

#include <fmt/format.h>

#include <array>

namespace quamel::assets {

namespace {

using kit::Placement;

// 10 m wide, 14 m deep, 4.5 m high; the screen fills the far wall (z = -7) and four raked rows face it.
constexpr float HalfWidth = 5;
constexpr float HalfDepth = 7;
constexpr float Height = 4.5F;
// A 16:9 picture. Centred at 2.35 it reaches from 0.55 to 4.15, which leaves room for its frame
// between the 0.3 m stage and the 4.5 m ceiling.
constexpr glm::vec2 ScreenSize{6.4F, 3.6F};
constexpr float ScreenCentreY = 2.35F;
constexpr int Rows = 4;
constexpr int SeatsPerSide = 4;
// Rows stand at z = 0.4, 1.8, 3.2 and 4.6 on floors 0, 0.22, 0.44 and 0.66 high. The last riser
// ends at 5.5 and the bar starts at 6.25, so more rows or a wider pitch soon use up that gap.
constexpr float RowPitch = 1.4F;
constexpr float RiserStep = 0.22F;
constexpr float FirstRowZ = 0.4F;

struct CinemaLooks {
    int Carpet, Wall, Panel, Ceiling, Velvet, SeatFrame, Curtain, Black, Bezel, Brass, Shade, StepLight, Wood, Popcorn;
};

// The weave and plaster textures are made once and shared by index. A field added to the struct
// but not set here stays 0 from the braces, which can pass for a real index.
CinemaLooks MakeLooks(WorldBuilder& w)
{
    CinemaLooks m{};
    const int weave = w.Texture(textures::Weave(41));
    const int plaster = w.Texture(textures::Plaster(42));
    m.Carpet = w.Material("carpet",
                          {{1, 1, 1}, w.Texture(textures::Carpet({0.36F, 0.08F, 0.1F}, {0.7F, 0.52F, 0.22F})), 1.0F});
    m.Wall = w.Material("burgundy-wall", {{0.36F, 0.14F, 0.16F}, plaster, 0.95F});
    m.Panel = w.Material("acoustic-panel", {{0.16F, 0.18F, 0.3F}, weave, 1.0F});
    m.Ceiling =
        w.Material("star-ceiling", {{0.2F, 0.2F, 0.2F}, w.Texture(textures::Starfield(43)), 1.0F, {0.8F, 0.8F, 0.8F}});
    m.Velvet = w.Material("red-velvet", {{0.62F, 0.1F, 0.12F}, weave, 0.9F});
    m.SeatFrame = w.Material("seat-frame", {{0.14F, 0.12F, 0.12F}, -1, 0.6F});
    m.Curtain = w.Material("curtain", {{0.5F, 0.06F, 0.09F}, weave, 0.9F});
    m.Black = w.Material("screen-black", {{0.03F, 0.03F, 0.03F}, -1, 0.9F});
    m.Bezel = w.Material("bezel", {{0.1F, 0.1F, 0.11F}, -1, 0.4F});
    m.Brass = w.Material("brass", {{0.78F, 0.6F, 0.3F}, -1, 0.35F});
    m.Shade = w.Material("amber-glass", {{0.9F, 0.7F, 0.4F}, -1, 0.3F, {0.9F, 0.6F, 0.3F}});
    m.StepLight = w.Material("step-light", {{0.9F, 0.6F, 0.3F}, -1, 0.3F, {1.0F, 0.65F, 0.3F}});
    m.Wood =
        w.Material("dark-wood",
                   {{1, 1, 1}, w.Texture(textures::WoodGrain({0.36F, 0.22F, 0.14F}, {0.22F, 0.13F, 0.08F}, 44)), 0.5F});
    m.Popcorn = w.Material("cream-leather", {{0.86F, 0.78F, 0.62F}, weave, 0.7F});
    return m;
}

void BuildShell(WorldBuilder& w, const CinemaLooks& m)
{
    MeshBuilder shell("walls");
    shell.Use(m.Wall, 2);
    kit::Wall(shell, {{0, 0, -HalfDepth}, 0}, {2 * HalfWidth, Height, 0.15F, {}});
    kit::Wall(shell, {{0, 0, HalfDepth}, 180}, {2 * HalfWidth, Height, 0.15F, {}});
    kit::Wall(shell, {{-HalfWidth, 0, 0}, 90}, {2 * HalfDepth, Height, 0.15F, {}});
    kit::Wall(shell, {{HalfWidth, 0, 0}, -90}, {2 * HalfDepth, Height, 0.15F, {}});
    kit::FloorAndCeiling(shell, {-HalfWidth, -HalfDepth}, {HalfWidth, HalfDepth}, Height, m.Carpet, 1.2F, m.Ceiling,
                         2.5F);
    w.Place(shell);

    // Fabric panels in a band along both side walls, with a dark wood rail below them.
    MeshBuilder panels("acoustic-panels");
    for (float side : {-1.0F, 1.0F}) {
        const float x = side * (HalfWidth - 0.03F);
        // Panels 2.2 m apart and 1.9 m wide leave gaps of 0.3 m. Their inner faces lie at x = 4.94
        // on either side, where `BuildLights` puts its sconces, at the z of the second and fifth
        // panels.
        for (int i = 0; i < 6; ++i) {
            const float z = -5.6F + 2.2F * static_cast<float>(i);
            panels.Use(m.Panel, 0.5F).At(glm::mat4(1));
            panels.BevelBox({x, 2.3F, z}, {0.06F, 2.4F, 1.9F}, 0.02F);
        }
        panels.Use(m.Wood, 1.5F);
        panels.BevelBox({side * (HalfWidth - 0.03F), 0.95F, 0}, {0.06F, 0.12F, 2 * HalfDepth - 0.2F}, 0.01F);
    }
    w.Place(panels);
}

void BuildScreenWall(WorldBuilder& w, const CinemaLooks& m)
{
    const float wallZ = -HalfDepth;
    MeshBuilder screen("screen-wall");
    screen.Use(m.Black, 1).At(glm::mat4(1));
    // The backing board is 4.1 m high, from 0.3 to 4.4, so its lower edge is level with the top of
    // the stage.
    screen.Box({0, ScreenCentreY, wallZ + 0.03F}, {ScreenSize.x + 0.5F, ScreenSize.y + 0.5F, 0.06F});
    kit::Picture(screen, {{0, ScreenCentreY, wallZ + 0.06F}, 0}, ScreenSize + glm::vec2(0.24F), 0.12F, m.Bezel,
                 m.Black);
    // A low stage under the screen, edged with warm light.
    screen.Use(m.Wood, 1.2F).At(glm::mat4(1));
    screen.BevelBox({0, 0.15F, wallZ + 0.6F}, {8.0F, 0.3F, 1.2F}, 0.02F);
    screen.Use(m.StepLight, 1);
    // The stage ends at wallZ + 1.2. A strip 1 cm deep, centred 5 mm further out, lies on that
    // face instead of inside the wood.
    screen.Box({0, 0.27F, wallZ + 1.205F}, {7.8F, 0.025F, 0.01F});
    for (float side : {-1.0F, 1.0F}) {
        screen.Use(m.Bezel, 1);
        // Centred at 1.05 and 1.5 m high, the box starts at the stage's height of 0.3. Its front
        // is at wallZ + 0.725, and the round parts below sit 5 mm before it.
        screen.BevelBox({side * 4.2F, 1.05F, wallZ + 0.45F}, {0.7F, 1.5F, 0.55F}, 0.03F);
        screen.Use(m.Black, 1);
        for (float y : {0.65F, 1.35F})
            screen.Lathe({side * 4.2F, y, wallZ + 0.73F},
                         std::array<glm::vec2, 3>{{{0.0F, 0.0F}, {0.2F, 0.0F}, {0.22F, 0.02F}}}, 16);
    }
    w.Place(screen);

    MeshBuilder drapes("curtains");
    for (float side : {-1.0F, 1.0F})
        kit::Curtain(drapes, {{side * 4.1F, 0.3F, wallZ + 0.05F}, 0}, 1.6F, Height - 0.45F, m.Curtain);
    drapes.Use(m.Curtain, 0.8F);
    kit::Curtain(drapes, {{0, Height - 0.5F, wallZ + 0.1F}, 0}, 2 * HalfWidth - 0.2F, 0.48F, m.Curtain);
    w.Place(drapes);

    // The element and the manifest's anchor take the same point, 4 cm in front of the frame's
    // placement, so the two agree. The anchor's scale is the screen's width.
    const glm::vec3 centre{0, ScreenCentreY, wallZ + 0.1F};
    w.Element("screen", "main", centre, 0, {{"width", ScreenSize.x}, {"height", ScreenSize.y}});
    w.Manifest["screen_anchor"] = {{"x", centre.x}, {"y", centre.y}, {"z", centre.z}, {"scale", ScreenSize.x}};
}

void BuildSeating(WorldBuilder& w, const CinemaLooks& m)
{
    MeshBuilder risers("risers");
    MeshBuilder seats("seats");
    for (int row = 0; row < Rows; ++row) {
        const float z = FirstRowZ + RowPitch * static_cast<float>(row);
        const float floorY = RiserStep * static_cast<float>(row);
        // The first row stands on the room's floor, where a riser would have no height.
        if (row > 0) {
            risers.Use(m.Carpet, 1.2F).At(glm::mat4(1));
            // A riser runs from z - 0.7 to z + 0.9 and the next one starts at z + 0.7. The 0.2 m
            // overlap is hidden inside the higher riser and rules out a gap between the steps.
            risers.Box({0, floorY * 0.5F, z + 0.1F}, {2 * HalfWidth - 0.3F, floorY, RowPitch + 0.2F});
            risers.Use(m.StepLight, 1);
            risers.Box({0, floorY - 0.02F, z - 0.705F}, {2 * HalfWidth - 0.3F, 0.02F, 0.01F});
        }
        for (int side : {-1, 1})
            for (int i = 0; i < SeatsPerSide; ++i) {
                // The innermost seats are centred 0.75 m from the middle, which keeps an aisle
                // open between the blocks.
                const float x = static_cast<float>(side) * (0.75F + 0.68F * static_cast<float>(i));
                kit::CinemaSeat(seats, {{x, floorY, z}, 180}, m.Velvet, m.SeatFrame);
                // Numbers run across the row towards positive x: from the aisle outwards one block
                // gets 4, 3, 2, 1 and the other 5, 6, 7, 8.
                const int number = side < 0 ? SeatsPerSide - i : SeatsPerSide + 1 + i;
                w.Element("sit", fmt::format("row{}-seat{}", row + 1, number), {x, floorY + 0.5F, z - 0.05F}, 180);
            }
    }
    w.Place(risers);
    w.Place(seats);

    // Two lounge sofas in front of the rows, angled at the screen.
    MeshBuilder lounge("lounge");
    kit::Sofa(lounge, {{-3.3F, 0, -2.6F}, 150}, 1.8F, m.Popcorn, m.Popcorn, m.Wood);
    kit::Sofa(lounge, {{3.3F, 0, -2.6F}, 210}, 1.8F, m.Popcorn, m.Popcorn, m.Wood);
    kit::CoffeeTable(lounge, {{-3.6F, 0, -3.9F}, 150}, {0.8F, 0.38F, 0.5F}, m.Wood, m.Wood);
    kit::CoffeeTable(lounge, {{3.6F, 0, -3.9F}, 210}, {0.8F, 0.38F, 0.5F}, m.Wood, m.Wood);
    w.Place(lounge);
    for (float side : {-1.0F, 1.0F}) {
        // The yaws lie 30 degrees either side of 180, so both sofas face the screen and turn
        // inwards. They repeat the angles and places of the meshes above and must change with
        // them.
        const float yaw = side < 0 ? 150.0F : 210.0F;
        const glm::vec3 at{side * 3.3F, 0.53F, -2.6F};
        w.Element("sit", side < 0 ? "sofa-left" : "sofa-right", at, yaw);
    }
}

void BuildLights(WorldBuilder& w, const CinemaLooks& m)
{
    for (float side : {-1.0F, 1.0F})
        for (float z : {-3.4F, 3.2F})
            kit::Sconce(w, {{side * (HalfWidth - 0.06F), 2.3F, z}, side < 0 ? 90.0F : -90.0F}, m.Brass, m.Shade, 2400);
    // A small bar along the back wall.
    MeshBuilder bar("bar");
    kit::Counter(bar, {{0, 0, HalfDepth - 0.45F}, 180}, {4.0F, 1.05F, 0.6F}, m.Wood, m.Brass);
    bar.Use(m.StepLight, 1).At(glm::mat4(1));
    bar.Box({0, 2.6F, HalfDepth - 0.05F}, {3.2F, 0.04F, 0.02F});
    w.Place(bar);
    kit::Pendant(w, {-1.0F, Height, HalfDepth - 0.6F}, 1.3F, m.Brass, m.Shade, 3000, 6);
    kit::Pendant(w, {1.0F, Height, HalfDepth - 0.6F}, 1.3F, m.Brass, m.Shade, 3000, 6);
}

} // namespace

WorldFile BuildCinemaLounge()
{
    WorldBuilder w("cinema-lounge");
    const CinemaLooks m = MakeLooks(w);
    BuildShell(w, m);
    BuildScreenWall(w, m);
    BuildSeating(w, m);
    BuildLights(w, m);
    // The spawn is given twice, here and in the manifest below, and the two must stay equal. It
    // lies 1.6 m in front of the first row.
    w.Element("spawn", "front", {0, 0, -1.2F}, 180);
    w.Manifest["name"] = "Cinema Lounge";
    w.Manifest["description"] = "A screening room with a wide screen, velvet seats in raked rows and a small bar.";
    w.Manifest["author"] = "QUAMEL";
    w.Manifest["version"] = "1.0";
    w.Manifest["max_users"] = 16;
    w.Manifest["spawn"] = {{"x", 0}, {"y", 0}, {"z", -1.2}, {"rot_y", 180}};
    w.Manifest["world_scale"] = 1;
    w.Manifest["lighting"] = {{"realtime_only", true},
                              {"ambient_color", {0.4, 0.3, 0.3}},
                              {"ambient_intensity", 0.6},
                              {"exposure_baseline", -0.3},
                              {"fog_enabled", false}};
    return w.Finish();
}

} // namespace quamel::assets
