#pragma once

#include "Core/Lifetime.h"
#include "Vrm/VrmDocument.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace engine {
class Material;
class Object;
class SkinnedMeshRenderer;
} // namespace engine

namespace engine::vrm {

/// What the expressions write, resolved once: each morph target, material colour and texture transform that some
/// expression moves is a slot with the value it has when no expression is on, and each bind adds its expression's
/// share of the way from there to its own value. Writing sums the shares and touches only the slots whose value
/// changed.
class ExpressionTargets {
public:
    /// Resolves the binds of the expression with index `expression`; binds to nothing are left out with a warning.
    void Add(std::size_t expression, const Expression& description, std::span<const Ref<engine::Object>> nodes,
             std::span<const std::shared_ptr<engine::Material>> materials);

    /// Writes the targets for these weights, one per expression index. Allocates nothing.
    void Write(std::span<const float> weights);

    /// The binds that resolved to something, per kind.
    std::size_t MorphTermCount() const { return _morphTerms.size(); }
    std::size_t ColorTermCount() const { return _colorTerms.size(); }
    std::size_t TextureTermCount() const { return _textureTerms.size(); }

private:
    struct MorphSlot {
        Ref<engine::SkinnedMeshRenderer> Renderer;
        std::size_t Index = 0;
        float Base = 0;
        float Sum = 0;
    };
    /// A material vector: a colour, or the scale and offset of the first UV set.
    struct VectorSlot {
        std::shared_ptr<engine::Material> Material;
        int Property = 0;
        glm::vec4 Base{0};
        glm::vec4 Sum{0};
        glm::vec4 Written{0};
    };
    struct MorphTerm {
        std::uint32_t Expression = 0;
        std::uint32_t Slot = 0;
        float Weight = 0;
    };
    struct VectorTerm {
        std::uint32_t Expression = 0;
        std::uint32_t Slot = 0;
        glm::vec4 Delta{0};
    };
    /// Where a material reads its first UV set, in the engine's v-up space: `Linear * uv + Offset`. The material
    /// keeps it as "_BaseMap_Rotation" (which the importer also gives the file's scale) after "_BaseMap_ST".
    struct UvMap {
        glm::mat2 Linear{1};
        glm::vec2 Offset{0};
        bool operator==(const UvMap&) const = default;
    };
    struct UvSlot {
        std::shared_ptr<engine::Material> Material;
        /// The material's shader turns its UVs as well as scaling them.
        bool Turns = false;
        UvMap Base;
        UvMap Sum;
        UvMap Written;
    };
    struct UvTerm {
        std::uint32_t Expression = 0;
        std::uint32_t Slot = 0;
        UvMap Delta;
    };

    bool AddMorph(std::size_t expression, const MorphTargetBind& bind, std::span<const Ref<engine::Object>> nodes);
    bool AddColor(std::size_t expression, const MaterialColorBind& bind,
                  std::span<const std::shared_ptr<engine::Material>> materials);
    bool AddTexture(std::size_t expression, const TextureTransformBind& bind,
                    std::span<const std::shared_ptr<engine::Material>> materials);
    std::uint32_t VectorSlotFor(std::vector<VectorSlot>& slots, const std::shared_ptr<engine::Material>& material,
                                int property);
    void WriteMorphs(std::span<const float> weights);
    void WriteUvs(std::span<const float> weights);
    static void WriteVectors(std::vector<VectorSlot>& slots, const std::vector<VectorTerm>& terms,
                             std::span<const float> weights);

    std::vector<MorphSlot> _morphSlots;
    std::vector<MorphTerm> _morphTerms;
    std::vector<VectorSlot> _colorSlots;
    std::vector<VectorTerm> _colorTerms;
    std::vector<UvSlot> _textureSlots;
    std::vector<UvTerm> _textureTerms;
};

} // namespace engine::vrm
