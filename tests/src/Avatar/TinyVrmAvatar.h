#pragma once

#include "Core/Time.h"
#include "Render/Mesh.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vrm/VrmInstance.h"

#include <memory>
#include <string>
#include <vector>

namespace avatar_test {

/// A described expression: a preset, or a custom one by its name.
struct Described {
    Described(engine::vrm::ExpressionPreset preset)
        : Preset(preset)
    {
    }
    Described(engine::vrm::ExpressionPreset preset, std::string name, bool bound = true)
        : Preset(preset)
        , Name(std::move(name))
        , Bound(bound)
    {
    }

    engine::vrm::ExpressionPreset Preset;
    std::string Name;
    /// Without binds the expression is empty on the avatar.
    bool Bound = true;
};

/// A hand-made VRM avatar: a root with a face mesh whose morph target i belongs to expression i, and a description
/// that lists the expressions in the order given. Its runtime has expressions and (no) springs, but no rig.
struct TinyVrmAvatar {
    engine::Object* Root = nullptr;
    engine::vrm::VrmInstance* Vrm = nullptr;
    engine::SkinnedMeshRenderer* Face = nullptr;

    static TinyVrmAvatar Make(engine::World& world, const std::vector<Described>& expressions)
    {
        using namespace engine::vrm;
        TinyVrmAvatar avatar;
        avatar.Root = &world.Create("avatar");
        engine::Object& face = world.Create("face", &avatar.Root->Transform);
        avatar.Face = &face.AddComponent<engine::SkinnedMeshRenderer>();
        auto mesh = std::make_shared<engine::Mesh>();
        mesh->Positions = {glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)};
        mesh->Morphs.resize(expressions.size());
        avatar.Face->SharedMesh = mesh;

        auto document = std::make_shared<VrmDocument>();
        for (std::size_t i = 0; i < expressions.size(); ++i) {
            Expression expression;
            expression.Preset = expressions[i].Preset;
            expression.Name = expressions[i].Preset == ExpressionPreset::Custom
                                  ? expressions[i].Name
                                  : std::string(ExpressionPresetName(expressions[i].Preset));
            if (expressions[i].Bound)
                expression.MorphTargetBinds = {{1, static_cast<int>(i), 1}};
            document->Expressions.push_back(std::move(expression));
        }
        const std::vector<engine::Ref<engine::Object>> nodes = {engine::Ref<engine::Object>(avatar.Root),
                                                                engine::Ref<engine::Object>(&face)};
        auto runtime = std::make_unique<VrmRuntime>(
            nullptr,
            std::make_unique<engine::vrm::Expressions>(*document, nodes,
                                                       std::span<const std::shared_ptr<engine::Material>>()),
            std::make_unique<engine::vrm::SpringBones>(*document, nodes, avatar.Root->Transform));
        avatar.Vrm = &avatar.Root->AddComponent<VrmInstance>(document, std::move(runtime), nullptr);
        return avatar;
    }

    engine::vrm::Expressions& Expressions() const { return Vrm->Runtime()->Expressions(); }
    float Weight(const engine::vrm::ExpressionKey& key) const { return Expressions().GetWeight(key); }
    float Weight(engine::vrm::ExpressionPreset preset) const
    {
        return Weight(engine::vrm::ExpressionKey::CreateFromPreset(preset));
    }
};

} // namespace avatar_test
