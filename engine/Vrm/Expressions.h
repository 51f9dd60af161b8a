#pragma once

#include "Core/Lifetime.h"
#include "Vrm/VrmDocument.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Material;
class Object;
} // namespace engine

namespace engine::vrm {

/// Names one expression of an avatar: a preset, or a custom expression by its name. A preset key's name is the
/// preset's name.
struct ExpressionKey {
    ExpressionPreset Preset = ExpressionPreset::Custom;
    std::string Name;

    static ExpressionKey CreateFromPreset(ExpressionPreset preset);
    static ExpressionKey CreateCustom(std::string name);

    /// Presets compare by preset alone, custom keys by name (exactly).
    bool operator==(const ExpressionKey& other) const;

    bool IsBlink() const;
    /// aa, ih, ou, ee, oh.
    bool IsMouth() const;
    /// lookUp, lookDown, lookLeft, lookRight.
    bool IsLookAt() const;
};

/// The avatar's face at run time: a weight per expression, set by whoever drives it (lip sync, emotes, blinking),
/// and applied once a frame by the VRM runtime stage onto morph targets, material colours and texture offsets.
/// Overrides hold the blink, look-at and mouth expressions back while an expression that blocks or blends them
/// is on; a binary expression shows fully or not at all. Weights are clamped to 0..1; a NaN counts as 0. Setting
/// and applying allocate nothing.
class Expressions {
public:
    /// `nodes` are the imported objects in the file's node order, `materials` the imported materials in the
    /// file's material order; binds to nodes without a skinned or plain mesh renderer are left out.
    Expressions(const VrmDocument& vrm, std::span<const Ref<engine::Object>> nodes,
                std::span<const std::shared_ptr<engine::Material>> materials);
    ~Expressions();
    Expressions(const Expressions&) = delete;
    Expressions& operator=(const Expressions&) = delete;

    /// One key per expression of the avatar, in the description's order.
    const std::vector<ExpressionKey>& Keys() const { return _keys; }

    /// A key the avatar lacks is ignored.
    void SetWeight(const ExpressionKey& key, float weight);
    /// The weight last set, 0 for a key the avatar lacks.
    float GetWeight(const ExpressionKey& key) const;
    /// What the face shows of it after the overrides and the binary rule, as of the last `Apply`.
    float ActualWeight(const ExpressionKey& key) const;

    /// Writes the weights onto the avatar.
    void Apply();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::vector<ExpressionKey> _keys;
};

} // namespace engine::vrm
