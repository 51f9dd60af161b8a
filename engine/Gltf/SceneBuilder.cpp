/*
 * Carries a decoded document into the running world in a fixed order: materials, GPU uploads,
 * objects, then skins. Each step leaves what the next one needs, either in the ImportedInstance or
 * in the builder's own tables, which are indexed by the document's numbers. The first three steps
 * are coroutines that pause after each material, texture, mesh or node, and go on only while the
 * import's root still exists. Binding skins waits until the end, because a joint's object may be
 * created after the mesh that it moves.
 */
#include "Gltf/SceneBuilder.h"

#include "Gltf/AccessorReader.h"
#include "Render/Color.h"
#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Render/Texture.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <fmt/format.h>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace engine::gltf {

namespace {

/// A lamp without a range reaches as far as its light stays above this share of a white surface's.
constexpr float FaintestLight = 1.0F / 256.0F;
// Caps the computed range; with the share above, intensities from 3906.25 upward reach it.
constexpr float MaxLampRange = 1000.0F;

// Has to list every LightKind, since AddLight uses the entry it finds without testing for the end
// of the table.
const std::pair<LightKind, LightType> LightTypes[] = {{LightKind::Directional, LightType::Directional},
                                                      {LightKind::Point, LightType::Point},
                                                      {LightKind::Spot, LightType::Spot}};

// Values are tested after conversion, and each part falls back on its own: a broken rotation
// becomes no rotation while the position is kept. Scale needs no conversion, as mirroring an axis
// does not change the size along it.
void SetLocalPose(engine::Transform& transform, const Node& node, const SpaceConversion& space)
{
    const glm::vec3 position = space.Vector(node.Translation);
    const glm::quat rotation = space.Rotation(node.Rotation);
    transform.SetLocalPosition(Rotation::IsFinite(position) ? position : glm::vec3(0));
    transform.SetLocalRotation(Rotation::IsFinite(rotation) ? rotation : glm::quat(1, 0, 0, 0));
    transform.SetLocalScale(Rotation::IsFinite(node.Scale) ? node.Scale : glm::vec3(1));
}

float LampRange(const engine::gltf::Light& light)
{
    if (light.Range > 0)
        return light.Range;
    // Light falls off with the square of distance, so the range solves intensity / range² = 1/256:
    // intensity 1 gives 16 and intensity 100 gives 160. A negative intensity counts as zero.
    return std::min(std::sqrt(std::max(light.Intensity, 0.0F) / FaintestLight), MaxLampRange);
}

} // namespace

// The document, settings, textures and clock are kept by reference and used across pauses, so they
// must outlive the task that Build returns.
SceneBuilder::SceneBuilder(const Document& document, std::vector<BuiltMesh> meshes, const ImportSettings& settings,
                           TextureSet& textures, SliceClock& clock)
    : _document(document)
    , _meshes(std::move(meshes))
    , _settings(settings)
    , _textures(textures)
    , _clock(clock)
    , _space(settings.Conversion)
    , _generator(settings.Materials ? settings.Materials : std::make_shared<DefaultMaterialGenerator>())
{
}

Task<> SceneBuilder::Next(const ImportedInstance& out)
{
    co_await _clock.Checkpoint();
    // The objects made so far are the parents of those still to come; a scene load may have taken them meanwhile.
    if (!out.Root)
        throw ImportError("the import's objects were destroyed while it was being made");
}

Task<> SceneBuilder::Build(ImportedInstance& out)
{
    // Materials go first because the list of textures to upload is taken once they have all been
    // asked for, and because the renderers made in CreateNodes look them up.
    co_await ConvertMaterials(out);
    co_await Upload(out);
    co_await CreateNodes(out);
    BindSkins(out);
}

Task<> SceneBuilder::ConvertMaterials(ImportedInstance& out)
{
    _materials.resize(_document.Materials.size());
    for (std::size_t i = 0; i < _document.Materials.size(); ++i) {
        _materials[i] = _generator->Get(_textures, static_cast<int>(i));
        // A null material keeps its place in the table, so file indices stay right and MaterialFor
        // can put the default there; the list in out.Materials leaves it out.
        if (_materials[i])
            out.Materials.push_back(_materials[i]);
        co_await Next(out);
    }
    out.FileMaterials = _materials;
    out.Textures = _textures.Made();
}

