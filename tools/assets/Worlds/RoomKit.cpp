/*
 * Builds the walls, windows, furniture and lamps of a room out of simple solids. A piece sets its
 * placement as the builder's transform with At, picks a material with Use, and then adds boxes,
 * cylinders and lathed profiles in its own coordinates, with y up and the front towards +z. The
 * builder keeps the last transform and material it was given, so Use has to come before the shapes
 * it is meant for, and a new piece has to set its own transform. The lamps work differently: they
 * fill a builder of their own, place it in the world, and add a light at the matching world point.
 */
#include "Worlds/RoomKit.h"

#include "Worlds/Textures.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>

namespace quamel::assets::kit {

namespace {

// A point is rotated first and translated second, so a piece turns about its own origin and not
// about the world's. Yaw is in degrees about +y: at 90 a local front of (0, 0, 1) comes out as (1,
// 0, 0).
glm::mat4 Frame(Placement at)
{
    return glm::rotate(glm::translate(glm::mat4(1), at.Position), glm::radians(at.Yaw), glm::vec3(0, 1, 0));
}

// Lights go to the world builder as plain points, which the mesh builder's transform does not
// touch, so the lamps pass their bulb position through here. It is the same matrix the mesh gets,
// which keeps bulb and shade together when a lamp is moved or turned.
glm::vec3 ToWorld(Placement at, glm::vec3 local)
{
    return glm::vec3(Frame(at) * glm::vec4(local, 1));
}

// Takes half sizes, and sets neither transform nor material: the caller must have done both.
// Height should match the underside of whatever rests on the legs.
void Legs(MeshBuilder& b, float halfX, float halfZ, float height, float radius)
{
    for (float x : {-halfX, halfX})
        for (float z : {-halfZ, halfZ})
            b.Cylinder({x, 0, z}, radius, height, 8);
}

} // namespace

// Builds solid blocks around the openings instead of cutting holes. Sweeping along x, it adds the
// full-height piece before an opening, then the parts below and above it, and at the end the rest
// of the wall. A wall 4 long and 3 high with an opening from -0.5 to 0.5, 1 to 2 up, gives a block
// from -2 to -0.5, two over the opening's width (0 to 1 and 2 to 3 up), and one from 0.5 to 2. The
// material is whatever the caller selected.
void Wall(MeshBuilder& b, Placement at, const WallSpec& wall)
{
    b.At(Frame(at));
    std::vector<Opening> holes = wall.Openings;
    // The sweep needs the openings from left to right, so a copy is sorted and the spec may list
    // them in any order. They must not overlap along x: with 0 to 2 and 1 to 3, the second one's
    // lower and upper blocks would be built across the first.
    std::sort(holes.begin(), holes.end(), [](const Opening& l, const Opening& r) { return l.X0 < r.X0; });
    const float t = wall.Thickness;
    auto block = [&](float x0, float x1, float y0, float y1) {
        // Drops pieces of a millimetre or less. This is how a door with Y0 = 0 gets no block below
        // it, and how an opening that starts at the wall's end, or touches the one before it, gets
        // none at its side.
        if (x1 - x0 > 1e-3F && y1 - y0 > 1e-3F)
            b.Box({(x0 + x1) * 0.5F, (y0 + y1) * 0.5F, -t * 0.5F}, {x1 - x0, y1 - y0, t});
    };
    // Everything to the left of x is finished; it moves to an opening's right edge once the blocks
    // around that opening are in.
    float x = -wall.Length * 0.5F;
    for (const auto& hole : holes) {
        block(x, hole.X0, 0, wall.Height);
        block(hole.X0, hole.X1, 0, hole.Y0);
        block(hole.X0, hole.X1, hole.Y1, wall.Height);
        x = hole.X1;
    }
    block(x, wall.Length * 0.5F, 0, wall.Height);
}

// Must be given the same placement, opening and thickness as the wall, so that the parts land in
// the gap Wall left. The outer bars are half as deep as the wall and centred in it, and lie inside
// the opening's outline.
void Window(MeshBuilder& b, Placement wall, const Opening& hole, float thickness, int frame, int view)
{
    b.At(Frame(wall));
    constexpr float Bar = 0.06F;
    const float w = hole.X1 - hole.X0;
    const float h = hole.Y1 - hole.Y0;
    const float cx = (hole.X0 + hole.X1) * 0.5F;
    const float depth = thickness * 0.5F;
    const float z = -thickness * 0.5F;
    b.Use(frame, 1);
    b.BevelBox({cx, hole.Y1 - Bar * 0.5F, z}, {w, Bar, depth}, 0.01F);
    b.BevelBox({hole.X0 + Bar * 0.5F, hole.Y0 + h * 0.5F, z}, {Bar, h, depth}, 0.01F);
    b.BevelBox({hole.X1 - Bar * 0.5F, hole.Y0 + h * 0.5F, z}, {Bar, h, depth}, 0.01F);
    b.BevelBox({cx, hole.Y0 + h * 0.62F, z}, {w, Bar * 0.6F, depth * 0.6F}, 0.008F);
    // One upright for each full 0.7 m of width, at equal distances. An opening 1.5 wide gives 1.5
    // / 0.7 = 2 uprights, at 0.5 and 1.0 from its left edge, so three panes; one narrower than 0.7
    // gets none.
    for (int pane = 1; pane < static_cast<int>(w / 0.7F) + 1; ++pane) {
        const float px = hole.X0 + w * static_cast<float>(pane) / (static_cast<float>(static_cast<int>(w / 0.7F)) + 1);
        b.BevelBox({px, hole.Y0 + h * 0.5F, z}, {Bar * 0.6F, h, depth * 0.6F}, 0.008F);
    }
    // The sill stands proud of the wall, into the room.
    b.BevelBox({cx, hole.Y0 - 0.02F, -thickness * 0.5F + 0.06F}, {w + 0.16F, 0.04F, thickness + 0.12F}, 0.01F);
    b.Use(view, 1);
    // The view lies 5 mm in from the wall's outer face, behind the bars, which reach back to three
    // quarters of the thickness.
    b.Quad({hole.X0, hole.Y0, -thickness + 0.005F}, {w, 0, 0}, {0, h, 0}, true);
}

void FloorAndCeiling(MeshBuilder& b, glm::vec2 min, glm::vec2 max, float height, int floor, float floorRepeat,
                     int ceiling, float ceilingRepeat)
{
    // The rectangle is in world coordinates, so the transform left by an earlier piece has to be
    // cleared.
    b.At(glm::mat4(1));
    const glm::vec2 size = max - min;
    b.Use(floor, floorRepeat);
    // The cross product of these two edges points up. The ceiling starts from the opposite z side
    // and its edges give a product pointing down, so the two surfaces turn towards each other.
    b.Quad({min.x, 0, max.y}, {size.x, 0, 0}, {0, 0, -size.y});
    b.Use(ceiling, ceilingRepeat);
    b.Quad({min.x, height, min.y}, {size.x, 0, 0}, {0, 0, size.y});
}

// Sets no material, so the caller selects one first. The back lies on the wall's inner face, z =
// 0. The bevel follows the thinner side: 0.12 high and 0.02 deep gives 0.006, and staying below
// half of that side keeps opposite bevels from meeting.
void Moulding(MeshBuilder& b, Placement wall, float length, float y, float height, float depth)
{
    b.At(Frame(wall));
    b.BevelBox({0, y + height * 0.5F, depth * 0.5F}, {length, height, depth}, glm::min(depth, height) * 0.3F);
}

void Sofa(MeshBuilder& b, Placement at, float width, int upholstery, int cushions, int legs)
{
    b.At(Frame(at));
    constexpr float Depth = 0.92F;
    constexpr float Arm = 0.2F;
    b.Use(upholstery, 0.5F);
    // The seat box spans 0.14 to 0.40 in height, and 0.14 is the leg height passed at the end;
    // change the two together.
    b.BevelBox({0, 0.27F, 0}, {width, 0.26F, Depth}, 0.04F);
    for (float side : {-1.0F, 1.0F})
        b.BevelBox({side * (width - Arm) * 0.5F, 0.43F, 0}, {Arm, 0.44F, Depth}, 0.06F);
    b.BevelBox({0, 0.62F, -Depth * 0.5F + 0.1F}, {width - 2 * Arm, 0.5F, 0.2F}, 0.06F);
    // Seats share the width between the arms, so the sofa has to be wider than both arms, 0.4. At
    // 2.1 wide there are three seats of 1.7 / 3 = 0.567, and the first is centred at -1.05 + 0.2 +
    // 0.283 = -0.567.
    const int seats = width > 1.7F ? 3 : 2;
    const float seatWidth = (width - 2 * Arm) / static_cast<float>(seats);
    b.Use(cushions, 0.5F);
    for (int i = 0; i < seats; ++i) {
        const float x = -width * 0.5F + Arm + seatWidth * (static_cast<float>(i) + 0.5F);
        // The cushion's underside is at 0.395, 5 mm inside the seat box, so no gap shows; the
        // 0.015 taken off its width is the seam between neighbours.
        b.BevelBox({x, 0.46F, 0.08F}, {seatWidth - 0.015F, 0.13F, Depth - 0.28F}, 0.05F);
        b.BevelBox({x, 0.7F, -Depth * 0.5F + 0.27F}, {seatWidth - 0.03F, 0.42F, 0.16F}, 0.07F);
    }
    b.Use(legs, 0.5F);
    Legs(b, width * 0.5F - 0.08F, Depth * 0.5F - 0.08F, 0.14F, 0.025F);
}

void Armchair(MeshBuilder& b, Placement at, int upholstery, int legs)
{
    b.At(Frame(at));
    b.Use(upholstery, 0.5F);
    b.BevelBox({0, 0.3F, 0}, {0.72F, 0.22F, 0.78F}, 0.04F);
    for (float side : {-1.0F, 1.0F})
        b.BevelBox({side * 0.32F, 0.46F, 0.02F}, {0.12F, 0.34F, 0.72F}, 0.05F);
    b.BevelBox({0, 0.5F, 0.06F}, {0.52F, 0.12F, 0.62F}, 0.05F);
    b.BevelBox({0, 0.72F, -0.31F}, {0.68F, 0.64F, 0.16F}, 0.07F);
    b.Use(legs, 0.5F);
    Legs(b, 0.3F, 0.32F, 0.19F, 0.022F);
}

void CoffeeTable(MeshBuilder& b, Placement at, glm::vec3 size, int top, int legs)
{
    b.At(Frame(at));
    b.Use(top, 0.6F);
    b.BevelBox({0, size.y - 0.025F, 0}, {size.x, 0.05F, size.z}, 0.015F);
    // The lower shelf is 0.1 smaller than the top both ways, so its edges run through the middles
    // of the legs, which stand 0.05 in from the top's edges.
    b.BevelBox({0, 0.14F, 0}, {size.x - 0.1F, 0.025F, size.z - 0.1F}, 0.008F);
    b.Use(legs, 0.6F);
    for (float x : {-1.0F, 1.0F})
        for (float z : {-1.0F, 1.0F})
            b.BevelBox({x * (size.x * 0.5F - 0.05F), (size.y - 0.05F) * 0.5F, z * (size.z * 0.5F - 0.05F)},
                       {0.045F, size.y - 0.05F, 0.045F}, 0.008F);
}

void RoundTable(MeshBuilder& b, Placement at, float radius, float height, int top, int base)
{
    b.At(Frame(at));
    // Points are radius and height, from the floor upwards. Starting and ending at radius 0 closes
    // the stand at both ends. It stops where the 0.04 thick top begins, and height must be above
    // 0.16 or the last points would fall below the one at 0.12.
    const std::array<glm::vec2, 7> stand = {{{0, 0},
                                             {0.24F, 0},
                                             {0.24F, 0.025F},
                                             {0.06F, 0.06F},
                                             {0.035F, 0.12F},
                                             {0.035F, height - 0.04F},
                                             {0, height - 0.04F}}};
    b.Use(base, 0.5F);
    b.Lathe({0, 0, 0}, stand, 16);
    b.Use(top, 0.6F);
    b.Cylinder({0, height - 0.04F, 0}, radius, 0.04F, 28);
}

void Chair(MeshBuilder& b, Placement at, int seat, int frame)
{
    b.At(Frame(at));
    b.Use(frame, 0.5F);
    Legs(b, 0.19F, 0.19F, 0.43F, 0.018F);
    // The two back posts carry on from the rear legs, starting at their 0.43 top; the seat's
    // underside is at the same height.
    for (float x : {-0.19F, 0.19F})
        b.Cylinder({x, 0.43F, -0.19F}, 0.016F, 0.45F, 8);
    b.BevelBox({0, 0.8F, -0.2F}, {0.42F, 0.14F, 0.03F}, 0.01F);
    b.BevelBox({0, 0.6F, -0.2F}, {0.4F, 0.03F, 0.02F}, 0.005F);
    b.Use(seat, 0.5F);
    b.BevelBox({0, 0.455F, 0}, {0.44F, 0.05F, 0.44F}, 0.018F);
}

void Stool(MeshBuilder& b, Placement at, float height, int seat, int frame)
{
    b.At(Frame(at));
    b.Use(frame, 0.5F);
    for (int i = 0; i < 4; ++i) {
        // The quarter turn between legs starts at 45 degrees, which puts them at the corners of a
        // square, about 0.1 from the middle on both axes.
        const float angle = glm::half_pi<float>() * static_cast<float>(i) + glm::quarter_pi<float>();
        b.Cylinder({0.14F * std::sin(angle), 0, 0.14F * std::cos(angle)}, 0.015F, height - 0.04F, 6);
    }
    b.Lathe({0, 0.28F, 0}, std::array<glm::vec2, 3>{{{0.0F, 0.0F}, {0.16F, 0.0F}, {0.165F, 0.02F}}}, 16);
    b.Use(seat, 0.5F);
    // The seat starts 0.01 below the leg tops, so the legs end inside it. It is slightly domed,
    // its middle 5 mm above the given height.
    b.Lathe({0, height - 0.05F, 0},
            std::array<glm::vec2, 5>{{{0, 0}, {0.17F, 0}, {0.18F, 0.03F}, {0.16F, 0.05F}, {0, 0.055F}}}, 20);
}

void CinemaSeat(MeshBuilder& b, Placement at, int upholstery, int frame)
{
    b.At(Frame(at));
    b.Use(frame, 0.5F);
    for (float side : {-1.0F, 1.0F}) {
        b.BevelBox({side * 0.31F, 0.33F, 0}, {0.07F, 0.66F, 0.7F}, 0.02F);
        b.BevelBox({side * 0.31F, 0.68F, 0.02F}, {0.11F, 0.05F, 0.62F}, 0.02F);
    }
    b.Use(upholstery, 0.4F);
    b.BevelBox({0, 0.42F, 0.05F}, {0.54F, 0.14F, 0.56F}, 0.05F);
    b.BevelBox({0, 0.2F, 0.0F}, {0.54F, 0.28F, 0.5F}, 0.02F);
    // Tips the backrest by 10 degrees about the floor line, not about its own foot. Its centre at
    // height 0.8 and z -0.17 therefore moves to about 0.76 and -0.31, so a change of angle also
    // shifts it back or forth. The placement is multiplied in again because At replaces the
    // transform.
    b.At(Frame(at) * glm::rotate(glm::mat4(1), glm::radians(-10.0F), glm::vec3(1, 0, 0)));
    b.BevelBox({0, 0.8F, -0.17F}, {0.54F, 0.72F, 0.16F}, 0.06F);
}

void Bench(MeshBuilder& b, Placement at, float width, int cushion, int body)
{
    b.At(Frame(at));
    b.Use(body, 0.6F);
    b.BevelBox({0, 0.2F, 0}, {width, 0.4F, 0.5F}, 0.015F);
    b.BevelBox({0, 0.72F, -0.22F}, {width, 0.64F, 0.06F}, 0.015F);
    b.Use(cushion, 0.5F);
    b.BevelBox({0, 0.45F, 0.02F}, {width - 0.04F, 0.1F, 0.44F}, 0.04F);
    // About one back pad per 0.6 m and at least one. A bench 2 wide gets three, centred at -0.667,
    // 0 and 0.667, each 0.637 wide after the 0.03 gap.
    const int pads = glm::max(1, static_cast<int>(width / 0.6F));
    for (int i = 0; i < pads; ++i) {
        const float x = -width * 0.5F + width * (static_cast<float>(i) + 0.5F) / static_cast<float>(pads);
        b.BevelBox({x, 0.76F, -0.15F}, {width / static_cast<float>(pads) - 0.03F, 0.36F, 0.1F}, 0.045F);
    }
}

void Bookcase(MeshBuilder& b, Placement at, glm::vec3 size, int wood, std::span<const int> books, std::uint32_t seed)
{
    b.At(Frame(at));
    constexpr float Board = 0.025F;
    const float hd = size.z * 0.5F;
    b.Use(wood, 0.6F);
    for (float side : {-1.0F, 1.0F})
        b.Box({side * (size.x - Board) * 0.5F, size.y * 0.5F, 0}, {Board, size.y, size.z});
    b.Box({0, size.y * 0.5F, -hd + 0.005F}, {size.x, size.y, 0.01F});
    // Spacing comes out near 0.36 or a little more, with at least two bays. At 2.0 high there are
    // 5 bays of 1.92 / 5 = 0.384. The loop includes the last index, so there is one board more
    // than bays.
    const int shelves = glm::max(2, static_cast<int>(size.y / 0.36F));
    const float pitch = (size.y - 0.08F) / static_cast<float>(shelves);
    for (int shelf = 0; shelf <= shelves; ++shelf) {
        const float y = 0.08F + pitch * static_cast<float>(shelf);
        b.Box({0, y - Board * 0.5F, 0}, {size.x - 2 * Board, Board, size.z});
        // The topmost board closes the case and carries no books. The check for an empty list also
        // keeps the modulo further down from dividing by zero.
        if (shelf == shelves || books.empty())
            continue;
        float x = -size.x * 0.5F + Board + 0.02F;
        int book = 0;
        while (true) {
            const float r = Hash(shelf, book, seed);
            const float width = 0.022F + 0.03F * Hash(book, shelf, seed + 1);
            // Keeps 0.04 free under the next board: a case 0.5 high has bays of 0.21, so its books
            // stop at 0.17 however the hash falls.
            const float height = glm::min(pitch - 0.04F, 0.17F + 0.12F * Hash(book, shelf, seed + 2));
            // This is the way out of the loop. Each round moves x by at least 0.024, or by 0.12
            // for a gap, so the far side is reached whenever the width is finite.
            if (x + width > size.x * 0.5F - Board - 0.01F)
                break;
            // A few gaps, so the shelves look used rather than filled.
            if (r < 0.08F) {
                x += 0.12F;
                ++book;
                continue;
            }
            // Hash can return exactly 1, which would give an index equal to the size; the modulo
            // turns that into 0.
            b.Use(books[static_cast<std::size_t>(Hash(book, shelf, seed + 3) * static_cast<float>(books.size()))
                        % books.size()],
                  0.3F);
            b.Box({x + width * 0.5F, y + height * 0.5F, 0.01F}, {width, height, size.z - 0.06F});
            x += width + 0.002F;
            ++book;
        }
    }
}

void Sideboard(MeshBuilder& b, Placement at, glm::vec3 size, int body, int fronts, int legs)
{
    b.At(Frame(at));
    constexpr float LegHeight = 0.16F;
    b.Use(body, 0.6F);
    b.BevelBox({0, LegHeight + (size.y - LegHeight) * 0.5F, 0}, {size.x, size.y - LegHeight, size.z}, 0.012F);
    // One door per 0.5 m, never fewer than two: 1.6 wide gives three, each 1.56 / 3 = 0.52 less a
    // 0.01 gap.
    const int doors = glm::max(2, static_cast<int>(size.x / 0.5F));
    const float doorWidth = (size.x - 0.04F) / static_cast<float>(doors);
    b.Use(fronts, 0.6F);
    for (int i = 0; i < doors; ++i) {
        const float x = -size.x * 0.5F + 0.02F + doorWidth * (static_cast<float>(i) + 0.5F);
        // The fronts start 1 mm inside the body and stand 17 mm out of it, so their backs do not
        // share a plane with its face.
        b.BevelBox({x, LegHeight + (size.y - LegHeight) * 0.5F, size.z * 0.5F + 0.008F},
                   {doorWidth - 0.01F, size.y - LegHeight - 0.05F, 0.018F}, 0.006F);
    }
    b.Use(legs, 0.5F);
    Legs(b, size.x * 0.5F - 0.06F, size.z * 0.5F - 0.06F, LegHeight, 0.018F);
}

void Counter(MeshBuilder& b, Placement at, glm::vec3 size, int body, int top)
{
    b.At(Frame(at));
    b.Use(body, 0.5F);
    b.Box({0, (size.y - 0.04F) * 0.5F, 0}, {size.x, size.y - 0.04F, size.z});
    b.Use(top, 0.8F);
    // The shift of 0.03 with 0.06 more depth leaves the slab flush at the back and 0.06 over at
    // the front; at the sides it hangs over by 0.03.
    b.BevelBox({0, size.y - 0.02F, 0.03F}, {size.x + 0.06F, 0.04F, size.z + 0.06F}, 0.01F);
}

void Plant(MeshBuilder& b, Placement at, float height, int pot, int leaves, std::uint32_t seed)
{
    const glm::mat4 frame = Frame(at);
    b.At(frame);
    // The pot and leaves scale with height, but within limits: 1.4 gives 1, while 0.3 would give
    // 0.21 and is held at 0.4.
    const float s = glm::clamp(height / 1.4F, 0.4F, 1.4F);
    // The profile climbs the outside, turns in over the rim and drops to the axis at 0.3, which
    // forms the soil. The stem starts just below that, at 0.28.
    const std::array<glm::vec2, 6> potProfile = {{{0, 0},
                                                  {0.13F * s, 0},
                                                  {0.17F * s, 0.3F * s},
                                                  {0.185F * s, 0.34F * s},
                                                  {0.165F * s, 0.34F * s},
                                                  {0, 0.3F * s}}};
    b.Use(pot, 0.5F);
    b.Lathe({0, 0, 0}, potProfile, 18);
    b.Use(leaves, 0.3F);
    b.Cylinder({0, 0.28F * s, 0}, 0.012F, height * 0.7F, 6);
    const int count = 14;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(count - 1);
        // 137.5 degrees is the golden angle, which keeps successive leaves from lining up above
        // one another; the hash adds up to 40 degrees.
        const float yaw = 137.5F * static_cast<float>(i) + 40.0F * Hash(i, 0, seed);
        // With height 1.4 and s = 1 the leaves climb from 0.625 to 1.3. Lower ones reach further
        // out and droop more, 60 to 75 degrees against 25 to 40 at the top.
        const float y = 0.4F * s + (height - 0.5F * s) * (0.25F + 0.75F * t);
        const float reach = (0.1F + 0.18F * (1.0F - t)) * s;
        const float tilt = 25.0F + 35.0F * (1.0F - t) + 15.0F * Hash(i, 1, seed);
        const float length = (0.16F + 0.1F * Hash(i, 2, seed)) * s;
        glm::mat4 leaf = glm::rotate(glm::mat4(1), glm::radians(yaw), glm::vec3(0, 1, 0));
        leaf = glm::translate(leaf, glm::vec3(0, y, reach));
        leaf = glm::rotate(leaf, glm::radians(tilt), glm::vec3(1, 0, 0));
        b.At(frame * leaf);
        b.Sphere({0, 0, length * 0.6F}, {length * 0.45F, 0.015F, length}, 10);
    }
}

