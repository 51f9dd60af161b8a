#pragma once

#include "Core/Bytes.h"
#include "Render/Image.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Scene/World.h"
#include "support/GlbBytes.h"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

/// Small worlds built by hand, and the files they would have come from.
namespace world_test {

/// A 10 x 10 PNG with an alpha channel: the given percentages of its pixels fully transparent and fully
/// opaque, the rest half see-through.
inline engine::Bytes AlphaPng(int transparentPercent, int opaquePercent)
{
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 100; ++i) {
        const std::uint8_t alpha = i < transparentPercent ? 0 : i < transparentPercent + opaquePercent ? 255 : 128;
        rgba.insert(rgba.end(), {200, 120, 40, alpha});
    }
    return engine::Image::EncodePng(10, 10, rgba);
}

/// A PNG without alpha of one colour.
inline engine::Bytes OpaquePng(glm::u8vec3 colour, int width = 4, int height = 4)
{
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {colour.r, colour.g, colour.b, 255});
    return engine::Image::EncodePng(width, height, rgba, false);
}

/// A binary glTF file with the given materials (a JSON array) and pictures in its binary chunk; texture i
/// shows image i.
inline engine::Bytes GlbWithImages(std::string_view materials, const std::vector<engine::Bytes>& images)
{
    engine::Bytes bin;
    std::string views;
    std::string imageList;
    std::string textures;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const char* comma = i ? "," : "";
        views +=
            fmt::format(R"({}{{"buffer":0,"byteOffset":{},"byteLength":{}}})", comma, bin.size(), images[i].size());
        imageList += fmt::format(R"({}{{"mimeType":"image/png","bufferView":{}}})", comma, i);
        textures += fmt::format(R"({}{{"source":{}}})", comma, i);
        bin.insert(bin.end(), images[i].begin(), images[i].end());
        bin.resize((bin.size() + 3) / 4 * 4, 0);
    }
    const std::string json =
        fmt::format(R"({{"asset":{{"version":"2.0"}},"materials":{},"textures":[{}],"images":[{}],"bufferViews":[{}],)"
                    R"("buffers":[{{"byteLength":{}}}]}})",
                    materials, textures, imageList, views, bin.size());
    return testing_support::MakeGlb(json, bin);
}

/// A cube under the parent drawn with a new lit material of that name.
inline std::shared_ptr<engine::Material> AddCube(engine::Object& parent, const std::string& name,
                                                 glm::vec3 position = {0, 0, 0})
{
    auto& cube = engine::Primitives::Create(engine::PrimitiveType::Cube, name);
    cube.Transform.SetParent(&parent.Transform);
    cube.Transform.SetPosition(position);
    auto material = engine::Primitives::LitMaterial();
    material->Name = name;
    cube.GetComponent<engine::MeshRenderer>()->SetMaterial(material);
    return material;
}

} // namespace world_test
