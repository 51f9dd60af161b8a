// Writes the bundled Home world and default avatar among the streaming assets, and the worlds that the stand-in's
// host PC serves, so that no binary asset lives in the repository.
#include "Avatar/Avatar.h"
#include "Worlds/Worlds.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <fstream>

namespace {

constexpr std::size_t TriangleBudget = 60000;

// Checks the budget before anything touches the disk, so a world that is too heavy gets no archive
// from this run. Exactly 60000 triangles still pass.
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

void WriteAvatar(const std::filesystem::path& folder)
{
    const auto vrm = quamel::assets::BuildReziZizor();
    // An output stream creates no folders; for the worlds, WriteWorldArchive does this itself.
    std::filesystem::create_directories(folder);
    const auto path = folder / "ReziZizor.vrm";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(vrm.data()), static_cast<std::streamsize>(vrm.size()));
    // A failed open leaves the stream in its failed state and turns the write into a no-op, so
    // this one check covers both.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    fmt::print("assets: {} ({} bytes)\n", path.string(), vrm.size());
}

} // namespace

// Exits with 2 on a wrong argument count, 1 when building or writing throws, and 0 otherwise. The
// first failure ends the run, and whatever was written before it stays.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: quamel_assets HOME_WORLDS_FOLDER ROOM_WORLDS_FOLDER AVATARS_FOLDER\n");
        return 2;
    }
    try {
        Write(quamel::assets::BuildHomeWorld(), argv[1]);
        for (const auto& world : quamel::assets::BuildRoomWorlds())
            Write(world, argv[2]);
        WriteAvatar(argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "assets: %s\n", error.what());
        return 1;
    }
    return 0;
}