Task<> SceneBuilder::Upload(ImportedInstance& out)
{
    for (const auto& texture : out.Textures) {
        {
            // The inner block ends the GL scope before the coroutine pauses, so the scope is never
            // held while other work runs.
            SliceClock::GlScope gl(_clock);
            texture->Upload();
        }
        co_await Next(out);
    }
    for (const BuiltMesh& built : _meshes) {
        out.Meshes.push_back(built.Mesh);
        {
            SliceClock::GlScope gl(_clock);
            built.Mesh->Upload();
        }
        co_await Next(out);
    }
}

std::vector<int> SceneBuilder::SceneRoots() const
{
    // A default scene decides which roots are shown. Without one, every node that has no parent is
    // a root.
    if (_document.DefaultScene >= 0)
        return _document.Scenes[static_cast<std::size_t>(_document.DefaultScene)].Nodes;
    std::vector<int> roots;
    for (std::size_t i = 0; i < _document.Nodes.size(); ++i)
        if (_document.Nodes[i].Parent == -1)
            roots.push_back(static_cast<int>(i));
    return roots;
}

Task<> SceneBuilder::CreateNodes(ImportedInstance& out)
{
    // Sized for all nodes at once, so that nodes outside the shown scene stay as empty entries,
    // which BindSkins can recognise.
    out.Nodes.resize(_document.Nodes.size());
    // Depth first from the scene's roots, parents before children; the walk is a forest, as the checks made sure.
    std::vector<std::pair<int, engine::Transform*>> pending;
    for (const int root : SceneRoots())
        pending.emplace_back(root, &out.Root->Transform);
    // The last entry is taken first, so roots and children are put in backwards to be created in
    // file order. Roots A and B, with C and D under A, come out as A, C, D, B.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        // Copies the pair, since the entry is removed at once and the list grows again below.
        const auto [index, parent] = pending.back();
        pending.pop_back();
        CreateNode(index, *parent, out);
        engine::Object* object = out.Nodes[static_cast<std::size_t>(index)].Get();
        const auto& children = _document.Nodes[static_cast<std::size_t>(index)].Children;
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.emplace_back(*child, &object->Transform);
        co_await Next(out);
    }
}

void SceneBuilder::CreateNode(int index, engine::Transform& parent, ImportedInstance& out)
{
    const Node& node = _document.Nodes[static_cast<std::size_t>(index)];
    engine::Object& object =
        World::Current().Create(node.Name.empty() ? fmt::format("node {}", index) : node.Name, &parent);
    out.Nodes[static_cast<std::size_t>(index)] = Ref<engine::Object>(&object);
    SetLocalPose(object.Transform, node, _space);
    if (node.Mesh >= 0)
        AddRenderer(index, object);
    if (node.Light >= 0 && _settings.ImportLights)
        AddLight(index, object);
}

// Used for a primitive without a material (-1) and for a material the generator did not supply;
// both share one default, made on first need.
std::shared_ptr<engine::Material> SceneBuilder::MaterialFor(int index)
{
    if (index >= 0 && _materials[static_cast<std::size_t>(index)])
        return _materials[static_cast<std::size_t>(index)];
    if (!_defaultMaterial)
        _defaultMaterial = _generator->GetGltfDefault(DefaultMaterialName(-1));
    return _defaultMaterial;
}