void Rug(MeshBuilder& b, Placement at, glm::vec2 size, int material)
{
    b.At(Frame(at));
    b.Use(material, 1);
    // Raised 8 mm so that it does not flicker against a floor at height 0.
    b.Quad({-size.x * 0.5F, 0.008F, size.y * 0.5F}, {size.x, 0, 0}, {0, 0, -size.y}, true);
}

void Picture(MeshBuilder& b, Placement at, glm::vec2 size, float border, int frame, int picture)
{
    b.At(Frame(at));
    const glm::vec2 h = size * 0.5F;
    constexpr float Depth = 0.035F;
    b.Use(frame, 0.5F);
    b.BevelBox({0, h.y - border * 0.5F, Depth * 0.5F}, {size.x, border, Depth}, 0.008F);
    b.BevelBox({0, -h.y + border * 0.5F, Depth * 0.5F}, {size.x, border, Depth}, 0.008F);
    // The uprights fit between the top and bottom bars, hence two borders less: a picture 0.6 high
    // with a 0.05 border has uprights of 0.5. The border must stay under half the shorter side.
    b.BevelBox({-h.x + border * 0.5F, 0, Depth * 0.5F}, {border, size.y - 2 * border, Depth}, 0.008F);
    b.BevelBox({h.x - border * 0.5F, 0, Depth * 0.5F}, {border, size.y - 2 * border, Depth}, 0.008F);
    b.Use(picture, 1);
    b.Quad({-h.x + border, -h.y + border, Depth * 0.6F}, {size.x - 2 * border, 0, 0}, {0, size.y - 2 * border, 0},
           true);
}

