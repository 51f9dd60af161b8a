/*
 * Rewrites glTF materials in place from the 0.x material properties. MigrateMaterials pairs each
 * property entry with a material and then goes by shader name: MToon entries get a full
 * VRMC_materials_mtoon extension, the listed unlit shaders get KHR_materials_unlit and an alpha
 * mode, and materials with other shaders stay as they are. The Put functions each fill one part of
 * the same mtoon object, which is attached to the material once it is complete. The result tells
 * the caller which of the two extensions were written.
 */
#include "Vrm/Migration/Steps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace engine::vrm::migration {

namespace {

/// 0.x's MToon render modes, by `_BlendMode`.
enum BlendMode { Opaque = 0, Cutout = 1, Transparent = 2, TransparentWithZWrite = 3 };

/// 0.x's outline width modes, by `_OutlineWidthMode`, and what 1.0 calls them.
constexpr std::array<std::string_view, 3> OutlineModes{"none", "worldCoordinates", "screenCoordinates"};

/// 0.x gives outline widths in centimetres, 1.0 in metres (or the share of the screen).
constexpr float OutlineWidthScale = 0.01F;
// The queue number that counts as offset 0 for blended materials.
constexpr int TransparentQueue = 3000;
// Limits the offset in both directions, from -9 to 9.
constexpr int MaxQueueOffset = 9;
// The one `_CullMode` value that makes a material double-sided.
constexpr int CullOff = 0;

// Pairs a 0.x unlit shader with the glTF alpha mode that replaces it.
struct UnlitShader {
    std::string_view Name;
    std::string_view AlphaMode;
};

constexpr std::array UnlitShaders{
    UnlitShader{"VRM/UnlitTexture", "OPAQUE"},
    UnlitShader{"VRM/UnlitCutout", "MASK"},
    UnlitShader{"VRM/UnlitTransparent", "BLEND"},
    UnlitShader{"VRM/UnlitTransparentZWrite", "BLEND"},
};

/// The 0.x texture slots that 1.0 keeps, by their 1.0 name.
struct TextureSlot {
    std::string_view Old;
    std::string_view New;
};

constexpr std::array TextureSlots{
    TextureSlot{"_ShadeTexture", "shadeMultiplyTexture"},
    TextureSlot{"_SphereAdd", "matcapTexture"},
    TextureSlot{"_RimTexture", "rimMultiplyTexture"},
    TextureSlot{"_OutlineWidthTexture", "outlineWidthMultiplyTexture"},
    TextureSlot{"_UvAnimMaskTexture", "uvAnimationMaskTexture"},
};

/// 0.x keeps colours as the authoring tool shows them, sRGB; 1.0's factors are linear.
float ToLinear(float srgb)
{
    // The sRGB curve is a straight line near black and a power above it. 0.5 becomes about 0.214,
    // while 0 and 1 stay put.
    return srgb <= 0.04045F ? srgb / 12.92F : std::pow((srgb + 0.055F) / 1.055F, 2.4F);
}

// The fallback must already be linear, since it is returned unconverted. Entries past the third,
// such as alpha, are ignored.
Json LinearColor(const Json& properties, std::string_view key, glm::vec3 fallback)
{
    const Json* color = Find(properties, key);
    if (color == nullptr || !color->is_array() || color->size() < 3)
        return ToArray(fallback);
    // Starts from the fallback so that a channel that is not a number keeps its default while the
    // others are converted.
    glm::vec3 out = fallback;
    for (int i = 0; i < 3; ++i)
        if ((*color)[i].is_number())
            out[i] = ToLinear(std::clamp((*color)[i].get<float>(), 0.0F, 1.0F));
    return ToArray(out);
}

/// 0.x shades between `_ShadeShift` and a toony edge below 1; 1.0 shades over a band centred by its shift whose
/// width its toony factor narrows. These give the same band.
void PutShading(const Json& floats, Json& mtoon)
{
    const float shift = NumberAt(floats, "_ShadeShift", 0);
    const float toony = NumberAt(floats, "_ShadeToony", 0.9F);
    // With the defaults, shift 0 and toony 0.9, the band runs from 0 to 0.1, so half of it is
    // 0.05. The toony factor becomes 0.95 and the shift -0.05, the band's centre with its sign
    // turned.
    const float halfBand = (1.0F - shift) * (1.0F - toony) / 2.0F;
    mtoon["shadingToonyFactor"] = std::clamp(1.0F - halfBand, 0.0F, 1.0F);
    mtoon["shadingShiftFactor"] = std::clamp(-halfBand - shift, -1.0F, 1.0F);
    // The scale is turned round: the default intensity of 0.1 becomes 0.9.
    mtoon["giEqualizationFactor"] = std::clamp(1.0F - NumberAt(floats, "_IndirectLightIntensity", 0.1F), 0.0F, 1.0F);
}

void PutRimAndOutline(const Json& floats, const Json& vectors, Json& mtoon)
{
    mtoon["parametricRimColorFactor"] = LinearColor(vectors, "_RimColor", glm::vec3(0));
    mtoon["rimLightingMixFactor"] = NumberAt(floats, "_RimLightingMix", 0);
    mtoon["parametricRimFresnelPowerFactor"] = NumberAt(floats, "_RimFresnelPower", 1);
    mtoon["parametricRimLiftFactor"] = NumberAt(floats, "_RimLift", 0);
    // Clamped before the cast, so the index stays inside OutlineModes. A stored 5 is read as 2,
    // and a negative value as 0.
    const auto mode = static_cast<std::size_t>(std::clamp(NumberAt(floats, "_OutlineWidthMode", 0), 0.0F, 2.0F));
    mtoon["outlineWidthMode"] = OutlineModes[mode];
    // A width of 0.5 becomes 0.005, and a negative one becomes 0.
    mtoon["outlineWidthFactor"] = std::max(0.0F, NumberAt(floats, "_OutlineWidth", 0) * OutlineWidthScale);
    mtoon["outlineColorFactor"] = LinearColor(vectors, "_OutlineColor", glm::vec3(0));
    // Below mode 1 the mix is 0 even if the source stores an `_OutlineLightingMix`.
    const bool mixed = NumberAt(floats, "_OutlineColorMode", 0) >= 1;
    mtoon["outlineLightingMixFactor"] = mixed ? NumberAt(floats, "_OutlineLightingMix", 1) : 0.0F;
}

void PutTextures(const Source& source, const Json& textures, Json& mtoon)
{
    // Slots that are absent or -1 leave no member behind, and the matcap test below relies on
    // that.
    for (const auto& slot : TextureSlots)
        if (const int index = IndexAt(textures, slot.Old, source.Doc.Textures.size(), "texture"); index >= 0)
            mtoon[std::string(slot.New)] = Json{{"index", index}};
    // Has to follow the loop, because it asks whether a matcap was written. Without one the factor
    // is black, with one it is white and leaves the texture unchanged.
    mtoon["matcapFactor"] = ToArray(glm::vec3(mtoon.contains("matcapTexture") ? 1.0F : 0.0F));
}

void PutRenderMode(const Json& floats, int renderQueue, Json& mtoon, Json& material)
{
    // `_BlendMode` is stored as a float, and the fraction is dropped.
    const auto mode = static_cast<int>(NumberAt(floats, "_BlendMode", Opaque));
    // Modes of 2 and above blend; 0 and negative ones are opaque.
    material["alphaMode"] = mode == Cutout ? "MASK" : mode >= Transparent ? "BLEND" : "OPAQUE";
    if (mode == Cutout)
        material["alphaCutoff"] = NumberAt(floats, "_Cutoff", 0.5F);
    mtoon["transparentWithZWrite"] = mode == TransparentWithZWrite;
    // A negative queue stands for none given, and opaque or cutout materials take no offset
    // either.
    const bool blended = mode >= Transparent && renderQueue >= 0;
    // Queue 3005 gives 5, 3020 is held at 9 and 2980 at -9.
    mtoon["renderQueueOffsetNumber"] =
        blended ? std::clamp(renderQueue - TransparentQueue, -MaxQueueOffset, MaxQueueOffset) : 0;
    // A missing `_CullMode` reads as 2, so the material is single-sided by default.
    material["doubleSided"] = static_cast<int>(NumberAt(floats, "_CullMode", 2)) == CullOff;
}

void MigrateMtoon(const Source& source, const Json& properties, Json& material)
{
    const Json& floats = ObjectAt(properties, "floatProperties");
    const Json& vectors = ObjectAt(properties, "vectorProperties");
    // Built on its own first, so a texture index that fails leaves the material without a partial
    // extension.
    Json mtoon{{"specVersion", "1.0"}};
    mtoon["shadeColorFactor"] = LinearColor(vectors, "_ShadeColor", glm::vec3(1));
    PutShading(floats, mtoon);
    PutRimAndOutline(floats, vectors, mtoon);
    PutTextures(source, ObjectAt(properties, "textureProperties"), mtoon);
    mtoon["uvAnimationScrollXSpeedFactor"] = NumberAt(floats, "_UvAnimScrollX", 0);
    // v runs the other way in glTF.
    mtoon["uvAnimationScrollYSpeedFactor"] = -NumberAt(floats, "_UvAnimScrollY", 0);
    mtoon["uvAnimationRotationSpeedFactor"] = NumberAt(floats, "_UvAnimRotation", 0);
    // Also writes the alpha mode, cutoff and sidedness, which belong to the glTF material and not
    // to the extension, hence both arguments.
    PutRenderMode(floats, static_cast<int>(NumberAt(properties, "renderQueue", -1)), mtoon, material);
    // Adds one key under extensions, so those already there are kept.
    material["extensions"]["VRMC_materials_mtoon"] = std::move(mtoon);
}

// Returns a pointer into the static table, or null when the shader is not one of the unlit ones.
const UnlitShader* UnlitNamed(std::string_view shader)
{
    const auto found =
        std::find_if(UnlitShaders.begin(), UnlitShaders.end(), [&](const auto& s) { return s.Name == shader; });
    return found == UnlitShaders.end() ? nullptr : &*found;
}

/// The glTF material that 0.x's properties describe: the one of their name, else the one at their place.
Json* MaterialFor(const Json& properties, std::size_t place, Json& materials)
{
    // An empty name matches nothing, otherwise unnamed entries would all land on the first unnamed
    // material.
    const std::string name = TextAt(properties, "name");
    for (Json& material : materials)
        if (!name.empty() && TextAt(material, "name") == name)
            return &material;
    // Also used when a name is given but no material has it: the third entry then takes
    // materials[2], if that exists and is an object.
    return place < materials.size() && materials[place].is_object() ? &materials[place] : nullptr;
}

} // namespace

MaterialUse MigrateMaterials(const Source& source, Json& materials)
{
    MaterialUse use;
    // Without a materials array there is nothing to change, and both property entries and their
    // errors are passed over.
    if (!materials.is_array())
        return use;
    const Json& all = ObjectsAt(source.Vrm0, "materialProperties");
    for (std::size_t place = 0; place < all.size(); ++place) {
        // Points into the array itself, so the edits below reach the caller's JSON. The loop must
        // not add or remove materials while it is held.
        Json* material = MaterialFor(all[place], place, materials);
        const std::string shader = TextAt(all[place], "shader");
        if (material == nullptr)
            continue;
        // Shader names are compared exactly. One that matches neither branch changes nothing and
        // sets no flag.
        if (shader == "VRM/MToon") {
            MigrateMtoon(source, all[place], *material);
            use.Mtoon = true;
        } else if (const UnlitShader* unlit = UnlitNamed(shader)) {
            (*material)["extensions"]["KHR_materials_unlit"] = Json::object();
            (*material)["alphaMode"] = unlit->AlphaMode;
            use.Unlit = true;
        }
    }
    return use;
}

} // namespace engine::vrm::migration
