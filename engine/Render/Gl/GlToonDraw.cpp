/*
 * Feeds a toon material's properties to a shader program as uniforms and texture bindings.
 * SetToonUniforms is the entry point for a draw and runs four helpers: shading, rim and matcap, UV
 * animation, and outline. DrawsOutline answers separately whether a material wants an outline at
 * all. Values are read through the material together with an optional property block, by integer
 * ids that are looked up once and shared. The outline mode is decoded in one place, so the
 * decision to draw and the uniform agree.
 */
#include "Core/Time.h"
#include "Render/Gl/GlFrame.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cmath>

namespace engine::gl {

namespace {

// Property names turned into ids by the member initialisers, so that a draw looks up integers and
// not strings. A new property needs a member here and a line in the matching Set function.
struct ToonIds {
    int ShadeColor = ShaderProperty::Id("_ShadeColor");
    int ShadeMap = ShaderProperty::Id("_ShadeMap");
    int ShadingShift = ShaderProperty::Id("_ShadingShift");
    int ShiftMap = ShaderProperty::Id("_ShadingShiftMap");
    int ShiftMapScale = ShaderProperty::Id("_ShadingShiftMapScale");
    int ShadingToony = ShaderProperty::Id("_ShadingToony");
    int GiEqualization = ShaderProperty::Id("_GiEqualization");
    int BumpMap = ShaderProperty::Id("_BumpMap");
    int BumpScale = ShaderProperty::Id("_BumpScale");
    int Emission = ShaderProperty::Id("_EmissionColor");
    int EmissionMap = ShaderProperty::Id("_EmissionMap");
    int MatcapColor = ShaderProperty::Id("_MatcapColor");
    int MatcapMap = ShaderProperty::Id("_MatcapMap");
    int RimColor = ShaderProperty::Id("_RimColor");
    int RimFresnelPower = ShaderProperty::Id("_RimFresnelPower");
    int RimLift = ShaderProperty::Id("_RimLift");
    int RimLightingMix = ShaderProperty::Id("_RimLightingMix");
    int RimMap = ShaderProperty::Id("_RimMap");
    int OutlineWidthMode = ShaderProperty::Id("_OutlineWidthMode");
    int OutlineWidth = ShaderProperty::Id("_OutlineWidth");
    int OutlineWidthMap = ShaderProperty::Id("_OutlineWidthMap");
    int OutlineColor = ShaderProperty::Id("_OutlineColor");
    int OutlineLightingMix = ShaderProperty::Id("_OutlineLightingMix");
    int ScrollX = ShaderProperty::Id("_UvAnimScrollX");
    int ScrollY = ShaderProperty::Id("_UvAnimScrollY");
    int Rotation = ShaderProperty::Id("_UvAnimRotation");
    int UvAnimationMask = ShaderProperty::Id("_UvAnimMaskMap");
};

// The table is built on the first call and not during static initialisation, so it does not depend
// on the order in which source files set up their globals. C++ makes that first call safe across
// threads.
const ToonIds& Id()
{
    static const ToonIds ids;
    return ids;
}

/// The outline's width modes, as "_OutlineWidthMode" holds them.
enum OutlineMode { OutlineNone = 0, OutlineWorld = 1, OutlineScreen = 2 };

// The mode is stored as a float, so it is cut at the midpoints between whole numbers: 0.4 gives
// none, 1.0 world, 1.5 and above screen. Negative values fall to none.
int OutlineModeOf(const Material& m, const MaterialPropertyBlock* block)
{
    const float mode = MaterialFloat(m, block, Id().OutlineWidthMode);
    return mode >= 1.5F ? OutlineScreen : mode >= 0.5F ? OutlineWorld : OutlineNone;
}

/// Seconds that the UV animation has run, folded so that a float keeps its precision over a long session: an hour
/// of scrolling at any whole number of turns per hour lands where it started.
float AnimationSeconds()
{
    constexpr double Period = 3600.0;
    // The remainder is taken in double and only then narrowed, so 7205.5 seconds become exactly
    // 5.5. Narrowing first would already have lost the small steps.
    return static_cast<float>(std::fmod(Time::Unscaled(), Period));
}

// Each map is bound and its flag set from BindTexture's result in the same line, so the flag tells
// the shader whether there is a picture to sample. Colours lose their alpha here.
void SetShading(const Program& p, const Material& m, const MaterialPropertyBlock* block)
{
    const auto& id = Id();
    p.Set(p[Uniform::ShadeColor], glm::vec3(MaterialVector(m, block, id.ShadeColor)));
    // The shade map takes the unit called Metal, and the shift map below takes Occlusion. The
    // units are shared slots, so the program's samplers must agree with these choices and not with
    // the slot names.
    p.Set(p[Uniform::HasShadeMap], BindTexture(TextureUnit::Metal, MaterialTexture(m, block, id.ShadeMap)) ? 1 : 0);
    p.Set(p[Uniform::ShadingShift], MaterialFloat(m, block, id.ShadingShift));
    p.Set(p[Uniform::HasShiftMap], BindTexture(TextureUnit::Occlusion, MaterialTexture(m, block, id.ShiftMap)) ? 1 : 0);
    p.Set(p[Uniform::ShiftMapScale], MaterialFloat(m, block, id.ShiftMapScale));
    // Held to 0..1, as is the equalization below; the shift and the map scales pass through as the
    // material gives them.
    p.Set(p[Uniform::ShadingToony], std::clamp(MaterialFloat(m, block, id.ShadingToony), 0.0F, 1.0F));
    p.Set(p[Uniform::GiEqualization], std::clamp(MaterialFloat(m, block, id.GiEqualization), 0.0F, 1.0F));
    p.Set(p[Uniform::HasNormalMap], BindTexture(TextureUnit::Normal, MaterialTexture(m, block, id.BumpMap)) ? 1 : 0);
    p.Set(p[Uniform::NormalScale], MaterialFloat(m, block, id.BumpScale));
    p.Set(p[Uniform::Emission], glm::vec3(MaterialVector(m, block, id.Emission)));
    p.Set(p[Uniform::HasEmissionMap],
          BindTexture(TextureUnit::Emission, MaterialTexture(m, block, id.EmissionMap)) ? 1 : 0);
}

void SetRim(const Program& p, const ViewParams& view, const Material& m, const MaterialPropertyBlock* block)
{
    const auto& id = Id();
    p.Set(p[Uniform::RimColor], glm::vec3(MaterialVector(m, block, id.RimColor)));
    p.Set(p[Uniform::RimFresnelPower], MaterialFloat(m, block, id.RimFresnelPower));
    p.Set(p[Uniform::RimLift], MaterialFloat(m, block, id.RimLift));
    p.Set(p[Uniform::RimLightingMix], std::clamp(MaterialFloat(m, block, id.RimLightingMix), 0.0F, 1.0F));
    p.Set(p[Uniform::HasRimMap], BindTexture(TextureUnit::Rim, MaterialTexture(m, block, id.RimMap)) ? 1 : 0);
    p.Set(p[Uniform::MatcapColor], glm::vec3(MaterialVector(m, block, id.MatcapColor)));
    p.Set(p[Uniform::HasMatcap], BindTexture(TextureUnit::Matcap, MaterialTexture(m, block, id.MatcapMap)) ? 1 : 0);
    // Only the upper 3x3 part of the view matrix: it turns directions into eye space, and the
    // eye's position must not affect them.
    p.Set(p[Uniform::ViewRotation], glm::mat3(view.View));
}

// Packs the two scroll speeds and the rotation speed into xyz and the folded time into w, so a
// single vector carries the whole animation. The speeds are not multiplied by the time here; that
// is left to the shader.
void SetUvAnimation(const Program& p, const Material& m, const MaterialPropertyBlock* block)
{
    const auto& id = Id();
    const glm::vec3 speeds(MaterialFloat(m, block, id.ScrollX), MaterialFloat(m, block, id.ScrollY),
                           MaterialFloat(m, block, id.Rotation));
    p.Set(p[Uniform::UvAnimation], glm::vec4(speeds, AnimationSeconds()));
    p.Set(p[Uniform::HasUvAnimationMask],
          BindTexture(TextureUnit::UvAnimationMask, MaterialTexture(m, block, id.UvAnimationMask)) ? 1 : 0);
}

// The width is kept from going below zero and the lighting mix within 0..1, whatever the material
// holds.
void SetOutline(const Program& p, const ViewParams& view, const Material& m, const MaterialPropertyBlock* block,
                bool outline)
{
    const auto& id = Id();
    // Written even for the ordinary pass, because a program keeps its uniforms between draws and a
    // previous outline draw would leave the flag on. The remaining outline values can then stay
    // stale, and the function returns early.
    p.Set(p[Uniform::OutlinePass], outline ? 1 : 0);
    if (!outline)
        return;
    p.Set(p[Uniform::OutlineMode], OutlineModeOf(m, block));
    p.Set(p[Uniform::OutlineWidth], std::max(MaterialFloat(m, block, id.OutlineWidth), 0.0F));
    BindTexture(TextureUnit::OutlineWidth, MaterialTexture(m, block, id.OutlineWidthMap));
    p.Set(p[Uniform::OutlineColor], MaterialVector(m, block, id.OutlineColor));
    p.Set(p[Uniform::OutlineLightingMix], std::clamp(MaterialFloat(m, block, id.OutlineLightingMix), 0.0F, 1.0F));
    p.Set(p[Uniform::ViewportSize], glm::vec2(view.Width, view.Height));
}

} // namespace

// Shading, rim and animation are set for the outline pass too, not just for the surface. The
// helpers write separate uniforms, so their order is free; a uniform added to two of them would
// end that.
void SetToonUniforms(const Program& p, const ViewParams& view, const Material& m, const MaterialPropertyBlock* block,
                     bool outline)
{
    SetShading(p, m, block);
    SetRim(p, view, m, block);
    SetUvAnimation(p, m, block);
    SetOutline(p, view, m, block, outline);
}

// Needs the pass enabled, a mode other than none and a width above zero. A mode of 1 with width 0
// therefore costs no draw. The block is consulted for mode and width, but the pass switch comes
// from the material alone.
bool DrawsOutline(const Material& material, const MaterialPropertyBlock* block)
{
    return material.GetShaderPassEnabled("Outline") && OutlineModeOf(material, block) != OutlineNone
           && MaterialFloat(material, block, Id().OutlineWidth) > 0;
}

} // namespace engine::gl
