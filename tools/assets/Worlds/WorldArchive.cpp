/*
 * Packs a finished world into a zip file with libzip. The scene is encoded to GLB first, then both
 * members are queued from memory, and libzip writes them out at zip_close. Only when that succeeds
 * does the temporary file take the final name.
 */
#include "Worlds/Worlds.h"

#include "Glb/GlbWriter.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quamel::assets {

namespace {

/// Copies the bytes into a buffer that libzip frees once it has written them.
void AddMember(zip_t* archive, const char* name, const void* data, std::size_t size)
{
    void* copy = std::malloc(size == 0 ? 1 : size);
    if (!copy)
        throw std::runtime_error("out of memory");
    std::memcpy(copy, data, size);
    zip_source_t* source = zip_source_buffer(archive, copy, size, 1);
    if (!source) {
        std::free(copy);
        throw std::runtime_error(std::string("zip: ") + zip_strerror(archive));
    }
    if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // libzip takes over the source only when the add succeeds; until then it must be freed
        // here, and the copy goes with it.
        zip_source_free(source);
        throw std::runtime_error(std::string("zip: ") + zip_strerror(archive));
    }
}

} // namespace

void WriteWorldArchive(const WorldFile& world, const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path temporary = path.string() + ".tmp";
    std::filesystem::remove(temporary);
    int error = 0;
    zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip: cannot create " + temporary.string());
    try {
        // zip_close reads the bytes after `scene` has gone out of scope, which is why AddMember
        // copies them.
        const std::vector<std::uint8_t> scene = WriteGlb(world.Scene);
        AddMember(archive, "scene.glb", scene.data(), scene.size());
        AddMember(archive, "manifest.json", world.Manifest.data(), world.Manifest.size());
    } catch (...) {
        zip_discard(archive);
        throw;
    }
    if (zip_close(archive) != 0) {
        // The reason must be read before zip_discard frees the archive that holds it.
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("zip: " + reason);
    }
    std::filesystem::rename(temporary, path);
}

} // namespace quamel::assets
