/*
 * Prints what the running scene looks and sounds like as single text lines that an outside tool
 * can read. DoDumpState walks from the main camera through ambient light, directional lights,
 * mirrors, the surface straight ahead and the sound at each ear, and ends with the avatars.
 * DoMatDump lists the materials of the loaded world and counts them by blend class. Helpers build
 * each line from live engine state and put a marker where something is absent, so a report still
 * comes out complete. None of the commands changes the scene.
 */
#include "SelfAudit/DebugControlChannel.h"

#include "Audio/AudioListener.h"
#include "Core/Text.h"
#include "Physics/Collider.h"
#include "Physics/Physics.h"
#include "Render/Camera.h"
#include "Render/Layers.h"
#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/RenderSettings.h"
#include "Render/Renderer.h"
#include "Render/Shader.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vrm/VrmInstance.h"
#include "Worlds/PlanarReflections.h"
#include "Worlds/WorldLoader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace quamel {

namespace {

// What the outside tool reads these lines for is telling a blend mode that went wrong, so the list stays short.
constexpr std::size_t ListedMaterials = 24;
// Printed for a property that the material doesn't have, which keeps it apart from a real 0. Being
// below 0.5, it also makes Classify treat a material without _AlphaClip as unclipped.
constexpr float Absent = -1;
constexpr float ForwardReach = 60;
// Leaves out the one layer that is meant to be passed over by rays, so objects there can't hide
// the surface behind them.
constexpr int DefaultCastLayers =
    engine::Physics::AllLayers & ~static_cast<int>(engine::Layers::Bit(engine::Layers::IgnoreRaycast));

// NameOf uses the enum's numeric value as the index into these tables, so their order has to
// follow the values of the enum.
constexpr std::array<std::string_view, 4> ClearNames = {"Skybox", "Color", "Depth", "Nothing"};
constexpr std::array<std::string_view, 3> AmbientNames = {"Flat", "Skybox", "Trilight"};
constexpr std::array<std::string_view, 2> ProbeNames = {"Off", "BlendProbes"};

// A negative value becomes a huge index after the cast, so the single upper check covers both ends
// and yields "?" for either.
template <std::size_t N, class E>
std::string_view NameOf(const std::array<std::string_view, N>& names, E value)
{
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : std::string_view("?");
}

// Layers without a name of their own, and numbers outside the range, print as the number itself:
// -1 gives "-1". The table is filled once, on the first call.
std::string LayerName(int layer)
{
    static const std::array<std::string_view, engine::Layers::Count> names = [] {
        std::array<std::string_view, engine::Layers::Count> named{};
        named[engine::Layers::Default] = "Default";
        named[engine::Layers::IgnoreRaycast] = "Ignore Raycast";
        named[engine::Layers::UI] = "UI";
        named[6] = "MirrorOnly";
        named[engine::Layers::Overlay] = "NoMirror";
        named[engine::Layers::AfterPostFX] = "AfterPostFX";
        return named;
    }();
    // The range check must come first, because the name test on the next line indexes the table
    // with the layer.
    const bool inRange = layer >= 0 && layer < engine::Layers::Count;
    return inRange && !names[layer].empty() ? std::string(names[layer]) : std::to_string(layer);
}

float Property(const engine::Material& material, std::string_view name)
{
    return material.HasProperty(name) ? material.GetFloat(name) : Absent;
}

// For shaders that name the same setting differently. The first name wins if it exists, even when
// its value is 0; the second is read only in its absence, and with neither the result is -1.
float EitherProperty(const engine::Material& material, std::string_view name, std::string_view otherwise)
{
    return material.HasProperty(name) ? material.GetFloat(name) : Property(material, otherwise);
}

// A null material and a material without a shader both give "?", so callers can pass a renderer's
// material unchecked.
std::string ShaderName(const engine::Material* material)
{
    return material && material->Shader() ? material->Shader()->Name : std::string("?");
}

std::string Rgba(glm::vec4 colour)
{
    return fmt::format("RGBA({}, {}, {}, {})", engine::FixedPoint(colour.r, 3), engine::FixedPoint(colour.g, 3),
                       engine::FixedPoint(colour.b, 3), engine::FixedPoint(colour.a, 3));
}

// Padded to eight digits so that masks line up bit for bit: 5 prints as 0x00000005.
std::string Hex(std::uint32_t mask)
{
    return fmt::format("0x{:08X}", mask);
}

// The values serve as indices into BlendNames and into the counts of DoMatDump, so a change of
// order or a new class has to be made in all three places.
enum class BlendClass { Opaque, Transparent, Cutout };

BlendClass Classify(const engine::Material& material)
{
    // The queue is tested first, so a material drawn in the transparent range counts as
    // transparent even with alpha clipping on.
    if (material.RenderQueue() >= engine::RenderState::QueueTransparent)
        return BlendClass::Transparent;
    // Cutout takes both signs: the clip switch and a queue from the alpha-test range. With the
    // switch on but a lower queue, the material is reported as opaque, which makes the mismatch
    // visible in its line.
    if (Property(material, "_AlphaClip") >= 0.5F && material.RenderQueue() >= engine::RenderState::QueueAlphaTest)
        return BlendClass::Cutout;
    return BlendClass::Opaque;
}

constexpr std::array<std::string_view, 3> BlendNames = {"OPAQUE", "TRANSPARENT", "CUTOUT"};

// Prints the raw settings beside the class derived from them, so a reader can spot where queue,
// properties and keywords disagree. A column of -1 means that the shader lacks that property.
std::string MaterialLine(const engine::Material& material)
{
    return fmt::format(
        "matdump '{}' {} queue={} surf={} alphaClip={} cutoff={} zwrite={} cull={} kTrans={} kClip={}", material.Name,
        NameOf(BlendNames, Classify(material)), material.RenderQueue(),
        engine::FixedPoint(Property(material, "_Surface"), 0), engine::FixedPoint(Property(material, "_AlphaClip"), 0),
        engine::FixedPoint(Property(material, "_Cutoff"), 2), engine::FixedPoint(Property(material, "_ZWrite"), 0),
        engine::FixedPoint(EitherProperty(material, "_Cull", "_CullMode"), 0),
        engine::TrueFalse(material.IsKeywordEnabled("_SURFACE_TYPE_TRANSPARENT")),
        engine::TrueFalse(material.IsKeywordEnabled("_ALPHATEST_ON")));
}

/// Each material of the world once, in the order its renderers hold them, inactive ones included.
std::vector<const engine::Material*> WorldMaterials(const engine::Object& root, const std::string& filter)
{
    // The filter has to arrive in lower case, since only the material names are lowered here; an
    // empty one lets every material through.
    std::vector<engine::Renderer*> renderers;
    root.GetComponentsInChildren(renderers, true);
    std::set<const engine::Material*> seen;
    std::vector<const engine::Material*> materials;
    for (const engine::Renderer* renderer : renderers) {
        for (const auto& material : renderer->Materials) {
            // Skips empty slots and materials already met. Insertion happens before the name test,
            // so a shared material that fails the filter is tested just once.
            if (!material || !seen.insert(material.get()).second)
                continue;
            if (filter.empty() || engine::Contains(engine::ToLowerAscii(material->Name), filter))
                materials.push_back(material.get());
        }
    }
    return materials;
}

// Tolerates a null camera, which DoDumpState passes on when the scene has no main one.
std::string CameraPart(const engine::Camera* camera)
{
    if (!camera)
        return "cam=NULL";
    const engine::Transform& transform = camera->Transform();
    return fmt::format("cam={} clear={} bg={} cullMask={} pos={} fwd={}", camera->Object().Name,
                       NameOf(ClearNames, camera->ClearFlags), Rgba(camera->BackgroundColor), Hex(camera->CullingMask),
                       engine::FormatVector(transform.Position()), engine::FormatVector(transform.Forward()));
}

std::string AmbientLine()
{
    using engine::RenderSettings;
    const engine::Material* skybox = RenderSettings::Skybox().get();
    return fmt::format("STATE ambientMode={} ambientLight={} ambientIntensity={} skybox={} reflIntensity={} "
                       "customRefl={}",
                       NameOf(AmbientNames, RenderSettings::GetAmbientMode()), Rgba(RenderSettings::AmbientLight()),
                       engine::FixedPoint(RenderSettings::AmbientIntensity(), 2),
                       skybox ? ShaderName(skybox) : std::string("null"),
                       engine::FixedPoint(RenderSettings::ReflectionIntensity(), 2),
                       RenderSettings::CustomReflection() ? "set" : "null");
}

// Reports how many directional lights are on and which is the strongest, since more than one can
// light a scene twice over.
std::string DirectionalsLine()
{
    int count = 0;
    const engine::Light* brightest = nullptr;
    for (const engine::Light* light : engine::Light::Active()) {
        if (light->Type != engine::LightType::Directional || !light->IsActiveAndEnabled())
            continue;
        ++count;
        // The comparison is strict and starts from 0: a light of intensity 0 is counted but never
        // named, and the first of equals wins. Intensities 1, 1.5 and 1.5 give directionals=3 with
        // the second light as brightest.
        if (light->Intensity > (brightest ? brightest->Intensity : 0.0F))
            brightest = light;
    }
    return fmt::format("STATE directionals={} brightest={}@{}", count,
                       brightest ? brightest->Object().Name : std::string("(none)"),
                       engine::FixedPoint(brightest ? brightest->Intensity : 0.0F, 2));
}

std::string MirrorLine(const PlanarReflections& mirror)
{
    // A mirror without a separate target is its own surface, so shader and layer are read from the
    // mirror's object in that case.
    const engine::Object& surface = mirror.target ? *mirror.target : mirror.Object();
    const engine::Renderer* renderer = surface.GetComponent<engine::Renderer>();
    const int layer = surface.Layer();
    // A mirror hands its textures to its surface alone; a global one would serve every mirror at once.
    const bool left =
        mirror.LeftTexture() || engine::RenderSettings::GetGlobalTexture(PlanarReflections::LeftTextureProperty);
    // As for the left eye, either the mirror's own texture or a global one is enough to print
    // true.
    const bool right =
        mirror.RightTexture() || engine::RenderSettings::GetGlobalTexture(PlanarReflections::RightTextureProperty);
    return fmt::format("STATE  mirror '{}' active={} shader={} surfaceLayer={}{} globalRT_L={} globalRT_R={} "
                       "reflectLayers={} pos={}",
                       mirror.Object().Name, engine::TrueFalse(mirror.IsActiveAndEnabled()),
                       ShaderName(renderer ? renderer->SharedMaterial().get() : nullptr), layer,
                       layer == engine::Layers::AfterPostFX ? "(AfterPostFX)" : "(NOT-after-post!)",
                       engine::TrueFalse(left), engine::TrueFalse(right), Hex(mirror.m_settings.m_ReflectLayers),
                       engine::FormatVector(mirror.Transform().Position()));
}

// Describes what the camera looks straight at, within 60 units. No camera, no hit and a hit
// without a collider all end in the same "none" line; the camera is checked first because the ray
// starts from its transform.
std::string ForwardHitLine(const engine::Camera* camera)
{
    engine::RaycastHit hit;
    if (!camera
        || !engine::Physics::Raycast(camera->Transform().Position(), camera->Transform().Forward(), ForwardReach,
                                     DefaultCastLayers, hit)
        || !hit.Collider)
        return "STATE forwardHit=none";
    const engine::Object& hitObject = hit.Collider->Object();
    // The search goes up the hierarchy, as a collider often sits on a child of the object that is
    // drawn.
    const engine::Renderer* renderer = hitObject.GetComponentInParent<engine::Renderer>();
    const engine::Material* material = renderer ? renderer->SharedMaterial().get() : nullptr;
    // A collider with no renderer still gives a full line: shader reads "?", the probe fields
    // become "renderer=null" and the surface fields stay empty.
    const std::string probes =
        renderer ? fmt::format("lightProbe={} reflProbe={} lmIndex={}", NameOf(ProbeNames, renderer->LightProbeUsage),
                               NameOf(ProbeNames, renderer->ReflectionProbeUsage), renderer->LightmapIndex)
                 : std::string("renderer=null");
    const std::string surface =
        material ? fmt::format("metallic={} smoothness={} metMap={}",
                               engine::FixedPoint(Property(*material, "_Metallic"), 2),
                               engine::FixedPoint(EitherProperty(*material, "_Smoothness", "_Glossiness"), 2),
                               engine::TrueFalse(material->GetTexture("_MetallicGlossMap") != nullptr))
                 : std::string();
    return fmt::format("STATE forwardHit={} dist={} shader={} {} {}", hitObject.Name,
                       engine::FixedPoint(hit.Distance, 1), ShaderName(material), probes, surface);
}

/// How far the mouth is open: the strongest of the five vowel shapes that speech drives.
float MouthOpening(engine::vrm::VrmInstance& vrm)
{
    // An avatar whose runtime doesn't exist yet counts as a closed mouth and gives 0.
    engine::vrm::VrmRuntime* runtime = vrm.Runtime();
    float opening = 0;
    using engine::vrm::ExpressionPreset;
    if (runtime)
        for (const ExpressionPreset vowel : {ExpressionPreset::Aa, ExpressionPreset::Ih, ExpressionPreset::Ou,
                                             ExpressionPreset::Ee, ExpressionPreset::Oh})
            opening = std::max(opening,
                               runtime->Expressions().GetWeight(engine::vrm::ExpressionKey::CreateFromPreset(vowel)));
    return opening;
}

// The kind is only a label for the line, and the index is the avatar's place in the caller's list.
std::string AvatarLine(std::size_t index, std::string_view kind, engine::vrm::VrmInstance& vrm)
{
    const engine::Object& avatar = vrm.Object();
    const engine::Transform* parent = avatar.Transform.Parent();
    std::vector<engine::Renderer*> renderers;
    avatar.GetComponentsInChildren(renderers, true);
    // Counts the renderers' own switches, not whether their objects are active, so renderers=5/5
    // can stand beside active=false on a hidden avatar.
    const auto enabled = std::count_if(renderers.begin(), renderers.end(),
                                       [](const engine::Renderer* renderer) { return renderer->Enabled(); });
    return fmt::format(
        "STATE avatar[{}] {} name='{}' parent='{}' pos={} layer={}({}) active={} renderers={}/{} mouth={}", index, kind,
        avatar.Name, parent ? parent->Owner().Name : std::string("<root>"),
        engine::FormatVector(avatar.Transform.Position()), avatar.Layer(), LayerName(avatar.Layer()),
        engine::TrueFalse(avatar.ActiveInHierarchy()), enabled, renderers.size(),
        engine::FixedPoint(MouthOpening(vrm), 2));
}

/// How loud each ear has been over the last tenth of a second or so: where a voice comes from shows as their
/// difference.
std::string HearingLine()
{
    // One buffer is reused for both ears, with its size setting how many samples are averaged.
    std::vector<float> samples(engine::AudioListener::MaxOutputData);
    std::array<double, 2> rms{};
    for (int ear = 0; ear < 2; ++ear) {
        engine::AudioListener::GetOutputData(samples, ear);
        double sum = 0;
        for (const float sample : samples)
            sum += static_cast<double>(sample) * sample;
        // Root mean square: a steady level of 0.5 gives 0.5 and silence gives 0. The sum is kept
        // in double so that many small squares aren't lost to rounding.
        rms[static_cast<std::size_t>(ear)] = std::sqrt(sum / static_cast<double>(samples.size()));
    }
    return fmt::format("STATE hearing left={:.4f} right={:.4f} (rms of the last {} samples)", rms[0], rms[1],
                       samples.size());
}

} // namespace

