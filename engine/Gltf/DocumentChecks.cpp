/*
 * Walks a Document array by array and throws on the first index or byte range that does not fit,
 * so that code after it can rely on the references. CheckDocument runs the passes in order; they
 * share CheckIndex for references and CheckRange for spans of bytes. Accessors are measured
 * against their view and views against their buffer, so the two passes together keep accessor data
 * inside the buffer. CheckNodeGraph is the one pass that writes, setting the Parent that
 * CheckScenes then reads.
 */
#include "Gltf/DocumentChecks.h"

#include "Gltf/GltfImporter.h"

#include <fmt/format.h>

namespace engine::gltf {

namespace {

/// Accessors without a buffer view are made of zeros: nothing in the file bounds their size, so this does.
constexpr std::size_t MaxUnbackedElements = 1U << 22;
constexpr std::size_t MaxStride = 252;

[[noreturn]] void Fail(std::string message)
{
    throw ImportError(std::move(message));
}

// An index of -1 stands for a reference left out and passes when `optional` is true; otherwise it
// fails like other negative numbers. The sign is tested before the cast, because -2 as a
// std::size_t would be a huge number.
void CheckIndex(int index, std::size_t size, std::string_view owner, std::size_t ownerIndex, std::string_view what,
                bool optional = true)
{
    if (index == -1 && optional)
        return;
    if (index < 0 || static_cast<std::size_t>(index) >= size)
        Fail(fmt::format("{} {} names {} {}, which does not exist", owner, ownerIndex, what, index));
}

/// a * b + c, or a failure when it does not fit.
std::size_t MulAdd(std::size_t a, std::size_t b, std::size_t c)
{
    std::size_t product = 0;
    std::size_t sum = 0;
    // The builtins return true when the exact result does not fit, so a huge count or offset from
    // the file ends in a failure and not in a small wrapped sum that passes the range check.
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum))
        Fail("a byte range is too large");
    return sum;
}

void CheckBufferViews(const Document& document)
{
    for (std::size_t i = 0; i < document.BufferViews.size(); ++i) {
        const BufferView& view = document.BufferViews[i];
        CheckIndex(view.Buffer, document.Buffers.size(), "buffer view", i, "buffer", false);
        const std::size_t size = document.Buffers[static_cast<std::size_t>(view.Buffer)].size();
        // The offset is tested first so that `size - view.Offset` cannot wrap. With a buffer of
        // 100 bytes, offset 90 and length 20, 20 is more than the 10 left and the view fails;
        // adding offset and length instead could overflow.
        if (view.Offset > size || view.Length > size - view.Offset)
            Fail(fmt::format("buffer view {} reads past buffer {}", i, view.Buffer));
        if (view.Stride != 0 && (view.Stride < 4 || view.Stride > MaxStride))
            Fail(fmt::format("buffer view {} has a stride of {}", i, view.Stride));
    }
}

/// Checks that `count` elements of `elementSize` bytes, `stride` apart, from `offset`, lie inside the view.
void CheckRange(const Document& document, int view, std::size_t offset, std::size_t count, std::size_t elementSize,
                std::size_t stride, std::string_view what, std::size_t index)
{
    const BufferView& bufferView = document.BufferViews[static_cast<std::size_t>(view)];
    // CheckAccessors refuses an accessor with no elements before it gets here, but a sparse record
    // may have a count of 0; returning keeps `count - 1` from wrapping.
    if (count == 0)
        return;
    // The last element needs its own size and not a full stride, so interleaved data may end with
    // the view. For 3 elements of 8 bytes, 32 apart, from offset 24: 2 * 32 + (24 + 8) = 96, which
    // fits a view of 96 bytes.
    const std::size_t end = MulAdd(count - 1, stride, MulAdd(1, offset, elementSize));
    if (end > bufferView.Length)
        Fail(fmt::format("{} {} reads past buffer view {}", what, index, view));
}