void Curtain(MeshBuilder& b, Placement at, float width, float height, int material)
{
    b.At(Frame(at));
    // Four steps per fold hit the sine at 0, 1, 0 and -1, so the path zigzags between 0.025 and
    // 0.115 in front of the wall. A width of 1.2 gives 7 folds and 29 points.
    const int folds = glm::max(3, static_cast<int>(width / 0.16F));
    std::vector<glm::vec2> path;
    for (int i = 0; i <= folds * 4; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(folds * 4);
        path.emplace_back(-width * 0.5F + width * t,
                          0.07F + 0.045F * std::sin(t * glm::two_pi<float>() * static_cast<float>(folds)));
    }
    b.Use(material, 0.8F);
    b.Sheet(path, 0.02F, height);
}

void FloorLamp(WorldBuilder& w, Placement at, int metal, int shade, float candela)
{
    MeshBuilder b("floor-lamp");
    b.At(Frame(at));
    b.Use(metal, 0.3F);
    b.Lathe({0, 0, 0}, std::array<glm::vec2, 4>{{{0, 0}, {0.16F, 0}, {0.15F, 0.03F}, {0, 0.035F}}}, 18);
    b.Cylinder({0, 0.03F, 0}, 0.012F, 1.35F, 8);
    b.Use(shade, 0.3F);
    b.Lathe({0, 1.3F, 0}, std::array<glm::vec2, 2>{{{0.23F, 0}, {0.16F, 0.32F}}}, 24);
    w.Place(b);
    // At 1.42 the light is inside the shade, which spans 1.3 to 1.62; move them together.
    w.Lamp("floor-lamp-light", ToWorld(at, {0, 1.42F, 0}), WarmLight, candela, 7);
}

