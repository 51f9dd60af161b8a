/*
 * Decodes glTF accessors into flat arrays, then groups them into vectors, matrices and indices.
 * Float results pass through Floats, which checks the component count, and Decode; integer results
 * pass through DecodeIntegers, which avoids rounding through float. Both decoders start from
 * zeros, read the buffer view if there is one, and then lay the sparse values on top. The element
 * loops do not test for the end of a view, so an accessor's offset, stride and count must fit its
 * view before they run.
 */
#include "Gltf/AccessorReader.h"

#include "Gltf/DocumentChecks.h"
#include "Gltf/GltfImporter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace engine::gltf {

namespace {

// Copies the bytes because `at` may not be aligned for T, where a plain pointer cast would be
// undefined. The value is read in the machine's own byte order, which matches glTF's little-endian
// data on a little-endian machine.
template <class T>
T Load(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

/// One component as stored, and as a normalised fraction.
struct ComponentCodec {
    ComponentType Type;
    // A double holds every value of the stored types exactly, 32-bit integers included, so one
    // signature serves all rows.
    double (*Raw)(const std::uint8_t*);
    // The divisor that takes the largest stored integer to 1. Convert returns before using it for
    // floats.
    double Unit;
    bool Signed;
};

const ComponentCodec Codecs[] = {
    {ComponentType::Byte, [](const std::uint8_t* p) { return double(Load<std::int8_t>(p)); }, 127.0, true},
    {ComponentType::UnsignedByte, [](const std::uint8_t* p) { return double(*p); }, 255.0, false},
    {ComponentType::Short, [](const std::uint8_t* p) { return double(Load<std::int16_t>(p)); }, 32767.0, true},
    {ComponentType::UnsignedShort, [](const std::uint8_t* p) { return double(Load<std::uint16_t>(p)); }, 65535.0,
     false},
    {ComponentType::UnsignedInt, [](const std::uint8_t* p) { return double(Load<std::uint32_t>(p)); }, 4294967295.0,
     false},
    {ComponentType::Float, [](const std::uint8_t* p) { return double(Load<float>(p)); }, 1.0, true},
};

// The search result is dereferenced without a test for a miss, so a component type needs a row in
// Codecs before it may reach this lookup.
const ComponentCodec& CodecOf(ComponentType type)
{
    return *std::find_if(std::begin(Codecs), std::end(Codecs), [&](const auto& c) { return c.Type == type; });
}

float Convert(const ComponentCodec& codec, const std::uint8_t* at, bool normalized)
{
    const double raw = codec.Raw(at);
    if (codec.Type == ComponentType::Float) {
        // A NaN or infinity would poison a transform or a bounding box; glTF forbids them.
        return std::isfinite(raw) ? static_cast<float>(raw) : 0.0F;
    }
    if (!normalized)
        return static_cast<float>(raw);
    // Signed types have one more negative step than positive: a byte of -128 gives about -1.008
    // and is raised to -1, the same as -127. Unsigned values run from 0 to 1, so 255 in a byte
    // gives exactly 1.
    return static_cast<float>(std::max(raw / codec.Unit, -1.0));
}

/// Reads `count` elements from `bytes`, `stride` apart, into `out`: element e goes to slot e, or to `targets[e]`.
void ReadElements(ByteView bytes, std::size_t stride, std::size_t count, const Accessor& accessor,
                  const std::vector<std::size_t>* targets, std::vector<float>& out)
{
    const ComponentCodec& codec = CodecOf(accessor.Type);
    const std::size_t componentSize = ComponentSize(accessor.Type);
    const auto components = static_cast<std::size_t>(accessor.Components);
    for (std::size_t e = 0; e < count; ++e) {
        // The stride may exceed the element's size when several attributes are interleaved in one
        // view.
        const std::uint8_t* element = bytes.data() + e * stride;
        // Slots count floats, not elements: target 5 with 3 components fills out[15] to out[17].
        // If a target occurs twice, the later element wins.
        const std::size_t slot = (targets ? (*targets)[e] : e) * components;
        for (std::size_t c = 0; c < components; ++c)
            out[slot + c] = Convert(codec, element + c * componentSize, accessor.Normalized);
    }
}

std::vector<std::size_t> SparseIndices(const Document& document, const Accessor& accessor, int index)
{
    const SparseValues& sparse = *accessor.Sparse;
    const ComponentCodec& codec = CodecOf(sparse.IndicesType);
    const std::size_t size = ComponentSize(sparse.IndicesType);
    // Sparse indices are packed, so the loop below steps by the component size and ignores any
    // stride.
    const ByteView bytes = document.ViewBytes(sparse.IndicesView).subspan(sparse.IndicesOffset);
    std::vector<std::size_t> indices(sparse.Count);
    for (std::size_t i = 0; i < sparse.Count; ++i) {
        const double value = codec.Raw(bytes.data() + i * size);
        // Both decoders write through these indices without a further test, so this check keeps
        // them inside the output. With 10 elements, 9 passes and 10 throws.
        if (value >= static_cast<double>(accessor.Count))
            throw ImportError(fmt::format("accessor {} has a sparse index past its elements", index));
        indices[i] = static_cast<std::size_t>(value);
    }
    return indices;
}

// N must equal the accessor's component count, which the callers ensure through Floats. Six values
// with N = 3 become two vectors.
template <class Vec, int N>
std::vector<Vec> Group(const std::vector<float>& values)
{
    std::vector<Vec> out(values.size() / N);
    for (std::size_t i = 0; i < out.size(); ++i)
        for (int c = 0; c < N; ++c)
            out[i][c] = values[i * N + static_cast<std::size_t>(c)];
    return out;
}

} // namespace

std::vector<float> AccessorReader::Decode(int index) const
{
    const Accessor& accessor = Get(index);
    const auto components = static_cast<std::size_t>(accessor.Components);
    // The zeros matter: an accessor without a buffer view is all zeros in glTF, apart from its
    // sparse elements.
    std::vector<float> out(accessor.Count * components, 0.0F);
    if (accessor.BufferView >= 0) {
        const std::size_t stride = _document.BufferViews[static_cast<std::size_t>(accessor.BufferView)].Stride;
        const ByteView bytes = _document.ViewBytes(accessor.BufferView).subspan(accessor.Offset);
        // A stride of 0 means tightly packed, so the element's own size is the step, such as 12
        // bytes for three floats.
        ReadElements(bytes, stride ? stride : ElementSize(accessor), accessor.Count, accessor, nullptr, out);
    }
    // Has to follow the base read, which would otherwise overwrite the replaced elements.
    if (accessor.Sparse) {
        const auto targets = SparseIndices(_document, accessor, index);
        const ByteView values = _document.ViewBytes(accessor.Sparse->ValuesView).subspan(accessor.Sparse->ValuesOffset);
        // Sparse values are packed, so the step is the element size. The count is the number of
        // replacements, not the accessor's full count.
        ReadElements(values, ElementSize(accessor), accessor.Sparse->Count, accessor, &targets, out);
    }
    return out;
}

std::vector<float> AccessorReader::Floats(int index, std::string_view use, std::initializer_list<int> components) const
{
    const Accessor& accessor = Get(index);
    // Checked before decoding, so the grouping callers receive a whole number of elements and a
    // wrong file fails with its intended use in the message.
    if (std::find(components.begin(), components.end(), accessor.Components) == components.end())
        throw ImportError(fmt::format("accessor {} has {} components, which does not fit its use as {}", index,
                                      accessor.Components, use));
    return Decode(index);
}

std::vector<glm::vec2> AccessorReader::Vec2(int index, std::string_view use) const
{
    return Group<glm::vec2, 2>(Floats(index, use, {2}));
}

std::vector<glm::vec3> AccessorReader::Vec3(int index, std::string_view use) const
{
    return Group<glm::vec3, 3>(Floats(index, use, {3}));
}

std::vector<glm::vec4> AccessorReader::Vec4(int index, std::string_view use) const
{
    return Group<glm::vec4, 4>(Floats(index, use, {4}));
}

std::vector<glm::vec4> AccessorReader::Colors(int index) const
{
    const auto values = Floats(index, "a colour", {3, 4});
    // The flat array does not tell three components from four, as 12 values could be either four
    // colours or three, so the accessor is asked again.
    if (Get(index).Components == 4)
        return Group<glm::vec4, 4>(values);
    std::vector<glm::vec4> out;
    // A colour without alpha is made opaque.
    for (const glm::vec3& rgb : Group<glm::vec3, 3>(values))
        out.emplace_back(rgb, 1.0F);
    return out;
}

std::vector<glm::mat4> AccessorReader::Mat4(int index, std::string_view use) const
{
    const auto values = Floats(index, use, {16});
    std::vector<glm::mat4> out(values.size() / 16);
    // glTF and glm both store matrices column by column, so the 16 floats copy straight across
    // with no transpose.
    for (std::size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i][0][0], values.data() + i * 16, sizeof(glm::mat4));
    return out;
}

