/*
 * Turns expression weights into morph weights, material colours and texture transforms. Add
 * resolves each bind once, into a slot that holds a driven value with its base and a term that
 * ties an expression to that slot with a change. Write restarts each slot's sum from its base,
 * adds the terms scaled by their expressions' weights, and passes on only values that differ.
 * Nothing therefore builds up from frame to frame, and expressions that share a slot add together.
 * The weights are indexed unchecked, so they must cover every expression number given to Add.
 */
#include "Vrm/ExpressionTargets.h"

#include "Core/Log.h"
#include "Render/Material.h"
#include "Render/Mesh.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Scene/Object.h"
#include "Vrm/ToonMaterials.h"

#include <algorithm>
#include <cmath>

namespace engine::vrm {

namespace {

/// The properties of the first UV set's map, by number: writing them must not look their names up.
int UvScaleOffsetProperty()
{
    static const int id = ShaderProperty::Id("_BaseMap_ST");
    return id;
}

int UvRotationProperty()
{
    static const int id = ShaderProperty::Id("_BaseMap_Rotation");
    return id;
}

// Tested before clamping because a NaN would pass through the clamp; infinity becomes 0 as well,
// not 1.
float Unit(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0F, 1.0F) : 0.0F;
}

bool Finite(glm::vec4 value)
{
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z) && std::isfinite(value.w);
}

