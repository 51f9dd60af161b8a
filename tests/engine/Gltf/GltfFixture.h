#pragma once

#include "Core/Files.h"
#include "Gltf/GltfDocument.h"
#include "Gltf/GltfImporter.h"
#include "Render/Mesh.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "engine/Render/RenderFixture.h"
#include "support/GlbBytes.h"
#include "support/Samples.h"

#include <fmt/format.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace gltf_test {

/// An engine with a GPU, and imports of bytes or of the shared samples.
class GltfFixture : public render_test::RenderFixture {
protected:
    engine::gltf::ImportedInstance Import(engine::Bytes bytes, engine::gltf::ImportSettings settings = {})
    {
        return Await(engine::gltf::ImportGlb(std::move(bytes), std::move(settings)), 60);
    }

    /// The import's error text, or "" when it imported.
    std::string ImportFailure(engine::Bytes bytes)
    {
        try {
            Import(std::move(bytes));
            return "";
        } catch (const engine::gltf::ImportError& error) {
            return error.what();
        }
    }

    static engine::Bytes ReadSample(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return engine::Bytes(std::istreambuf_iterator<char>(file), {});
    }

    /// The box around every renderer under the root, inactive ones included.
    static engine::Bounds FramedBounds(engine::Object& root)
    {
        std::vector<engine::Renderer*> renderers;
        root.GetComponentsInChildren<engine::Renderer>(renderers, true);
        engine::Bounds bounds = renderers.front()->WorldBounds();
        for (engine::Renderer* renderer : renderers)
            bounds.Encapsulate(renderer->WorldBounds());
        return bounds;
    }

    /// Counts the objects that the running world holds.
    std::size_t ObjectCount() { return World().ActiveObjects().size(); }
};

/// Little-endian floats and integers into a binary chunk.
inline void Put(engine::Bytes& out, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

template <class T>
void PutAll(engine::Bytes& out, std::initializer_list<T> values)
{
    for (const T& value : values)
        Put(out, &value, sizeof(T));
}

/// One triangle (positions, normals, 16-bit indices) of one material: a file every real reader must take.
inline engine::Bytes TriangleBin()
{
    engine::Bytes bin;
    PutAll<float>(bin, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    PutAll<float>(bin, {0, 0, 1, 0, 0, 1, 0, 0, 1});
    PutAll<std::uint16_t>(bin, {0, 1, 2, 0});
    return bin;
}

/// The JSON of the triangle file; `extra` is spliced in at the end of the root object.
inline std::string TriangleJson(std::string_view extra = "")
{
    return fmt::format(R"({{"asset":{{"version":"2.0"}},"scene":0,"scenes":[{{"nodes":[0]}}],
"nodes":[{{"name":"Tri","mesh":0}}],
"meshes":[{{"primitives":[{{"attributes":{{"POSITION":0,"NORMAL":1}},"indices":2,"material":0}}]}}],
"materials":[{{"name":"Red","pbrMetallicRoughness":{{"baseColorFactor":[1,0,0,1]}}}}],
"accessors":[{{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]}},
{{"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"}},
{{"bufferView":2,"componentType":5123,"count":3,"type":"SCALAR"}}],
"bufferViews":[{{"buffer":0,"byteOffset":0,"byteLength":36}},{{"buffer":0,"byteOffset":36,"byteLength":36}},
{{"buffer":0,"byteOffset":72,"byteLength":6}}],
"buffers":[{{"byteLength":80}}]{}}})",
                       extra);
}

} // namespace gltf_test
