// The world loader's material passes: the lighting-friendliness pass that every load runs, and the developer's
// overrides (the albedo floor, forced metal and smoothness) with what it takes to undo the floor.

#include "Worlds/WorldLoader.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Render/Graphics.h"
#include "Render/Material.h"
#include "Render/RenderTexture.h"
#include "Render/Renderer.h"
#include "Render/Shader.h"
#include "Scene/Object.h"
#include "Worlds/WorldRenderers.h"
#include "Worlds/WorldShaders.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_set>

namespace quamel {

// The level is a minimum for each colour channel. ApplyAlbedoFloor reads it on each run,
// ReFloorWorld sets it, and a world swap puts it back to 0.
float WorldLoader::AlbedoFloor = 0;

namespace {

// A level at or below this counts as no floor at all, which spares comparing a float with exactly
// 0.
constexpr float FloorOff = 0.001F;
constexpr float OcclusionOff = 0.001F;
// From this value up a material is treated as metal: 0.5 is changed, 0.49 is left alone.
constexpr float MetallicLimit = 0.5F;
constexpr float DeMetallizedSmoothness = 0.5F;
// Compared with a squared distance, so it stands for a colour difference of about 0.00001.
constexpr float SameColour = 1e-10F;

struct Properties {
    int BaseMap = engine::ShaderProperty::Id("_BaseMap");
    int MainTex = engine::ShaderProperty::Id("_MainTex");
    int BaseColor = engine::ShaderProperty::Id("_BaseColor");
    int Color = engine::ShaderProperty::Id("_Color");
    int Floor = engine::ShaderProperty::Id("_Floor");
    int Metallic = engine::ShaderProperty::Id("_Metallic");
    int MetallicGlossMap = engine::ShaderProperty::Id("_MetallicGlossMap");
    int Smoothness = engine::ShaderProperty::Id("_Smoothness");
    int Glossiness = engine::ShaderProperty::Id("_Glossiness");
    int OcclusionStrength = engine::ShaderProperty::Id("_OcclusionStrength");
    int Cull = engine::ShaderProperty::Id("_Cull");
    int CullMode = engine::ShaderProperty::Id("_CullMode");
};

// The ids are looked up on the first call, not during static initialisation, and the same set
// serves each later call.
const Properties& Ids()
{
    static const Properties ids;
    return ids;
}

// What it takes to undo one texture swap. The material is held weakly, so a record does not keep a
// material of an unloaded world alive; restoring passes over those that have expired.
struct TextureOriginal {
    std::weak_ptr<engine::Material> Material;
    int Property = 0;
    // Owned here, because once the material points at the floored copy nothing else may be holding
    // the source picture.
    std::shared_ptr<engine::TextureBase> Unfloored;
    std::shared_ptr<engine::RenderTexture> Floored;
};

// The same for a material whose colour was raised instead of its picture.
struct ColourOriginal {
    std::weak_ptr<engine::Material> Material;
    int Property = 0;
    /// Linear, as stored, so that putting it back is exact.
    glm::vec4 Unfloored{0};
};

/// The overrides' state, one per running engine.
struct FloorState {
    // The root last given to ApplyAlbedoFloor, recorded even when the floor was off. ReFloorWorld
    // and DebugSetPbr find the current world through it.
    engine::Ref<engine::Object> _lastFlooredRoot;
    // Made on first need by PrepareBlitMaterial and then reused; BlitFloor takes it from here and
    // gives up while it is null.
    std::shared_ptr<engine::Material> _floorBlitMat;
    std::vector<TextureOriginal> _texOriginals;
    std::vector<ColourOriginal> _colOriginals;
};

FloorState& State()
{
    return engine::Context::Current().Slot<FloorState>();
}

// Shaders name the same quantity differently, so callers offer both names and the one that a
// shader lacks is passed over.
void SetIfPresent(engine::Material& material, int id, float value)
{
    if (material.HasProperty(id))
        material.SetFloat(id, value);
}

/// "_MainTex" for "_BaseMap" and the other way round.
int OtherBaseMap(int property)
{
    return property == Ids().BaseMap ? Ids().MainTex : Ids().BaseMap;
}

/// The base-map property that holds the material's picture, or none.
std::optional<int> TexturedProperty(const engine::Material& material)
{
    // The order matters: with a picture under both names, "_BaseMap" wins. A property that exists
    // but holds no picture does not count.
    for (const int id : {Ids().BaseMap, Ids().MainTex})
        if (material.HasProperty(id) && material.GetTexture(id))
            return id;
    return std::nullopt;
}

std::optional<int> ColourProperty(const engine::Material& material)
{
    for (const int id : {Ids().BaseColor, Ids().Color})
        if (material.HasProperty(id))
            return id;
    return std::nullopt;
}

// Tallies for the log line of the pass. Materials counts slots, so a material in three slots adds
// three and an empty slot adds one, while the later fields count actual changes.
struct LightingCounts {
    int Renderers = 0;
    int Materials = 0;
    int AoNeutralised = 0;
    int DoubleSided = 0;
    int ProbeUsageFixed = 0;
    int DeMetallized = 0;
};

void FixProbeUsage(engine::Renderer& renderer, LightingCounts& counts)
{
    if (renderer.LightProbeUsage != engine::ProbeUsage::BlendProbes) {
        renderer.LightProbeUsage = engine::ProbeUsage::BlendProbes;
        ++counts.ProbeUsageFixed;
    }
    // Set without being counted; ProbeUsageFixed speaks of light probes alone.
    renderer.ReflectionProbeUsage = engine::ProbeUsage::BlendProbes;
}

// Tells whether anything changed, so that a property already at 0 is not counted as a fix.
bool ClearIfSet(engine::Material& material, int id)
{
    if (!material.HasProperty(id) || material.GetFloat(id) == 0)
        return false;
    material.SetFloat(id, 0);
    return true;
}

// Running this twice on a shared material does no harm: the first visit leaves occlusion, culling
// and metallic at 0, so the second finds nothing to change or count.
void MakeLightingFriendly(engine::Material& material, LightingCounts& counts)
{
    const Properties& ids = Ids();
    if (material.HasProperty(ids.OcclusionStrength) && material.GetFloat(ids.OcclusionStrength) > OcclusionOff) {
        material.SetFloat(ids.OcclusionStrength, 0);
        ++counts.AoNeutralised;
    }
    // Both sides are drawn; there is no baked global illumination here whose double-sidedness could follow.
    const bool cull = ClearIfSet(material, ids.Cull);
    // Both calls are made before their results are combined. Written as one `||` expression, a
    // cleared "_Cull" would short-circuit and leave "_CullMode" set.
    const bool cullMode = ClearIfSet(material, ids.CullMode);
    counts.DoubleSided += cull || cullMode ? 1 : 0;

    // Metals have almost no diffuse colour and show mainly reflections, so lamps and light probes
    // barely brighten them. Turning them into non-metals lets that light show.
    if (material.HasProperty(ids.Metallic) && material.GetFloat(ids.Metallic) >= MetallicLimit) {
        // The map goes together with the number, so that no metalness is left to be read from a
        // picture.
        material.SetTexture(ids.MetallicGlossMap, nullptr);
        material.SetFloat(ids.Metallic, 0);
        // The cap only lowers: 0.9 becomes 0.5, while 0.3 stays 0.3.
        for (const int id : {ids.Smoothness, ids.Glossiness})
            if (material.HasProperty(id))
                material.SetFloat(id, std::min(material.GetFloat(id), DeMetallizedSmoothness));
        ++counts.DeMetallized;
    }
}

/// What one application of the floor did, for its log line.
struct FloorCounts {
    // Counts materials, not pictures: three materials sharing one picture add three here and one
    // entry to the map below.
    int Textured = 0;
    int ColourOnly = 0;
    std::map<const engine::TextureBase*, std::shared_ptr<engine::RenderTexture>> FlooredBySource;
};

/// Swaps the material's picture for its floored copy, made once per source picture by `blitFloor`.
template <class BlitFloor>
void FloorTexture(const std::shared_ptr<engine::Material>& material, int property, FloorCounts& counts,
                  const BlitFloor& blitFloor)
{
    const std::shared_ptr<engine::TextureBase> source = material->GetTexture(property);
    // The entry is made before the blit, so a failed blit stays in the map as null and is not
    // tried again for the next material with the same picture.
    auto [entry, made] = counts.FlooredBySource.try_emplace(source.get());
    if (made)
        entry->second = blitFloor(source);
    const std::shared_ptr<engine::RenderTexture> floored = entry->second;
    if (!floored)
        return;
    // Recorded before the swap, with the source taken from the material beforehand;
    // RestoreAlbedoOriginals relies on this record alone.
    State()._texOriginals.push_back({material, property, source, floored});
    material->SetTexture(property, floored);
    // A shader that has both names gets the same picture under both, whichever one it samples.
    if (const int other = OtherBaseMap(property); material->HasProperty(other))
        material->SetTexture(other, floored);
    ++counts.Textured;
}

// Raises the base colour of a material that has no picture, or of any material when the blit
// material could not be made.
void FloorColour(const std::shared_ptr<engine::Material>& owner, float level, FloorCounts& counts)
{
    engine::Material& material = *owner;
    const auto property = ColourProperty(material);
    if (!property)
        return;
    const std::string& name = engine::ShaderProperty::Name(*property);
    const glm::vec4 unfloored = material.GetColor(name);
    // Each channel is raised on its own and alpha is kept: at level 0.2, (0.05, 0.5, 0.1, 1)
    // becomes (0.2, 0.5, 0.2, 1).
    const glm::vec4 floored(glm::max(glm::vec3(unfloored), glm::vec3(level)), unfloored.a);
    const glm::vec4 change = floored - unfloored;
    // A colour already above the level in each channel gives a change of zero, and so neither a
    // record nor a count.
    if (glm::dot(change, change) < SameColour)
        return;
    State()._colOriginals.push_back({owner, *property, material.GetColorLinear(name)});
    material.SetColor(name, floored);
    ++counts.ColourOnly;
}

/// The blit material at the current level, or null when the floor's shader is missing.
engine::Material* PrepareBlitMaterial(float level)
{
    // The floor's shader is found under an alias, so the names have to be registered before the
    // lookup.
    WorldShaders::Register();
    auto shader = engine::Shader::Find(WorldShaders::AlbedoFloor);
    if (!shader) {
        engine::Log::Warning("[WorldLoader] QUAMEL/AlbedoFloor shader missing — colour-only floor.");
        return nullptr;
    }
    auto& material = State()._floorBlitMat;
    if (!material)
        material = std::make_shared<engine::Material>(std::move(shader), "QuamelAlbedoFloorBlit");
    // Set on each call, because the material outlives a change of level.
    material->SetFloat(Ids().Floor, level);
    return material.get();
}

/// A world swap puts back what the floor changed in the world before, and drops the level, which was meant for
/// that world.
void DropFloorOnWorldSwap(engine::Object* root)
{
    // The same root again is a second pass over one world, not a swap, and must keep its level.
    engine::Object* previous = State()._lastFlooredRoot.Get();
    if (!previous || previous == root)
        return;
    WorldLoader::RestoreAlbedoOriginals();
    if (WorldLoader::AlbedoFloor > FloorOff) {
        engine::Log::Info("[WorldLoader] dropping non-zero debug albedo floor {:.2f} on world swap (re-set via "
                          "'floor <v>' if still wanted).",
                          WorldLoader::AlbedoFloor);
        WorldLoader::AlbedoFloor = 0;
    }
}

} // namespace

// Runs over each material slot under the root, then hands the root on to the albedo floor. Loading
// calls it after the texture rescue, so the floor works on the pictures that are in place by then.
void WorldLoader::NeutraliseAmbientOcclusion(engine::Object& root)
{
    LightingCounts counts;
    for (engine::Renderer* renderer : RenderersUnder(root)) {
        ++counts.Renderers;
        FixProbeUsage(*renderer, counts);
        for (const auto& material : renderer->Materials) {
            ++counts.Materials;
            if (material)
                MakeLightingFriendly(*material, counts);
        }
    }
    engine::Log::Info("[WorldLoader] world lighting-friendliness pass: renderers={} materials={} AO-neutralised={} "
                      "doubleSided={} probeUsageFixed={} deMetallized={}",
                      counts.Renderers, counts.Materials, counts.AoNeutralised, counts.DoubleSided,
                      counts.ProbeUsageFixed, counts.DeMetallized);
    // Called even with the floor off, since this is also what records the new root and undoes the
    // floor of the previous world.
    ApplyAlbedoFloor(&root);
}

engine::Object* WorldLoader::LastLoadedWorldRoot()
{
    return State()._lastFlooredRoot.Get();
}

// Floors the materials under the root at the current level, by picture where there is one and by
// colour otherwise. It records what it finds as the original, so a world that is already floored
// has to be restored first, as ReFloorWorld does.
void WorldLoader::ApplyAlbedoFloor(engine::Object* root)
{
    if (!root)
        return;
    DropFloorOnWorldSwap(root);
    State()._lastFlooredRoot = root;
    // Read only after the swap check, which may just have set it to 0.
    const float level = AlbedoFloor;
    if (level <= FloorOff) {
        engine::Log::Info("[WorldLoader] albedo floor disabled (<=0)");
        return;
    }

    engine::Material* blit = PrepareBlitMaterial(level);
    FloorCounts counts;
    // A material shared by several renderers is floored once, so that what is put back is its own picture.
    for (const auto& [renderer, material] : DistinctMaterialsUnder(*root)) {
        // Without a blit material no picture can be floored, so each material takes the colour
        // path.
        const auto textured = blit ? TexturedProperty(*material) : std::nullopt;
        if (textured)
            FloorTexture(material, *textured, counts, [](const auto& source) { return BlitFloor(source); });
        else
            FloorColour(material, level, counts);
    }
    // Null entries are failed blits and are left out of the number of pictures.
    const auto uniqueTextures = std::count_if(counts.FlooredBySource.begin(), counts.FlooredBySource.end(),
                                              [](const auto& entry) { return entry.second != nullptr; });
    engine::Log::Info("[WorldLoader] albedo floor={:.2f}: floored {} textured mat(s) ({} unique tex), {} colour-only "
                      "mat(s).",
                      level, counts.Textured, uniqueTextures, counts.ColourOnly);
}

// The level is stored before the world is looked up, so without a world it still waits for the
// next ApplyAlbedoFloor.
void WorldLoader::ReFloorWorld(float newFloor)
{
    AlbedoFloor = newFloor;
    // Has to come before the new floor. Going from 0.3 down to 0.05 on floored colours would
    // change nothing, as the larger value wins, and the floored state would be recorded as the
    // original.
    RestoreAlbedoOriginals();
    engine::Object* root = State()._lastFlooredRoot.Get();
    if (!root) {
        engine::Log::Warning("[WorldLoader] ReFloorWorld: no loaded world to re-floor.");
        return;
    }
    ApplyAlbedoFloor(root);
}

// Undoes the recorded changes and empties both lists, so a second call in a row finds nothing to
// do.
void WorldLoader::RestoreAlbedoOriginals()
{
    auto& state = State();
    for (const TextureOriginal& record : state._texOriginals) {
        const auto material = record.Material.lock();
        if (!material)
            continue;
        // Written back under both names, mirroring FloorTexture.
        material->SetTexture(record.Property, record.Unfloored);
        if (const int other = OtherBaseMap(record.Property); material->HasProperty(other))
            material->SetTexture(other, record.Unfloored);
    }
    for (const ColourOriginal& record : state._colOriginals) {
        const auto material = record.Material.lock();
        // The record holds the linear value, so it goes back through SetVector and not through
        // SetColor, which FloorColour uses for the value read with GetColor.
        if (material && material->HasProperty(record.Property))
            material->SetVector(record.Property, record.Unfloored);
    }
    // The floored render textures go with their records.
    state._texOriginals.clear();
    state._colOriginals.clear();
}

// A negative argument leaves that quantity alone: (-1, 0.8) changes smoothness only. Nothing is
// recorded, so RestoreAlbedoOriginals does not undo it.
void WorldLoader::DebugSetPbr(float metallic, float smoothness)
{
    engine::Object* root = State()._lastFlooredRoot.Get();
    if (!root) {
        engine::Log::Warning("[WorldLoader] DebugSetPbr: no loaded world.");
        return;
    }
    const Properties& ids = Ids();
    int slots = 0;
    for (engine::Renderer* renderer : RenderersUnder(*root)) {
        for (const auto& material : renderer->Materials) {
            if (!material)
                continue;
            if (metallic >= 0) {
                material->SetTexture(ids.MetallicGlossMap, nullptr);
                SetIfPresent(*material, ids.Metallic, metallic);
            }
            if (smoothness >= 0) {
                SetIfPresent(*material, ids.Smoothness, smoothness);
                SetIfPresent(*material, ids.Glossiness, smoothness);
            }
            // Counts slots, so a shared material is counted once for each slot that holds it.
            ++slots;
        }
    }
    engine::Log::Info("[WorldLoader] DebugSetPbr metallic={:.2f} smoothness={:.2f} on {} material(s).", metallic,
                      smoothness, slots);
}

// Draws the source through the floor material into a new texture of the same size.
// PrepareBlitMaterial must have run first to set the level. Failure gives null, which FloorTexture
// takes as leaving the material unchanged.
std::shared_ptr<engine::RenderTexture> WorldLoader::BlitFloor(const std::shared_ptr<engine::TextureBase>& source)
{
    engine::Material* blit = State()._floorBlitMat.get();
    if (!source || !blit)
        return nullptr;
    try {
        // Thrown to the handler below, so that these checks and a failing blit end in the same
        // warning and the same null.
        if (!engine::Graphics::Started())
            throw std::runtime_error("no GPU device");
        if (source->Width() <= 0 || source->Height() <= 0)
            throw std::runtime_error("the source has no pixels");
        engine::RenderTextureDesc desc;
        desc.Width = source->Width();
        desc.Height = source->Height();
        desc.Format = engine::RenderTextureFormat::Rgba8;
        // The copy stands in for a colour picture, so it is stored as sRGB, which also keeps finer
        // steps in the dark tones.
        desc.Srgb = true;
        desc.DepthBits = 0;
        // Trilinear filtering below blends between mip levels, so the copy needs a chain of its
        // own.
        desc.AutoMipmaps = true;
        auto floored = std::make_shared<engine::RenderTexture>(desc);
        floored->Name = "QuamelFlooredAlbedo";
        floored->Wrap = engine::WrapMode::Repeat;
        floored->Filter = engine::FilterMode::Trilinear;
        engine::Graphics::Blit(*source, *floored, blit);
        return floored;
    } catch (const std::exception& error) {
        engine::Log::Warning("[WorldLoader] BlitFloor failed: {}", error.what());
        return nullptr;
    }
}

} // namespace quamel