void TableLamp(WorldBuilder& w, Placement at, int base, int shade, float candela)
{
    // The placement is the underside of the base, so a lamp on a table needs the table's height in
    // its position.
    MeshBuilder b("table-lamp");
    b.At(Frame(at));
    b.Use(base, 0.3F);
    b.Lathe({0, 0, 0},
            std::array<glm::vec2, 6>{{{0, 0}, {0.07F, 0}, {0.11F, 0.1F}, {0.09F, 0.24F}, {0.02F, 0.3F}, {0, 0.3F}}},
            18);
    b.Cylinder({0, 0.3F, 0}, 0.008F, 0.1F, 6);
    b.Use(shade, 0.3F);
    b.Lathe({0, 0.3F, 0}, std::array<glm::vec2, 2>{{{0.17F, 0}, {0.12F, 0.22F}}}, 20);
    w.Place(b);
    w.Lamp("table-lamp-light", ToWorld(at, {0, 0.42F, 0}), WarmLight, candela, 5);
}

void Pendant(WorldBuilder& w, glm::vec3 hook, float drop, int metal, int shade, float candela, float range)
{
    MeshBuilder b("pendant");
    // The hook is the ceiling point and everything hangs below it; the parts are round, so no yaw
    // is needed.
    b.At(glm::translate(glm::mat4(1), hook));
    b.Use(metal, 0.3F);
    b.Cylinder({0, -0.02F, 0}, 0.05F, 0.02F, 12);
    b.Cylinder({0, -drop, 0}, 0.004F, drop, 4);
    b.Use(shade, 0.3F);
    const std::array<glm::vec2, 6> dome = {
        {{0.2F, -0.22F}, {0.19F, -0.15F}, {0.15F, -0.07F}, {0.09F, -0.02F}, {0.03F, 0}, {0, 0}}};
    b.Lathe({0, -drop, 0}, dome, 24);
    w.Place(b);
    // The light hangs 0.04 above the dome's open rim. With a hook at 2.8 and a drop of 1 it is at
    // 1.62 and the rim at 1.58. A range of 0 or less means 8.
    w.Lamp("pendant-light", hook + glm::vec3(0, -drop - 0.18F, 0), WarmLight, candela, range > 0 ? range : 8);
}

void Sconce(WorldBuilder& w, Placement at, int metal, int shade, float candela)
{
    MeshBuilder b("sconce");
    b.At(Frame(at));
    b.Use(metal, 0.3F);
    b.BevelBox({0, 0, 0.01F}, {0.1F, 0.16F, 0.02F}, 0.006F);
    b.Cylinder({0, -0.01F, 0.02F}, 0.012F, 0.02F, 6);
    b.Use(shade, 0.3F);
    // Moves the shade's axis 0.1 off the wall, which leaves its widest rim, 0.09 in radius, 1 cm
    // in front of it.
    b.At(Frame(at) * glm::translate(glm::mat4(1), glm::vec3(0, 0, 0.1F)));
    b.Lathe({0, -0.1F, 0}, std::array<glm::vec2, 2>{{{0.06F, 0}, {0.09F, 0.2F}}}, 18);
    w.Place(b);
    w.Lamp("sconce-light", ToWorld(at, {0, 0.02F, 0.16F}), WarmLight, candela, 5);
}

} // namespace quamel::assets::kit