// Used as the last part of the full state dump. It prints one line per avatar, or a single line
// when there are none, so an empty scene can be told from a command that never ran.
void DebugControlChannel::DumpAvatars()
{
    const std::vector<engine::vrm::VrmInstance*> avatars =
        engine::World::Current().FindAll<engine::vrm::VrmInstance>(true);
    if (avatars.empty()) {
        Result("STATE avatars: none found");
        return;
    }
    for (std::size_t i = 0; i < avatars.size(); ++i)
        Result(AvatarLine(i, "VRM", *avatars[i]));
}

void DebugControlChannel::DoMatDump(const std::string& filterArg)
{
    const engine::Object* root = WorldLoader::LastLoadedWorldRoot();
    if (!root) {
        Result("matdump: no loaded world");
        return;
    }
    // The argument is lowered here to meet what WorldMaterials expects, which makes the filter
    // independent of case.
    const std::vector<const engine::Material*> materials = WorldMaterials(*root, engine::ToLowerAscii(filterArg));
    std::array<int, 3> counts{};
    for (std::size_t i = 0; i < materials.size(); ++i) {
        // Classification runs for every material, while lines stop after the first 24. With 30
        // materials there are 24 lines, but the summary still counts all 30.
        ++counts[static_cast<std::size_t>(Classify(*materials[i]))];
        if (i < ListedMaterials)
            Result(MaterialLine(*materials[i]));
    }
    // The counts are read in the order of BlendClass. The 24 in the notice is plain text and has
    // to be kept equal to ListedMaterials by hand.
    Result(fmt::format("matdump SUMMARY materials={} opaque={} transparent={} cutout={}{}", materials.size(), counts[0],
                       counts[1], counts[2], materials.size() > ListedMaterials ? " (list truncated at 24)" : ""));
}

void DebugControlChannel::DoDumpState()
{
    engine::World& world = engine::World::Current();
    // May be null; the camera and forward-hit lines handle that themselves.
    const engine::Camera* camera = engine::Camera::Main();
    Result("STATE scene=" + world.ActiveSceneName() + " | " + CameraPart(camera));
    Result(AmbientLine());
    Result(DirectionalsLine());
    const std::vector<PlanarReflections*> mirrors = world.FindAll<PlanarReflections>();
    // Post-processing reads false both when it is off and when there is no main camera; the first
    // line of the dump tells the two apart.
    Result(fmt::format("STATE planar-mirrors={} mainCamPostFX={}", mirrors.size(),
                       engine::TrueFalse(camera && camera->PostProcessing)));
    for (const PlanarReflections* mirror : mirrors)
        Result(MirrorLine(*mirror));
    Result(ForwardHitLine(camera));
    Result(HearingLine());
    DumpAvatars();
}

} // namespace quamel
