/*
 * Turns the `extra` text of a manifest element into a mirror or a desktop screen on the element's
 * object. Both binders parse the extras, put defaults in place of unusable sizes and build a quad
 * through the same helpers. The mirror's quad then gets the reflection component and the
 * background excluder. The screen uses the element's own renderer where there is one and a new
 * quad otherwise, and ends by handing its surface to the room's RoomCast. Extras that do not parse
 * count as extras at their defaults, so a surface is still built.
 */
#include "Worlds/WorldElementBinder.h"

#include "Core/Log.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/Presence/RoomCast.h"
#include "Physics/BakedMesh.h"
#include "Physics/Collider.h"
#include "Physics/MeshCollider.h"
#include "Physics/PrimitiveColliders.h"
#include "Physics/RenderMeshCollision.h"
#include "Render/Layers.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Renderer.h"
#include "Render/Shader.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Worlds/MirrorBackgroundExcluder.h"
#include "Worlds/PlanarReflections.h"
#include "Worlds/WorldShaders.h"

#include <algorithm>
#include <vector>

namespace quamel {

namespace {

using Resolution = PlanarReflections::ResolutionMulltiplier;

constexpr float DefaultMirrorWidth = 1.5F;
constexpr float DefaultMirrorHeight = 2.0F;
constexpr int DefaultMirrorTextureSize = 1024;
constexpr int MinMirrorTextureSize = 64;
constexpr int MaxMirrorTextureSize = 2048;
/// A screen narrower or lower than this is taken for a missing size.
constexpr float SmallestScreenSide = 0.05F;
constexpr float DefaultScreenWidth = 4;
constexpr float DefaultScreenHeight = 2.25F;
// Objects on this layer stay out of every mirror, even when the world's mask names it.
constexpr int NoMirrorLayer = 7;
constexpr const char* UnlitShader = "Engine/Unlit";
constexpr glm::vec4 White{1, 1, 1, 1};

/// The reflection's share of the eye's picture, by the size the world asks for.
struct ResolutionStep {
    int MinTextureSize;
    Resolution Multiplier;
};
// Runs from the largest threshold down because the lookup takes the first step that fits; in
// rising order the zero step would catch everything.
constexpr ResolutionStep ResolutionSteps[] = {
    {1024, Resolution::Full},
    {512, Resolution::Half},
    {256, Resolution::Third},
    {0, Resolution::Quarter},
};

// A size of 1024 or more gives Full, 800 gives Half, 300 gives Third and 64 gives Quarter.
Resolution ResolutionFor(int textureSize)
{
    for (const ResolutionStep& step : ResolutionSteps)
        if (textureSize >= step.MinTextureSize)
            return step.Multiplier;
    return Resolution::Quarter;
}

// Zero or less means no size was asked for and gives 1024. Other values are clamped: 10 becomes 64
// and 5000 becomes 2048.
int MirrorTextureSize(int asked)
{
    return asked <= 0 ? DefaultMirrorTextureSize : std::clamp(asked, MinMirrorTextureSize, MaxMirrorTextureSize);
}

// A mask of 0 stands for every layer, not for none. The cast keeps the bits of a negative mask, so
// -1 also selects every layer before the excluded one is cleared.
std::uint32_t ReflectedLayers(int mask)
{
    const std::uint32_t layers = mask == 0 ? engine::Layers::Everything : static_cast<std::uint32_t>(mask);
    return layers & ~engine::Layers::Bit(NoMirrorLayer);
}

/// A material of the first shader that exists, white and seen from both sides.
std::shared_ptr<engine::Material> SurfaceMaterial(std::initializer_list<const char*> shaders, const char* name)
{
    // The names run from preferred to fallback. With none found the result is null, and both
    // callers then leave the quad the material it was created with.
    for (const char* shaderName : shaders) {
        auto shader = engine::Shader::Find(shaderName);
        if (!shader)
            continue;
        auto material = std::make_shared<engine::Material>(shader, name);
        material->SetColor("_BaseColor", White);
        if (material->HasProperty("_Cull"))
            material->SetInt("_Cull", engine::RenderState::CullOff);
        return material;
    }
    return nullptr;
}

/// A quad with its mesh collider under the element, at its place and turned as it is, of the given size.
engine::Object& SurfaceQuad(engine::Object& element, const char* name, glm::vec2 size)
{
    engine::Object& quad = engine::PrimitiveColliders::Create(engine::PrimitiveType::Quad, name);
    // The local values are written outright after parenting, so the quad sits exactly on the
    // element. The size lives in the local scale, so any scale on the element or the world root
    // multiplies it.
    quad.Transform.SetParent(&element.Transform, false);
    quad.Transform.SetLocalPosition(glm::vec3(0));
    quad.Transform.SetLocalRotation(glm::quat(1, 0, 0, 0));
    quad.Transform.SetLocalScale({size.x, size.y, 1});
    return quad;
}

/// Takes the colliders that are not mesh colliders out of every query now, and destroys them.
void RemoveOtherColliders(engine::Object& object)
{
    // Gathered first so that the component list is not changed while it is walked. The loop itself
    // takes any collider; EnsureMeshCollider returns before this call when the object has a mesh
    // collider.
    std::vector<engine::Collider*> colliders;
    for (const auto& component : object.Components())
        if (auto* collider = dynamic_cast<engine::Collider*>(component.get()))
            colliders.push_back(collider);
    for (engine::Collider* collider : colliders) {
        collider->SetEnabled(false);
        engine::Destroy(collider);
    }
}

void EnsureMeshCollider(engine::Object& object, const std::shared_ptr<engine::Mesh>& mesh)
{
    // Without a mesh there is nothing to bake, so the object keeps the colliders it has.
    if (object.GetComponent<engine::MeshCollider>() || !mesh)
        return;
    RemoveOtherColliders(object);
    object.AddComponent<engine::MeshCollider>().Mesh = engine::BakedMesh::Bake(engine::ToCollisionMesh(*mesh));
}

/// Hands the world's screen to the room's participants, which show the host's desktop on it; a screen bound
/// before it is put away.
void UseAsRoomScreen(engine::Object& element, DesktopScreenSurface& surface)
{
    RoomCast* cast = element.World().FindFirst<RoomCast>(/*includeInactive=*/true);
    if (!cast)
        return;
    // Comparing with the new surface keeps a screen that is handed over twice from switching
    // itself off.
    if (DesktopScreenSurface* previous = cast->ScreenSurface.Get(); previous && previous != &surface)
        previous->Object().SetActive(false);
    cast->UseScreenSurface(&surface);
}

} // namespace

bool WorldElementBinder::BindMirror(const ManifestEntry& entry, engine::Object& object)
{
    const MirrorExtras options = ParseExtras<MirrorExtras>(entry.extra).value_or(MirrorExtras{});
    // Each side falls back alone: a width of 3 without a height gives 3 by 2. A NaN fails the
    // comparison and gets the default too.
    const glm::vec2 size{options.width > 0 ? options.width : DefaultMirrorWidth,
                         options.height > 0 ? options.height : DefaultMirrorHeight};
    const int textureSize = MirrorTextureSize(options.texture_size);

    engine::Object& quad = SurfaceQuad(object, MirrorSurfaceName, size);
    quad.SetLayer(engine::Layers::AfterPostFX);
    // Comes before the material is made, because the mirror shader is looked up by name there.
    WorldShaders::Register();
    if (auto material = SurfaceMaterial({WorldShaders::MirrorSurface, UnlitShader}, "MirrorSurface"))
        quad.GetComponent<engine::Renderer>()->SetMaterial(std::move(material));

    auto& mirror = quad.AddComponent<PlanarReflections>();
    mirror.target = &quad;
    mirror.m_normalAxis = PlanarReflections::NormalAxis::Forward;
    // The texture size only picks a share of the eye's picture: 600 asked for gives Half.
    mirror.m_settings.m_ResolutionMultiplier = ResolutionFor(textureSize);
    mirror.m_settings.m_ReflectLayers = ReflectedLayers(options.reflection_mask);
    quad.AddComponent<MirrorBackgroundExcluder>().Configure(&mirror,
                                                            static_cast<std::uint32_t>(options.reflection_mask));
    return true;
}

bool WorldElementBinder::BindScreen(const ManifestEntry& entry, engine::Object& object)
{
    const std::optional<ScreenExtras> options = ParseExtras<ScreenExtras>(entry.extra);
    const ScreenExtras values = options.value_or(ScreenExtras{});
    // The comparison is strict, so a width of exactly 0.05 also becomes 4.
    const glm::vec2 size{values.width > SmallestScreenSide ? values.width : DefaultScreenWidth,
                         values.height > SmallestScreenSide ? values.height : DefaultScreenHeight};
    // The struct alone cannot tell an absent key from a false one, so the raw text is asked first.
    // An absent key flips; a key that is present in extras that do not parse does not.
    const bool flip = ExtraHasFlipH(entry.extra) ? options && options->flip_h : true;

    DesktopScreenSurface* surface = nullptr;
    // The size and the unlit material apply only to a new quad; an element with a renderer keeps
    // its own shape and look.
    if (!object.GetComponent<engine::Renderer>()) {
        engine::Object& quad = SurfaceQuad(object, ScreenSurfaceName, size);
        auto* renderer = quad.GetComponent<engine::MeshRenderer>();
        if (auto material = SurfaceMaterial({UnlitShader}, "ScreenSurface"))
            renderer->SetMaterial(std::move(material));
        surface = &quad.AddComponent<DesktopScreenSurface>();
        surface->TargetRenderer = renderer;
        EnsureMeshCollider(quad, renderer->Mesh);
    } else {
        surface = &object.AddComponent<DesktopScreenSurface>();
        // A renderer of another kind yields no mesh here, and the collider step then changes
        // nothing.
        const auto* renderer = object.GetComponent<engine::MeshRenderer>();
        EnsureMeshCollider(object, renderer ? renderer->Mesh : nullptr);
    }
    surface->FlipTexture180 = flip;
    UseAsRoomScreen(object, *surface);
    return true;
}

} // namespace quamel
