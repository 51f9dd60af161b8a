#include "Gltf/DocumentChecks.h"
#include "Vrm/Migration/Steps.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

namespace engine::vrm::migration {

namespace {

// A half turn about y maps (x, y, z) to (-x, y, -z). A vector or point flips x and z; a quaternion (x, y, z, w) is
// conjugated by the turn, which flips the same two; a tangent keeps its handedness in w, since a turn mirrors
// nothing. A matrix M becomes T M T with T = diag(-1, 1, -1, 1).
constexpr std::array<float, 4> Turn{-1, 1, -1, 1};

enum class Kind { FlipXZ, Matrix };

class BinaryTurner {
public:
    BinaryTurner(const gltf::Document& doc, const Json& gltf, Bytes& bin)
        : _doc(doc)
        , _gltf(gltf)
        , _bin(bin)
        , _turnedAt(bin.size(), false)
    {
    }

    void TurnAccessor(int index, Kind kind)
    {
        if (index < 0 || !_doneAccessors.insert(index).second)
            return;
        const gltf::Accessor& accessor = _doc.Accessors.at(static_cast<std::size_t>(index));
        if (kind == Kind::Matrix && (accessor.Type != gltf::ComponentType::Float || accessor.Components != 16))
            Fail(fmt::format("accessor {} is no float matrix", index));
        if (accessor.BufferView >= 0)
            TurnElements(accessor, accessor.BufferView, accessor.Offset, accessor.Count, kind);
        if (accessor.Sparse)
            TurnElements(accessor, accessor.Sparse->ValuesView, accessor.Sparse->ValuesOffset, accessor.Sparse->Count,
                         kind);
    }

private:
    std::size_t BinOffsetOf(int view) const
    {
        const gltf::BufferView& bufferView = _doc.BufferViews.at(static_cast<std::size_t>(view));
        const Json& buffers = ArrayAt(_gltf, "buffers");
        // The binary chunk is the first buffer, the one without a URI; a converted value is written back there.
        if (bufferView.Buffer != 0 || buffers.empty() || Find(buffers[0], "uri") != nullptr)
            Fail(fmt::format("buffer view {} is outside the binary chunk", view));
        return bufferView.Offset;
    }

    void TurnElements(const gltf::Accessor& accessor, int view, std::size_t offset, std::size_t count, Kind kind)
    {
        const std::size_t element = gltf::ElementSize(accessor);
        const std::size_t stride = _doc.BufferViews.at(static_cast<std::size_t>(view)).Stride;
        const std::size_t step = stride == 0 ? element : stride;
        const std::size_t base = BinOffsetOf(view) + offset;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = base + i * step;
            if (at > _bin.size() || _bin.size() - at < element)
                Fail("an accessor runs past the binary chunk");
            // Accessors may share their bytes; each value turns once.
            if (_turnedAt[at])
                continue;
            _turnedAt[at] = true;
            if (kind == Kind::Matrix)
                TurnMatrix(at);
            else
                FlipXZ(accessor, at);
        }
    }

    void TurnMatrix(std::size_t at)
    {
        for (std::size_t column = 0; column < 4; ++column)
            for (std::size_t row = 0; row < 4; ++row)
                if (Turn[row] * Turn[column] < 0)
                    NegateFloat(at + (column * 4 + row) * sizeof(float));
    }

    void FlipXZ(const gltf::Accessor& accessor, std::size_t at)
    {
        const std::size_t component = gltf::ComponentSize(accessor.Type);
        for (const std::size_t axis : {std::size_t{0}, std::size_t{2}})
            Negate(accessor.Type, at + axis * component);
    }

    void Negate(gltf::ComponentType type, std::size_t at)
    {
        switch (type) {
        case gltf::ComponentType::Float:
            return NegateFloat(at);
        case gltf::ComponentType::Byte:
            return NegateInteger<std::int8_t>(at);
        case gltf::ComponentType::Short:
            return NegateInteger<std::int16_t>(at);
        default:
            Fail("a turned vector has unsigned components");
        }
    }