// Both sparse views must exist, unlike the accessor's own. The index values are not read here,
// just their place and type, so whoever applies them must still compare them with the element
// count.
void CheckSparse(const Document& document, const Accessor& accessor, std::size_t i)
{
    const SparseValues& sparse = *accessor.Sparse;
    CheckIndex(sparse.IndicesView, document.BufferViews.size(), "accessor", i, "buffer view", false);
    CheckIndex(sparse.ValuesView, document.BufferViews.size(), "accessor", i, "buffer view", false);
    if (sparse.Count > accessor.Count)
        Fail(fmt::format("accessor {} has more sparse values than elements", i));
    if (sparse.IndicesType != ComponentType::UnsignedByte && sparse.IndicesType != ComponentType::UnsignedShort
        && sparse.IndicesType != ComponentType::UnsignedInt)
        Fail(fmt::format("accessor {} has sparse indices that are not unsigned integers", i));
    const std::size_t indexSize = ComponentSize(sparse.IndicesType);
    // Indices and values are taken as packed: the element size doubles as the stride, and a Stride
    // on their views is not looked at. Values have the accessor's own type and component count.
    CheckRange(document, sparse.IndicesView, sparse.IndicesOffset, sparse.Count, indexSize, indexSize,
               "the sparse indices of accessor", i);
    CheckRange(document, sparse.ValuesView, sparse.ValuesOffset, sparse.Count, ElementSize(accessor),
               ElementSize(accessor), "the sparse values of accessor", i);
}

void CheckAccessors(const Document& document)
{
    for (std::size_t i = 0; i < document.Accessors.size(); ++i) {
        const Accessor& accessor = document.Accessors[i];
        if (accessor.Count == 0)
            Fail(fmt::format("accessor {} has no elements", i));
        CheckIndex(accessor.BufferView, document.BufferViews.size(), "accessor", i, "buffer view");
        if (accessor.BufferView >= 0) {
            const std::size_t stride = document.BufferViews[static_cast<std::size_t>(accessor.BufferView)].Stride;
            const std::size_t size = ElementSize(accessor);
            // A view stride of 0 means packed elements, so the element size takes its place.
            CheckRange(document, accessor.BufferView, accessor.Offset, accessor.Count, size, stride ? stride : size,
                       "accessor", i);
        } else if (accessor.Count > MaxUnbackedElements) {
            // The cap counts elements, not bytes: 1 << 22 is 4194304, which for a 64-byte float
            // MAT4 is still 256 MiB. It also holds for an accessor whose values come from sparse
            // data alone.
            Fail(fmt::format("accessor {} has {} elements and no data", i, accessor.Count));
        }
        if (accessor.Sparse)
            CheckSparse(document, accessor, i);
    }
}

void CheckTextureRef(const Document& document, const TextureRef& ref, std::size_t material)
{
    CheckIndex(ref.Index, document.Textures.size(), "material", material, "texture");
    if (ref.TexCoord < 0 || ref.TexCoord > 7)
        Fail(fmt::format("material {} names texture coordinates {}", material, ref.TexCoord));
}

void CheckMaterialsAndTextures(const Document& document)
{
    for (std::size_t i = 0; i < document.Images.size(); ++i)
        CheckIndex(document.Images[i].BufferView, document.BufferViews.size(), "image", i, "buffer view");
    for (std::size_t i = 0; i < document.Textures.size(); ++i) {
        CheckIndex(document.Textures[i].Source, document.Images.size(), "texture", i, "image");
        CheckIndex(document.Textures[i].Sampler, document.Samplers.size(), "texture", i, "sampler");
    }
    for (std::size_t i = 0; i < document.Materials.size(); ++i) {
        const Material& material = document.Materials[i];
        // A texture slot added to Material must be added to this list too, or its index and
        // texture coordinates go unchecked.
        for (const TextureRef* ref : {&material.BaseColorTexture, &material.MetallicRoughnessTexture,
                                      &material.NormalTexture, &material.OcclusionTexture, &material.EmissiveTexture})
            CheckTextureRef(document, *ref, i);
    }
}

void CheckAttributes(const Document& document, const Attributes& attributes, std::size_t mesh)
{
    for (const auto& [name, accessor] : attributes)
        CheckIndex(accessor, document.Accessors.size(), "mesh", mesh, "accessor", false);
}

void CheckMeshes(const Document& document)
{
    for (std::size_t i = 0; i < document.Meshes.size(); ++i) {
        const Mesh& mesh = document.Meshes[i];
        for (const Primitive& primitive : mesh.Primitives) {
            CheckAttributes(document, primitive.Attributes, i);
            for (const Attributes& target : primitive.Targets)
                CheckAttributes(document, target, i);
            CheckIndex(primitive.Indices, document.Accessors.size(), "mesh", i, "accessor");
            CheckIndex(primitive.Material, document.Materials.size(), "mesh", i, "material");
            if (primitive.Targets.size() != mesh.Primitives.front().Targets.size())
                Fail(fmt::format("mesh {} has primitives with different numbers of morph targets", i));
        }
    }
}