void SceneBuilder::AddRenderer(int index, engine::Object& object)
{
    const Node& node = _document.Nodes[static_cast<std::size_t>(index)];
    const BuiltMesh& built = _meshes[static_cast<std::size_t>(node.Mesh)];
    // A mesh whose primitives were all left out gets no renderer, but its node's object remains
    // for its children.
    if (built.Mesh->SubMeshes.empty())
        return;
    Renderer* renderer = nullptr;
    // Morph targets need the skinned renderer even without a skin. Such a node is not entered in
    // _skinned and so gets no bones.
    if (node.Skin >= 0 || !built.Mesh->Morphs.empty()) {
        auto& skinned = object.AddComponent<SkinnedMeshRenderer>();
        skinned.SharedMesh = built.Mesh;
        // The node's own weights replace the mesh's as a whole; they are not mixed. Weights beyond
        // the mesh's morph targets are ignored.
        const auto& weights =
            node.Weights.empty() ? _document.Meshes[static_cast<std::size_t>(node.Mesh)].Weights : node.Weights;
        for (std::size_t w = 0; w < weights.size() && w < built.Mesh->Morphs.size(); ++w)
            skinned.SetBlendShapeWeight(w, weights[w]);
        if (node.Skin >= 0)
            _skinned[index] = &object;
        renderer = &skinned;
    } else {
        auto& plain = object.AddComponent<MeshRenderer>();
        plain.Mesh = built.Mesh;
        renderer = &plain;
    }
    // The list is rebuilt from nothing so that material i is the one for submesh i.
    renderer->Materials.clear();
    for (const int material : built.SubMeshMaterials)
        renderer->Materials.push_back(MaterialFor(material));
    // Pauses follow between nodes, so an enabled renderer could be drawn before the rest of the
    // scene exists or its bones are bound.
    renderer->SetEnabled(false);
}

void SceneBuilder::BindSkins(const ImportedInstance& out)
{
    const AccessorReader reader(_document);
    for (const auto& [index, object] : _skinned) {
        const Skin& skin =
            _document.Skins[static_cast<std::size_t>(_document.Nodes[static_cast<std::size_t>(index)].Skin)];
        auto* renderer = object->GetComponent<SkinnedMeshRenderer>();
        std::vector<glm::mat4> inverseBinds;
        if (skin.InverseBindMatrices >= 0)
            inverseBinds = reader.Mat4(skin.InverseBindMatrices, "inverse bind matrices");
        // Adds one bone and one bind pose for every joint, even a missing one, because vertices
        // name joints by their position in this list. A joint without a matrix in the file gets
        // the identity.
        for (std::size_t j = 0; j < skin.Joints.size(); ++j) {
            // A joint outside the shown scene has no object; its vertices then follow the skinned mesh's object.
            engine::Object* joint = out.Nodes[static_cast<std::size_t>(skin.Joints[j])].Get();
            renderer->Bones.push_back(joint ? &joint->Transform : nullptr);
            renderer->BindPoses.push_back(j < inverseBinds.size() ? _space.Matrix(inverseBinds[j]) : glm::mat4(1));
        }
        // Skinned vertices are bound in the space of the file's scene, which the import's root carries.
        renderer->RootBone = &out.Root->Transform;
    }
}

void SceneBuilder::AddLight(int index, engine::Object& object)
{
    const engine::gltf::Light& source =
        _document.Lights[static_cast<std::size_t>(_document.Nodes[static_cast<std::size_t>(index)].Light)];
    engine::Object* holder = &object;
    // glTF lights shine along their node's -z. Negating z makes that the engine's +z, as its lights shine; negating
    // x leaves it at -z, so the light sits on a child turned round.
    if (_settings.Conversion == Handedness::NegateX) {
        holder = &World::Current().Create("light", &object.Transform);
        holder->Transform.SetLocalRotation(glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0)));
    }
    auto& light = holder->AddComponent<engine::Light>();
    light.Type = std::find_if(std::begin(LightTypes), std::end(LightTypes), [&](const auto& entry) {
                     return entry.first == source.Kind;
                 })->second;
    // glTF gives light colours in linear space, while the engine's light takes sRGB.
    light.Color = Color::ToSrgb(glm::vec4(source.Color, 1));
    light.Intensity = std::max(source.Intensity, 0.0F);
    light.Range = LampRange(source);
    // glTF measures a cone from its axis in radians, the engine across its full width in degrees:
    // an outer angle of π/4 becomes 90. The outer angle is set first, as it is the upper bound for
    // the inner one.
    light.SpotAngle = std::clamp(glm::degrees(source.OuterConeAngle) * 2.0F, 1.0F, 179.0F);
    light.InnerSpotAngle = std::clamp(glm::degrees(source.InnerConeAngle) * 2.0F, 0.0F, light.SpotAngle);
}

} // namespace engine::gltf