// The sign is checked before the cast, which would turn a negative index into a huge one. Null
// makes the caller reject the bind.
template <class T>
const T* At(std::span<const T> items, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < items.size() ? &items[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

} // namespace

void ExpressionTargets::Add(std::size_t expression, const Expression& description,
                            std::span<const Ref<engine::Object>> nodes,
                            std::span<const std::shared_ptr<engine::Material>> materials)
{
    // Failed binds are counted so that an expression logs one warning, not one for each bind.
    std::size_t lost = 0;
    for (const MorphTargetBind& bind : description.MorphTargetBinds)
        lost += AddMorph(expression, bind, nodes) ? 0 : 1;
    for (const MaterialColorBind& bind : description.MaterialColorBinds)
        lost += AddColor(expression, bind, materials) ? 0 : 1;
    for (const TextureTransformBind& bind : description.TextureTransformBinds)
        lost += AddTexture(expression, bind, materials) ? 0 : 1;
    if (lost > 0)
        Log::Warning("[Vrm] expression '{}': {} of its binds change nothing on this avatar and are left out",
                     description.Name, lost);
}

bool ExpressionTargets::AddMorph(std::size_t expression, const MorphTargetBind& bind,
                                 std::span<const Ref<engine::Object>> nodes)
{
    const Ref<engine::Object>* node = At(nodes, bind.Node);
    if (!node || !node->Get() || bind.Index < 0)
        return false;
    const auto index = static_cast<std::size_t>(bind.Index);
    bool bound = false;
    // A node may carry several skinned renderers; each one whose mesh has this morph gets a slot
    // and a term of its own, and the bind is lost only if none does.
    for (const auto& component : (*node)->Components()) {
        auto* renderer = dynamic_cast<SkinnedMeshRenderer*>(component.get());
        if (!renderer || !renderer->SharedMesh || index >= renderer->SharedMesh->Morphs.size())
            continue;
        auto slot = std::find_if(_morphSlots.begin(), _morphSlots.end(), [&](const MorphSlot& existing) {
            return existing.Renderer.Get() == renderer && existing.Index == index;
        });
        // The base is the weight found when the first bind reaches this morph; later binds share
        // the slot and so the same base.
        if (slot == _morphSlots.end()) {
            const float base = renderer->GetBlendShapeWeight(index);
            // Setting it now sizes the renderer's weights, so that applying later allocates nothing.
            renderer->SetBlendShapeWeight(index, base);
            _morphSlots.push_back({Ref<SkinnedMeshRenderer>(renderer), index, base, base});
            slot = _morphSlots.end() - 1;
        }
        // Terms refer to slots by index, since a growing vector moves its elements and would leave
        // pointers dangling.
        _morphTerms.push_back({static_cast<std::uint32_t>(expression),
                               static_cast<std::uint32_t>(slot - _morphSlots.begin()), Unit(bind.Weight)});
        bound = true;
    }
    return bound;
}

bool ExpressionTargets::AddColor(std::size_t expression, const MaterialColorBind& bind,
                                 std::span<const std::shared_ptr<engine::Material>> materials)
{
    const auto* material = At(materials, bind.Material);
    const int property = ShaderProperty::Id(ToonColorProperty(bind.Type));
    // A target that is not finite has to be refused here: zero times NaN is still NaN, so it would
    // spoil the sum even while the expression is at rest.
    if (!material || !*material || !(*material)->HasProperty(property) || !Finite(bind.TargetValue))
        return false;
    const std::uint32_t slot = VectorSlotFor(_colorSlots, *material, property);
    // The term stores the distance from the base, not the target. With a base of 0.2 and a target
    // of 1, the change is 0.8, and a weight of 0.5 gives 0.2 + 0.4 = 0.6.
    _colorTerms.push_back({static_cast<std::uint32_t>(expression), slot, bind.TargetValue - _colorSlots[slot].Base});
    return true;
}

bool ExpressionTargets::AddTexture(std::size_t expression, const TextureTransformBind& bind,
                                   std::span<const std::shared_ptr<engine::Material>> materials)
{
    const auto* material = At(materials, bind.Material);
    if (!material || !*material || !(*material)->HasProperty(UvScaleOffsetProperty())
        || !Finite(glm::vec4(bind.Scale, bind.Offset)))
        return false;
    // The file's UV space runs v down, the engine's v up: v' = s v + o there is v' = s v + (1 - s - o) here.
    const UvMap target{glm::mat2(glm::vec2(bind.Scale.x, 0), glm::vec2(0, bind.Scale.y)),
                       glm::vec2(bind.Offset.x, 1.0F - bind.Scale.y - bind.Offset.y)};
    // One slot covers the whole transform of a material, so scale, rotation and offset are blended
    // together.
    auto slot = std::find_if(_textureSlots.begin(), _textureSlots.end(),
                             [&](const UvSlot& existing) { return existing.Material == *material; });
    if (slot == _textureSlots.end()) {
        const Material& source = **material;
        const bool turns = source.HasProperty(UvRotationProperty());
        const glm::vec4 st = source.GetVector(UvScaleOffsetProperty());
        const glm::vec4 r = turns ? source.GetVector(UvRotationProperty()) : glm::vec4(1, 0, 0, 1);
        // Folds rotation and scale into one matrix: its first column is the rotation's first
        // column times the x scale, its second the other times the y scale. Without a rotation
        // property, r is the identity and the matrix is just the two scales on the diagonal.
        const UvMap base{glm::mat2(glm::vec2(r.x, r.y) * st.x, glm::vec2(r.z, r.w) * st.y), glm::vec2(st.z, st.w)};
        // Base, sum and last written value start equal, so the material is left untouched until a
        // weight really changes something.
        _textureSlots.push_back({*material, turns, base, base, base});
        slot = _textureSlots.end() - 1;
    }
    _textureTerms.push_back({static_cast<std::uint32_t>(expression),
                             static_cast<std::uint32_t>(slot - _textureSlots.begin()),
                             {target.Linear - slot->Base.Linear, target.Offset - slot->Base.Offset}});
    return true;
}

std::uint32_t ExpressionTargets::VectorSlotFor(std::vector<VectorSlot>& slots,
                                               const std::shared_ptr<engine::Material>& material, int property)
{
    // Both material and property must match, so two colours of one material get separate slots,
    // while expressions that drive the same colour share one.
    const auto found = std::find_if(slots.begin(), slots.end(), [&](const VectorSlot& slot) {
        return slot.Material == material && slot.Property == property;
    });
    if (found != slots.end())
        return static_cast<std::uint32_t>(found - slots.begin());
    const glm::vec4 base = material->GetVector(property);
    slots.push_back({material, property, base, base, base});
    return static_cast<std::uint32_t>(slots.size() - 1);
}

void ExpressionTargets::Write(std::span<const float> weights)
{
    WriteMorphs(weights);
    WriteVectors(_colorSlots, _colorTerms, weights);
    WriteUvs(weights);
}

void ExpressionTargets::WriteMorphs(std::span<const float> weights)
{
    for (MorphSlot& slot : _morphSlots)
        slot.Sum = slot.Base;
    for (const MorphTerm& term : _morphTerms)
        _morphSlots[term.Slot].Sum += weights[term.Expression] * term.Weight;
    for (MorphSlot& slot : _morphSlots) {
        SkinnedMeshRenderer* renderer = slot.Renderer.Get();
        if (!renderer)
            continue;
        // Clamped after summing, not term by term: changes of 0.7 and 0.6 on a base of 0 make 1.3,
        // which is written as 1.
        const float value = std::clamp(slot.Sum, 0.0F, 1.0F);
        // Compared with the renderer's own weight, so a value set elsewhere in the meantime is
        // replaced on the next write. Colours and texture transforms are compared with what was
        // last written here, and leave such a change alone until their sum moves.
        if (renderer->GetBlendShapeWeight(slot.Index) != value)
            renderer->SetBlendShapeWeight(slot.Index, value);
    }
}

void ExpressionTargets::WriteUvs(std::span<const float> weights)
{
    for (UvSlot& slot : _textureSlots)
        slot.Sum = slot.Base;
    for (const UvTerm& term : _textureTerms) {
        UvMap& sum = _textureSlots[term.Slot].Sum;
        sum.Linear += weights[term.Expression] * term.Delta.Linear;
        sum.Offset += weights[term.Expression] * term.Delta.Offset;
    }
    for (UvSlot& slot : _textureSlots) {
        if (slot.Sum == slot.Written)
            continue;
        slot.Written = slot.Sum;
        const glm::mat2& linear = slot.Sum.Linear;
        if (slot.Turns) {
            // The matrix already contains the scale, so the scale property is set to 1 to keep it
            // from counting twice. A material with scale 2 and no turn ends up with 2, 0, 0, 2
            // here and 1, 1 below.
            slot.Material->SetVector(UvRotationProperty(), glm::vec4(linear[0], linear[1]));
            slot.Material->SetVector(UvScaleOffsetProperty(), glm::vec4(1, 1, slot.Sum.Offset));
        } else {
            // Base and targets are both diagonal when there is no rotation property, so the two
            // diagonal entries hold the whole matrix.
            slot.Material->SetVector(UvScaleOffsetProperty(), glm::vec4(linear[0][0], linear[1][1], slot.Sum.Offset));
        }
    }
}

void ExpressionTargets::WriteVectors(std::vector<VectorSlot>& slots, const std::vector<VectorTerm>& terms,
                                     std::span<const float> weights)
{
    for (VectorSlot& slot : slots)
        slot.Sum = slot.Base;
    for (const VectorTerm& term : terms)
        slots[term.Slot].Sum += weights[term.Expression] * term.Delta;
    for (VectorSlot& slot : slots) {
        // An exact comparison is enough, because the same weights repeat the same additions in the
        // same order and give the same sum.
        if (slot.Sum == slot.Written)
            continue;
        slot.Written = slot.Sum;
        slot.Material->SetVector(slot.Property, slot.Sum);
    }
}

} // namespace engine::vrm