    void NegateFloat(std::size_t at)
    {
        float value = 0;
        std::memcpy(&value, &_bin[at], sizeof value);
        value = -value;
        std::memcpy(&_bin[at], &value, sizeof value);
    }

    template <class T>
    void NegateInteger(std::size_t at)
    {
        T value = 0;
        std::memcpy(&value, &_bin[at], sizeof value);
        // The most negative value has no opposite; normalised, it means the same as the next one.
        value = value == std::numeric_limits<T>::min() ? std::numeric_limits<T>::max() : static_cast<T>(-value);
        std::memcpy(&_bin[at], &value, sizeof value);
    }

    const gltf::Document& _doc;
    const Json& _gltf;
    Bytes& _bin;
    std::unordered_set<int> _doneAccessors;
    /// Whether the value that starts at each byte of the chunk has turned: a bit a byte, where a set of offsets
    /// cost more than the turning itself on a model of many morph targets.
    std::vector<bool> _turnedAt;
};

constexpr std::array<std::string_view, 3> TurnedAttributes{"POSITION", "NORMAL", "TANGENT"};

bool IsTurned(std::string_view attribute)
{
    return std::find(TurnedAttributes.begin(), TurnedAttributes.end(), attribute) != TurnedAttributes.end();
}

void TurnMeshes(const gltf::Document& doc, BinaryTurner& turner)
{
    for (const gltf::Mesh& mesh : doc.Meshes)
        for (const gltf::Primitive& primitive : mesh.Primitives) {
            for (const auto& [name, accessor] : primitive.Attributes)
                if (IsTurned(name))
                    turner.TurnAccessor(accessor, Kind::FlipXZ);
            for (const gltf::Attributes& target : primitive.Targets)
                for (const auto& [name, accessor] : target)
                    if (IsTurned(name))
                        turner.TurnAccessor(accessor, Kind::FlipXZ);
        }
    for (const gltf::Skin& skin : doc.Skins)
        turner.TurnAccessor(skin.InverseBindMatrices, Kind::Matrix);
}

/// Animated translations and rotations turn like the nodes they drive.
void TurnAnimations(const gltf::Document& doc, const Json& gltf, BinaryTurner& turner)
{
    for (const Json& animation : ArrayAt(gltf, "animations")) {
        const Json& samplers = ArrayAt(animation, "samplers");
        for (const Json& channel : ArrayAt(animation, "channels")) {
            const std::string path = TextAt(ObjectAt(channel, "target"), "path");
            if (path != "translation" && path != "rotation")
                continue;
            const int sampler = IndexAt(channel, "sampler", samplers.size(), "animation sampler");
            if (sampler >= 0)
                turner.TurnAccessor(
                    IndexAt(samplers[static_cast<std::size_t>(sampler)], "output", doc.Accessors.size(), "accessor"),
                    Kind::FlipXZ);
        }
    }
}

bool IsNumbers(const Json& value, std::size_t count)
{
    return value.is_array() && value.size() == count
           && std::all_of(value.begin(), value.end(), [](const Json& n) { return n.is_number(); });
}

void TurnNodes(Json& gltf)
{
    if (!gltf.contains("nodes") || !gltf["nodes"].is_array())
        return;
    for (Json& node : gltf["nodes"]) {
        if (!node.is_object())
            continue;
        for (const char* key : {"translation", "rotation"})
            if (node.contains(key) && IsNumbers(node[key], key[0] == 't' ? 3 : 4)) {
                node[key][0] = -node[key][0].get<double>();
                node[key][2] = -node[key][2].get<double>();
            }
        if (node.contains("matrix") && IsNumbers(node["matrix"], 16))
            for (std::size_t i = 0; i < 16; ++i)
                if (Turn[i % 4] * Turn[i / 4] < 0)
                    node["matrix"][i] = -node["matrix"][i].get<double>();
    }
}

} // namespace

void TurnToFaceForward(const gltf::Document& doc, Json& gltf, Bytes& bin)
{
    BinaryTurner turner(doc, gltf, bin);
    TurnMeshes(doc, turner);
    TurnAnimations(doc, gltf, turner);
    TurnNodes(gltf);
}

} // namespace engine::vrm::migration