void CheckSkins(const Document& document)
{
    for (std::size_t i = 0; i < document.Skins.size(); ++i) {
        const Skin& skin = document.Skins[i];
        for (const int joint : skin.Joints)
            CheckIndex(joint, document.Nodes.size(), "skin", i, "node", false);
        CheckIndex(skin.Skeleton, document.Nodes.size(), "skin", i, "node");
        CheckIndex(skin.InverseBindMatrices, document.Accessors.size(), "skin", i, "accessor");
        if (skin.InverseBindMatrices >= 0) {
            const Accessor& matrices = document.Accessors[static_cast<std::size_t>(skin.InverseBindMatrices)];
            // More matrices than joints are accepted, fewer are not: 30 joints pass with 32
            // matrices and fail with 29.
            if (matrices.Components != 16 || matrices.Type != ComponentType::Float
                || matrices.Count < skin.Joints.size())
                Fail(fmt::format("skin {} has inverse bind matrices that do not fit its joints", i));
        }
    }
}

// Expects Parent to be -1 in the nodes on entry. A second run over a document with children would
// report two parents, since the first run has filled them in.
void CheckNodeGraph(Document& document)
{
    const std::size_t count = document.Nodes.size();
    for (std::size_t i = 0; i < count; ++i) {
        Node& node = document.Nodes[i];
        CheckIndex(node.Mesh, document.Meshes.size(), "node", i, "mesh");
        CheckIndex(node.Skin, document.Skins.size(), "node", i, "skin");
        CheckIndex(node.Light, document.Lights.size(), "node", i, "light");
        for (const int child : node.Children) {
            CheckIndex(child, count, "node", i, "node", false);
            Node& childNode = document.Nodes[static_cast<std::size_t>(child)];
            if (childNode.Parent != -1 || static_cast<std::size_t>(child) == i)
                Fail(fmt::format("node {} has two parents or is its own", child));
            childNode.Parent = static_cast<int>(i);
        }
    }
    // With one parent each, a walk up that takes longer than there are nodes goes round a cycle.
    for (std::size_t i = 0; i < count; ++i) {
        // In a straight chain of 3 nodes the walk from the leaf takes 3 steps and ends at -1; a
        // fourth step means that a node has come up again.
        std::size_t steps = 0;
        for (int at = static_cast<int>(i); at != -1; at = document.Nodes[static_cast<std::size_t>(at)].Parent)
            if (++steps > count)
                Fail(fmt::format("node {} is part of a cycle", i));
    }
}

void CheckScenes(const Document& document)
{
    for (std::size_t i = 0; i < document.Scenes.size(); ++i)
        for (const int node : document.Scenes[i].Nodes) {
            CheckIndex(node, document.Nodes.size(), "scene", i, "node", false);
            if (document.Nodes[static_cast<std::size_t>(node)].Parent != -1)
                Fail(fmt::format("scene {} lists node {}, which has a parent", i, node));
        }
    // A default scene of -1 is accepted just when the file has no scenes. Once there are scenes
    // the index must name one of them, and a file without scenes that names scene 0 fails as well.
    if (document.DefaultScene != -1 || !document.Scenes.empty())
        CheckIndex(document.DefaultScene, document.Scenes.size(), "the file", 0, "scene", false);
}

} // namespace

std::size_t ComponentSize(ComponentType type)
{
    switch (type) {
    case ComponentType::Byte:
    case ComponentType::UnsignedByte:
        return 1;
    case ComponentType::Short:
    case ComponentType::UnsignedShort:
        return 2;
    case ComponentType::UnsignedInt:
    case ComponentType::Float:
        break;
    }
    return 4;
}

std::size_t ElementSize(const Accessor& accessor)
{
    return ComponentSize(accessor.Type) * static_cast<std::size_t>(accessor.Components);
}

void CheckDocument(Document& document)
{
    CheckBufferViews(document);
    CheckAccessors(document);
    CheckMaterialsAndTextures(document);
    CheckMeshes(document);
    CheckSkins(document);
    CheckNodeGraph(document);
    CheckScenes(document);
}

} // namespace engine::gltf
