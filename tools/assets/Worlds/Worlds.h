#pragma once

#include "Worlds/WorldBuilder.h"

#include <filesystem>
#include <vector>

namespace quamel::assets {

/// The furnished living room that Home stands the user in, facing its mirror.
WorldFile BuildHomeWorld();
/// A dark screening room: a wide screen, curtains and raked rows of seats.
WorldFile BuildCinemaLounge();
/// A bright café with garden windows, a screen on a brick wall and a mirror.
WorldFile BuildGardenCafe();

/// The worlds a room can be switched to, by id.
std::vector<WorldFile> BuildRoomWorlds();

/// Writes the archive (the scene as "scene.glb" and "manifest.json") through a temporary sibling, so that nobody
/// reads half a world; throws `std::runtime_error` with the reason.
void WriteWorldArchive(const WorldFile& world, const std::filesystem::path& path);

} // namespace quamel::assets