std::vector<std::uint32_t> AccessorReader::DecodeIntegers(int index) const
{
    const Accessor& accessor = Get(index);
    // Leaves the three unsigned types. Normalised values are refused too, since they stand for
    // fractions and the raw integer would be misread.
    if (accessor.Type == ComponentType::Float || accessor.Type == ComponentType::Byte
        || accessor.Type == ComponentType::Short || accessor.Normalized)
        throw ImportError(fmt::format("accessor {} does not hold unsigned integers", index));
    // Every unsigned 32-bit value is exact in a double, and in the float of the decoder only up to 2^24: decode
    // through doubles here.
    const auto components = static_cast<std::size_t>(accessor.Components);
    // An index of 16777217 would come back from the float decoder as 16777216 and name a different
    // vertex.
    std::vector<std::uint32_t> out(accessor.Count * components, 0);
    const ComponentCodec& codec = CodecOf(accessor.Type);
    const std::size_t size = ComponentSize(accessor.Type);
    // Follows the same slot arithmetic as ReadElements but stores the raw value, with no scaling.
    // It writes into `out` directly, so the base pass must run before the sparse one.
    auto read = [&](ByteView bytes, std::size_t stride, std::size_t count, const std::vector<std::size_t>* targets) {
        for (std::size_t e = 0; e < count; ++e)
            for (std::size_t c = 0; c < components; ++c)
                out[(targets ? (*targets)[e] : e) * components + c] =
                    static_cast<std::uint32_t>(codec.Raw(bytes.data() + e * stride + c * size));
    };
    if (accessor.BufferView >= 0) {
        const std::size_t stride = _document.BufferViews[static_cast<std::size_t>(accessor.BufferView)].Stride;
        read(_document.ViewBytes(accessor.BufferView).subspan(accessor.Offset), stride ? stride : ElementSize(accessor),
             accessor.Count, nullptr);
    }
    if (accessor.Sparse) {
        // Throws on an index past the accessor's elements before any sparse value is written.
        const auto targets = SparseIndices(_document, accessor, index);
        read(_document.ViewBytes(accessor.Sparse->ValuesView).subspan(accessor.Sparse->ValuesOffset),
             ElementSize(accessor), accessor.Sparse->Count, &targets);
    }
    return out;
}

std::vector<std::uint32_t> AccessorReader::Indices(int index) const
{
    // Without this check a two-component accessor would be flattened into twice as many indices as
    // it has elements.
    if (Get(index).Components != 1)
        throw ImportError(fmt::format("accessor {} does not hold scalar indices", index));
    return DecodeIntegers(index);
}

std::vector<glm::u16vec4> AccessorReader::Joints(int index) const
{
    // Refusing 32-bit components here, while DecodeIntegers refuses signed, float and normalised
    // ones, leaves unsigned bytes and shorts, so the narrowing to 16 bits below loses nothing.
    if (Get(index).Components != 4 || Get(index).Type == ComponentType::UnsignedInt)
        throw ImportError(fmt::format("accessor {} does not hold joints", index));
    const auto values = DecodeIntegers(index);
    // Exact, because the check above guarantees four values per element.
    std::vector<glm::u16vec4> out(values.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = glm::u16vec4(values[i * 4], values[i * 4 + 1], values[i * 4 + 2], values[i * 4 + 3]);
    return out;
}

} // namespace engine::gltf
