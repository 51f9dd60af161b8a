// Writes the bundled Home world among the streaming assets and the worlds that the stand-in's host PC serves, so
// that no binary asset lives in the repository.
#include "Worlds/Worlds.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>

namespace {

constexpr std::size_t TriangleBudget = 60000;

void Write(const quamel::assets::WorldFile& world, const std::filesystem::path& folder)
{
    const std::size_t triangles = world.Scene.TriangleCount();
    if (triangles > TriangleBudget)
        throw std::runtime_error(
            fmt::format("{} has {} triangles, more than {} can draw in software", world.Id, triangles, TriangleBudget));
    const auto path = folder / (world.Id + ".quamelworld");
    quamel::assets::WriteWorldArchive(world, path);
    fmt::print("assets: {} ({} triangles, {} textures)\n", path.string(), triangles, world.Scene.Textures.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quamel_assets HOME_WORLDS_FOLDER ROOM_WORLDS_FOLDER\n");
        return 2;
    }
    try {
        Write(quamel::assets::BuildHomeWorld(), argv[1]);
        for (const auto& world : quamel::assets::BuildRoomWorlds())
            Write(world, argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "assets: %s\n", error.what());
        return 1;
    }
    return 0;
}
