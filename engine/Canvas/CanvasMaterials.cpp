/*
 * Turns the quads collected by a mesh builder into mesh data and the list of materials that draws
 * it. The constructor makes the two base materials from shaders looked up by name, and `Write`
 * then copies the vertex data, emits a submesh for each batch and asks `For` for its material.
 * Copies of the image material are cached by texture between calls, and `Write` drops those whose
 * texture no longer appears in a batch.
 */
#include "Canvas/CanvasMaterials.h"

#include "Core/Log.h"
#include "Render/Material.h"
#include "Render/Mesh.h"
#include "Render/Shader.h"
#include "Text/AtlasTexture.h"
#include "Text/GlyphAtlas.h"

#include <algorithm>

namespace engine::ui {

CanvasMaterials::CanvasMaterials(std::string_view owner)
{
    // A shader that is not found leaves its material null; `For` then returns null for that kind
    // of batch, while `Write` still emits the submesh, so submeshes and materials stay paired by
    // index.
    if (auto unlit = Shader::Find("Engine/Unlit")) {
        _image = std::make_shared<Material>(std::move(unlit), "CanvasImage");
        _image->SetFloat("_Surface", 1);
        _image->SetFloat("_SrcBlend", RenderState::BlendSrcAlpha);
        _image->SetFloat("_DstBlend", RenderState::BlendOneMinusSrcAlpha);
        _image->SetFloat("_ZWrite", 0);
        _image->SetRenderQueue(RenderState::QueueTransparent);
    } else {
        Log::Error("[Canvas] the unlit shader is missing; {} draws no images", owner);
    }
    if (auto text = Shader::Find("Engine/Text")) {
        _text = std::make_shared<Material>(std::move(text), "CanvasText");
        _text->SetFloat("_FieldSpread", GlyphAtlas::SpreadEm);
        _text->SetRenderQueue(RenderState::QueueTransparent);
    } else {
        Log::Error("[Canvas] the text shader is missing; {} draws no text", owner);
    }
}

std::shared_ptr<Material> CanvasMaterials::For(const CanvasMeshBuilder::Batch& batch)
{
    if (batch.Kind == CanvasBatchKind::Text) {
        // The atlas texture is replaced when it grows, so the material follows it.
        if (_text && _text->GetTexture("_BaseMap") != AtlasTexture::Current())
            _text->SetTexture("_BaseMap", AtlasTexture::Current());
        return _text;
    }
    if (!batch.Texture || !_image)
        return _image;
    for (const auto& [texture, material] : _textured)
        if (texture == batch.Texture)
            return material;
    // The copy is taken once per texture, so a queue or depth test changed on the flat material
    // afterwards does not reach a textured one that is already cached.
    auto material = std::make_shared<Material>(*_image);
    material->SetTexture("_BaseMap", batch.Texture);
    _textured.emplace_back(batch.Texture, material);
    return material;
}

std::vector<std::shared_ptr<Material>> CanvasMaterials::Write(const CanvasMeshBuilder& built, float scale, Mesh& mesh)
{
    mesh.Positions.clear();
    mesh.Positions.reserve(built.Positions.size());
    for (const glm::vec2 point : built.Positions)
        mesh.Positions.emplace_back(point * scale, 0.0F);
    mesh.Normals.assign(built.Positions.size(), glm::vec3(0, 0, -1));
    mesh.Uv0 = built.Uv0;
    mesh.Uv1 = built.Uv1;
    mesh.Colors = built.Colors;
    mesh.Indices = built.Indices;
    mesh.SubMeshes.clear();
    std::vector<std::shared_ptr<Material>> materials;
    for (const CanvasMeshBuilder::Batch& batch : built.Batches) {
        mesh.SubMeshes.push_back({batch.IndexStart, batch.IndexCount});
        materials.push_back(For(batch));
    }
    // Flat and text batches with no texture keep nothing alive here, since `For` caches an entry
    // only for a batch that has one. The returned list shares ownership of the materials in use.
    std::erase_if(_textured, [&](const auto& entry) {
        return std::none_of(built.Batches.begin(), built.Batches.end(),
                            [&](const CanvasMeshBuilder::Batch& batch) { return batch.Texture == entry.first; });
    });
    // Comes after the positions are filled, as the bounds are computed from them.
    mesh.RecalculateBounds();
    mesh.MarkChanged();
    return materials;
}

} // namespace engine::ui
