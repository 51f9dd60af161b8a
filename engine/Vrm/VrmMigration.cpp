/*
 * Rewrites a GLB's JSON and binary chunk in one pass. The file is read twice: as a checked
 * document for the steps to look things up in, and as raw JSON that is edited and written back.
 * The new extensions are built from the old one first, and only then is the JSON changed. Errors
 * from the glTF reader and the JSON library leave as `MigrationError`.
 */
#include "Vrm/VrmMigration.h"

#include "Gltf/DocumentReader.h"
#include "Gltf/GlbContainer.h"
#include "Gltf/GltfImporter.h"
#include "Vrm/Migration/Steps.h"

#include <fmt/format.h>

#include <algorithm>

namespace engine::vrm {

namespace {

using migration::Json;

constexpr const char* Vrm0Name = "VRM";
constexpr const char* VrmName = "VRMC_vrm";
constexpr const char* SpringName = "VRMC_springBone";

Json VrmExtension(const migration::Source& source)
{
    return Json{{"specVersion", "1.0"},
                {"meta", migration::MigrateMeta(source)},
                {"humanoid", migration::MigrateHumanoid(source)},
                {"firstPerson", migration::MigrateFirstPerson(source)},
                {"lookAt", migration::MigrateLookAt(source)},
                {"expressions", migration::MigrateExpressions(source)}};
}

/// The names in a list of extension names, without the 0.x one and with those the file now uses.
void UpdateNameList(Json& gltf, const char* key, std::initializer_list<std::pair<const char*, bool>> added)
{
    Json names = Json::array();
    if (const Json* old = migration::Find(gltf, key); old != nullptr && old->is_array())
        for (const Json& name : *old)
            if (name != Vrm0Name)
                names.push_back(name);
    // A name that is listed already is not added again: ["VRM", "KHR_materials_unlit"] with unlit
    // in use becomes ["KHR_materials_unlit", "VRMC_vrm"].
    for (const auto& [name, used] : added)
        if (used && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    // glTF allows no empty list here, so the key goes with its last name.
    if (names.empty())
        gltf.erase(key);
    else
        gltf[key] = std::move(names);
}

Json ParseJson(std::string_view text)
{
    // With exceptions off, malformed text gives a discarded value, which fails like a top level
    // that is no object.
    Json gltf = Json::parse(text, nullptr, false);
    if (gltf.is_discarded() || !gltf.is_object())
        migration::Fail("the JSON chunk is not a JSON object");
    return gltf;
}

Bytes Migrate(ByteView glb)
{
    if (glb.size() > MaxMigratedFileBytes)
        migration::Fail(fmt::format("the file is larger than {} MiB", MaxMigratedFileBytes >> 20));
    const gltf::GlbChunks chunks = gltf::ReadGlbContainer(glb);
    const gltf::Document doc = gltf::ReadDocument(glb);
    Json gltf = ParseJson(chunks.Json);
    // Points into `gltf`, so whatever is read through it has to be done before the old extension
    // is erased.
    const Json* vrm0 = migration::Find(migration::ObjectAt(gltf, "extensions"), Vrm0Name);
    if (vrm0 == nullptr || !vrm0->is_object())
        migration::Fail("the file has no VRM 0.x extension");
    const migration::Source source{gltf, *vrm0, doc};

    Json vrm = VrmExtension(source);
    migration::MigratedSprings springs = migration::MigrateSprings(source);
    // A copy, so that the steps rewrite it while `gltf` still holds the old materials.
    Json materials = gltf.value("materials", Json::array());
    const migration::MaterialUse use = migration::MigrateMaterials(source, materials);

    // The input is a view of the caller's bytes; turning the model needs a copy it can write to.
    Bytes bin(chunks.Bin.begin(), chunks.Bin.end());
    // Placed where the unturned bones are, the springs' tails turn with them.
    migration::AddNodes(gltf, springs.Tails);
    migration::TurnToFaceForward(doc, gltf, bin);
    // A file without materials does not gain an empty list.
    if (!materials.empty())
        gltf["materials"] = std::move(materials);
    Json& extensions = gltf["extensions"];
    extensions.erase(Vrm0Name);
    extensions[VrmName] = std::move(vrm);
    if (springs.Extension)
        extensions[SpringName] = std::move(*springs.Extension);
    UpdateNameList(gltf, "extensionsUsed",
                   {{VrmName, true},
                    {SpringName, springs.Extension.has_value()},
                    {"VRMC_materials_mtoon", use.Mtoon},
                    {"KHR_materials_unlit", use.Unlit}});
    // Nothing is added here; the call only takes the 0.x name out.
    UpdateNameList(gltf, "extensionsRequired", {});
    // Invalid UTF-8 in a string is written as the replacement character; the default handler would
    // throw.
    return gltf::WriteGlb(gltf.dump(-1, ' ', false, Json::error_handler_t::replace), bin);
}

} // namespace

Bytes MigrateVrm0ToVrm1(ByteView glb)
{
    try {
        return Migrate(glb);
    } catch (const gltf::ImportError& error) {
        throw MigrationError(error.what());
    } catch (const Json::exception& error) {
        // The extension's parts are not what 0.x writes there.
        throw MigrationError(fmt::format("the VRM extension is malformed: {}", error.what()));
    }
}

} // namespace engine::vrm
