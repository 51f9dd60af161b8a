#pragma once

#include "Worlds/MeshBuilder.h"
#include "Worlds/WorldBuilder.h"

#include <span>
#include <vector>

namespace quamel::assets::kit {

/// Where a piece stands: its floor point and the yaw its front (+z) is turned to.
struct Placement {
    glm::vec3 Position{0};
    float Yaw = 0;
};

/// A hole in a wall, in the wall's own metres: along it from its middle, and up from the floor.
struct Opening {
    float X0, X1, Y0, Y1;
};

/// A wall whose inner face stands at the placement and faces its front; it is `thickness` deep behind that.
struct WallSpec {
    float Length = 4;
    float Height = 3;
    float Thickness = 0.12F;
    std::vector<Opening> Openings;
};

void Wall(MeshBuilder& b, Placement at, const WallSpec& wall);
/// Frame, mullions, sill and the view behind the glass, for an opening of a wall placed at `wall`.
void Window(MeshBuilder& b, Placement wall, const Opening& hole, float thickness, int frame, int view);
/// The floor at height 0 and the ceiling at `height`, over the rectangle from `min` to `max` (x, z).
void FloorAndCeiling(MeshBuilder& b, glm::vec2 min, glm::vec2 max, float height, int floor, float floorRepeat,
                     int ceiling, float ceilingRepeat);
/// A moulding along the foot (or, with `y` set, at that height) of a wall's inner face.
void Moulding(MeshBuilder& b, Placement wall, float length, float y, float height, float depth);

void Sofa(MeshBuilder& b, Placement at, float width, int upholstery, int cushions, int legs);
void Armchair(MeshBuilder& b, Placement at, int upholstery, int legs);
void CoffeeTable(MeshBuilder& b, Placement at, glm::vec3 size, int top, int legs);
void RoundTable(MeshBuilder& b, Placement at, float radius, float height, int top, int base);
void Chair(MeshBuilder& b, Placement at, int seat, int frame);
void Stool(MeshBuilder& b, Placement at, float height, int seat, int frame);
void CinemaSeat(MeshBuilder& b, Placement at, int upholstery, int frame);
void Bench(MeshBuilder& b, Placement at, float width, int cushion, int body);
void Bookcase(MeshBuilder& b, Placement at, glm::vec3 size, int wood, std::span<const int> books, std::uint32_t seed);
void Sideboard(MeshBuilder& b, Placement at, glm::vec3 size, int body, int fronts, int legs);
void Counter(MeshBuilder& b, Placement at, glm::vec3 size, int body, int top);
void Plant(MeshBuilder& b, Placement at, float height, int pot, int leaves, std::uint32_t seed);
void Rug(MeshBuilder& b, Placement at, glm::vec2 size, int material);
/// A framed picture hung on a wall: the placement is the middle of its back.
void Picture(MeshBuilder& b, Placement at, glm::vec2 size, float border, int frame, int picture);
/// Pleated drapes hanging from `height`, their folds across the placement's x.
void Curtain(MeshBuilder& b, Placement at, float width, float height, int material);

/// Lamps bring their own point light, warm and sized for a room.
void FloorLamp(WorldBuilder& w, Placement at, int metal, int shade, float candela);
void TableLamp(WorldBuilder& w, Placement at, int base, int shade, float candela);
void Pendant(WorldBuilder& w, glm::vec3 hook, float drop, int metal, int shade, float candela, float range = 0);
/// A wall light whose back is at the placement, shining up and down the wall.
void Sconce(WorldBuilder& w, Placement at, int metal, int shade, float candela);

/// The colour of a warm bulb.
inline constexpr glm::vec3 WarmLight{1.0F, 0.8F, 0.6F};

} // namespace quamel::assets::kit
