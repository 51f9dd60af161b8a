/*
 * Turns lists of draw items, and then the sky, into GLES state, uniforms and draw calls. DrawList
 * syncs an item's geometry, picks the program for its shader kind and hands both to DrawWith,
 * which sets view uniforms when the program changes and then render state, material, matrices and
 * lights before drawing. Material values are looked up with the renderer's property block first
 * and the material second, and textures may also come from the scene's globals. The GL context is
 * the shared state: a draw inherits what the one before it left, so DrawWith sets its state afresh
 * for each item, and DrawList and DrawSky switch depth writing back on after drawing.
 */
#include "Render/Color.h"
#include "Render/Gl/GlFrame.h"
#include "Render/Layers.h"
#include "Render/Light.h"
#include "Render/LineRenderer.h"
#include "Render/ReflectionProbe.h"
#include "Render/RenderScene.h"
#include "Scene/Object.h"

#include <GLES3/gl32.h>

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cmath>

namespace engine::gl {

namespace {

struct Ids {
    int BaseColor = ShaderProperty::Id("_BaseColor");
    int BaseMap = ShaderProperty::Id("_BaseMap");
    int BaseMapSt = ShaderProperty::Id("_BaseMap_ST");
    int BaseMapRotation = ShaderProperty::Id("_BaseMap_Rotation");
    int OcclusionUv = ShaderProperty::Id("_OcclusionUV");
    int Cutoff = ShaderProperty::Id("_Cutoff");
    int AlphaClip = ShaderProperty::Id("_AlphaClip");
    int Surface = ShaderProperty::Id("_Surface");
    int SrcBlend = ShaderProperty::Id("_SrcBlend");
    int DstBlend = ShaderProperty::Id("_DstBlend");
    int ZWrite = ShaderProperty::Id("_ZWrite");
    int ZTest = ShaderProperty::Id("_ZTest");
    int Cull = ShaderProperty::Id("_Cull");
    int Metallic = ShaderProperty::Id("_Metallic");
    int Smoothness = ShaderProperty::Id("_Smoothness");
    int MetalMap = ShaderProperty::Id("_MetallicGlossMap");
    int BumpMap = ShaderProperty::Id("_BumpMap");
    int BumpScale = ShaderProperty::Id("_BumpScale");
    int OcclusionMap = ShaderProperty::Id("_OcclusionMap");
    int OcclusionStrength = ShaderProperty::Id("_OcclusionStrength");
    int Emission = ShaderProperty::Id("_EmissionColor");
    int EmissionMap = ShaderProperty::Id("_EmissionMap");
    int Top = ShaderProperty::Id("_TopColor");
    int Horizon = ShaderProperty::Id("_HorizonColor");
    int Bottom = ShaderProperty::Id("_BottomColor");
    int SunColor = ShaderProperty::Id("_SunColor");
    int SunDirection = ShaderProperty::Id("_SunDirection");
    int SunSize = ShaderProperty::Id("_SunSize");
    int SunGlow = ShaderProperty::Id("_SunGlow");
    int Exposure = ShaderProperty::Id("_Exposure");
    int HorizonTightness = ShaderProperty::Id("_HorizonTightness");
    int SkyTex = ShaderProperty::Id("_Tex");
    int Tint = ShaderProperty::Id("_Tint");
    int OutlineWidth = ShaderProperty::Id("_OutlineWidth");
    int OutlineColor = ShaderProperty::Id("_OutlineColor");
    int FieldSpread = ShaderProperty::Id("_FieldSpread");
};

// The ids are looked up on the first call rather than during static initialisation, so they do not
// depend on the order in which other translation units set up their globals.
const Ids& Id()
{
    static const Ids ids;
    return ids;
}

// The material's blend number is an index into the table, so the order of the entries is the
// meaning of the numbers: 5 gives GL_SRC_ALPHA and 10 gives GL_ONE_MINUS_SRC_ALPHA. Numbers
// outside the table are clamped, so 12 also gives the last entry.
GLenum BlendFactor(int factor)
{
    static constexpr GLenum factors[] = {GL_ZERO,
                                         GL_ONE,
                                         GL_DST_COLOR,
                                         GL_SRC_COLOR,
                                         GL_ONE_MINUS_DST_COLOR,
                                         GL_SRC_ALPHA,
                                         GL_ONE_MINUS_SRC_COLOR,
                                         GL_DST_ALPHA,
                                         GL_ONE_MINUS_DST_ALPHA,
                                         GL_SRC_ALPHA_SATURATE,
                                         GL_ONE_MINUS_SRC_ALPHA};
    return factors[std::clamp(factor, 0, 10)];
}

// Indexed the same way by the material's depth test: 4 gives GL_LEQUAL. Both ends of the table are
// GL_ALWAYS, so a number clamped from either side passes the depth test.
GLenum DepthFunc(int compare)
{
    static constexpr GLenum funcs[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return funcs[std::clamp(compare, 0, 8)];
}

/// The probe whose box holds the position, else the first one rendered.
const ReflectionProbe* ProbeFor(glm::vec3 position)
{
    const ReflectionProbe* best = nullptr;
    for (const ReflectionProbe* probe : RenderScene::Get().Probes) {
        if (!probe->Texture())
            continue;
        // The box lies along the world axes: the probe's rotation and scale play no part. A Size
        // of 10 reaches 5 to each side of the centre. Where boxes overlap, the first in the list
        // wins.
        const glm::vec3 center = probe->Transform().Position() + probe->Center;
        const glm::vec3 d = glm::abs(position - center);
        if (glm::all(glm::lessThanEqual(d, probe->Size * 0.5F)))
            return probe;
        if (!best)
            best = probe;
    }
    return best;
}

void ApplyRenderState(const Material& m, const MaterialPropertyBlock* block, bool invertCulling)
{
    const auto& id = Id();
    const int cull = static_cast<int>(MaterialFloat(m, block, id.Cull));
    if (cull == RenderState::CullOff) {
        glDisable(GL_CULL_FACE);
    } else {
        // A cull value that is neither off nor front culls back faces.
        glEnable(GL_CULL_FACE);
        glCullFace(cull == RenderState::CullFront ? GL_FRONT : GL_BACK);
    }
    // Triangles are clockwise from their front; a mirrored view turns them round.
    glFrontFace(invertCulling ? GL_CCW : GL_CW);
    // Switches are stored as floats, and 0.5 is where they turn on.
    glDepthMask(MaterialFloat(m, block, id.ZWrite) >= 0.5F ? GL_TRUE : GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(DepthFunc(static_cast<int>(MaterialFloat(m, block, id.ZTest))));
    const int src = static_cast<int>(MaterialFloat(m, block, id.SrcBlend));
    const int dst = static_cast<int>(MaterialFloat(m, block, id.DstBlend));
    // One and zero means the source replaces the target, which is what drawing without blending
    // does.
    if (src == RenderState::BlendOne && dst == RenderState::BlendZero) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        // Alpha blends by its own factors, whatever the material asks for colour, so the target
        // gathers coverage: 0.5 drawn over 0.5 leaves 0.5 + 0.5 * 0.5 = 0.75.
        glBlendFuncSeparate(BlendFactor(src), BlendFactor(dst), GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
}

/// `renderer` is null for what no renderer draws (a screen overlay).
void SetMaterialUniforms(const Program& p, const Material& m, const MaterialPropertyBlock* block, bool lit,
                         const Renderer* renderer)
{
    const auto& id = Id();
    p.Set(p[Uniform::BaseColor], MaterialVector(m, block, id.BaseColor));
    // Without the property the map is used unscaled and unmoved, and below unrotated (an identity
    // matrix). The material is asked first, so a block's value for a property the material lacks
    // is not read here.
    p.Set(p[Uniform::BaseMapST],
          m.HasProperty(id.BaseMapSt) ? MaterialVector(m, block, id.BaseMapSt) : glm::vec4(1, 1, 0, 0));
    p.Set(p[Uniform::BaseMapRotation],
          m.HasProperty(id.BaseMapRotation) ? MaterialVector(m, block, id.BaseMapRotation) : glm::vec4(1, 0, 0, 1));
    BindTexture(TextureUnit::Base, MaterialTexture(m, block, id.BaseMap));
    const bool clip = MaterialFloat(m, block, id.AlphaClip) >= 0.5F || m.IsKeywordEnabled("_ALPHATEST_ON")
                      || RenderSettings::IsKeywordEnabled("_ALPHATEST_ON");
    p.Set(p[Uniform::AlphaClip], clip ? 1 : 0);
    p.Set(p[Uniform::Cutoff], MaterialFloat(m, block, id.Cutoff));
    const bool transparent =
        MaterialFloat(m, block, id.Surface) >= 0.5F || m.IsKeywordEnabled("_SURFACE_TYPE_TRANSPARENT");
    p.Set(p[Uniform::Surface], transparent ? 1 : 0);
    // The text fragment stage draws an outline when the width is above zero, so a negative width
    // is brought to zero. Text takes none of the surface inputs below.
    if (m.Shader()->Kind == ShaderKind::Text) {
        p.Set(p[Uniform::OutlineWidth], std::max(MaterialFloat(m, block, id.OutlineWidth), 0.0F));
        p.Set(p[Uniform::OutlineColor], MaterialVector(m, block, id.OutlineColor));
        p.Set(p[Uniform::FieldSpread], MaterialFloat(m, block, id.FieldSpread));
        return;
    }
    if (!lit)
        return;
    p.Set(p[Uniform::Metallic], MaterialFloat(m, block, id.Metallic));
    p.Set(p[Uniform::Smoothness], MaterialFloat(m, block, id.Smoothness));
    // The result of the bind tells the shader whether a real map is there; otherwise the unit
    // holds white and the flag is 0.
    p.Set(p[Uniform::HasMetalMap], BindTexture(TextureUnit::Metal, MaterialTexture(m, block, id.MetalMap)) ? 1 : 0);
    p.Set(p[Uniform::HasNormalMap], BindTexture(TextureUnit::Normal, MaterialTexture(m, block, id.BumpMap)) ? 1 : 0);
    p.Set(p[Uniform::NormalScale], MaterialFloat(m, block, id.BumpScale));
    p.Set(p[Uniform::HasOcclusionMap],
          BindTexture(TextureUnit::Occlusion, MaterialTexture(m, block, id.OcclusionMap)) ? 1 : 0);
    p.Set(p[Uniform::OcclusionStrength], MaterialFloat(m, block, id.OcclusionStrength));
    p.Set(p[Uniform::OcclusionUv1], MaterialFloat(m, block, id.OcclusionUv) >= 0.5F ? 1 : 0);
    p.Set(p[Uniform::Emission], glm::vec3(MaterialVector(m, block, id.Emission)));
    p.Set(p[Uniform::HasEmissionMap],
          BindTexture(TextureUnit::Emission, MaterialTexture(m, block, id.EmissionMap)) ? 1 : 0);

    const auto& settings = RenderScene::Get().Settings;
    TextureBase* cube = nullptr;
    float intensity = settings.ReflectionIntensity;
    // While a probe is being rendered no probe is looked up, so its surfaces reflect the custom
    // cube or the ambient gradient. A chosen probe also scales the scene's reflection intensity by
    // its own.
    if (renderer && renderer->ReflectionProbeUsage == ProbeUsage::BlendProbes && !FrameState::Get().RenderingProbe)
        if (const ReflectionProbe* probe = ProbeFor(renderer->Transform().Position())) {
            cube = probe->Texture().get();
            intensity *= probe->Intensity;
        }
    if (!cube && settings.ReflectionMode == DefaultReflectionMode::Custom && settings.CustomReflection
        && settings.CustomReflection->IsCube())
        cube = settings.CustomReflection.get();
    // The unit must be active before GlName() is called, as no separate bind follows it.
    glActiveTexture(GL_TEXTURE0 + TextureUnit::Reflection);
    const bool hasCube = cube && cube->GlName();
    p.Set(p[Uniform::HasRefl], hasCube ? 1 : 0);
    p.Set(p[Uniform::ReflIntensity], intensity);
    // The number of the last mip level: a cube 256 wide gives 8. The lit shader scales its
    // roughness by this to choose a level.
    p.Set(p[Uniform::ReflMaxLod], hasCube ? std::log2(static_cast<float>(std::max(cube->Width(), 1))) : 0.0F);
}

void SetMirrorUniforms(const Program& p, const ViewParams& view, const Material& m, const MaterialPropertyBlock* block)
{
    static const int left = ShaderProperty::Id("_PlanarReflectionTextureLeft");
    static const int right = ShaderProperty::Id("_PlanarReflectionTextureRight");
    // The mirror borrows the units for the metal and normal maps. SetMaterialUniforms returns
    // before binding those for an unlit kind, so the two do not collide; the samplers are pointed
    // at the borrowed units below.
    BindTexture(TextureUnit::Metal, MaterialTexture(m, block, left));
    BindTexture(TextureUnit::Normal, MaterialTexture(m, block, right));
    p.Set(p[Uniform::ReflLeft], TextureUnit::Metal);
    p.Set(p[Uniform::ReflRight], TextureUnit::Normal);
    p.Set(p[Uniform::EyeIndex], view.EyeIndex);
    p.Set(p[Uniform::ViewportSize], glm::vec2(view.Width, view.Height));
}

} // namespace

// An override replaces the whole vector; its components are not merged with the material's.
glm::vec4 MaterialVector(const Material& material, const MaterialPropertyBlock* block, int id)
{
    if (block)
        if (const glm::vec4* over = block->FindVector(id))
            return *over;
    return material.GetVector(id);
}

// Floats are read from x of the vector, so a block overrides a float through its vector entry.
float MaterialFloat(const Material& material, const MaterialPropertyBlock* block, int id)
{
    return MaterialVector(material, block, id).x;
}

// Looks in the block, then the material, then the scene's globals. An empty texture in the block
// does not hide the material's own. The pointer returned does not own the texture.
TextureBase* MaterialTexture(const Material& material, const MaterialPropertyBlock* block, int id)
{
    if (block)
        if (const auto* over = block->FindTexture(id); over && *over)
            return over->get();
    // A global texture reaches a material only if the material has that property.
    if (!material.HasProperty(id))
        return nullptr;
    if (const auto& own = material.GetTexture(id))
        return own.get();
    for (const auto& [key, texture] : RenderScene::Get().Settings.GlobalTextures)
        if (key == ShaderProperty::Canonical(id))
            return texture.get();
    return nullptr;
}

// Makes the unit active and relies on GlName() to bind there, and the unit stays active
// afterwards. Without a usable texture white is bound instead, so a shader that multiplies by the
// sample is left unchanged, and false is returned.
bool BindTexture(int unit, TextureBase* texture)
{
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    if (texture && texture->GlName())
        return true;
    Texture::White()->GlName();
    return false;
}

namespace {

/// What the draws of one list share.
struct ListPass {
    // Held by reference, so the view must outlive the pass.
    const ViewParams& View;
    bool AfterPost = false;
    bool InvertCulling = false;
    // Null until the first draw, which therefore sets the view uniforms.
    const Program* Current = nullptr;
};

// An empty block counts as none. The pointer leads into the renderer, so it is good only while
// that lives.
const MaterialPropertyBlock* BlockOf(const DrawItem& item)
{
    return item.Source && !item.Source->PropertyBlock().Empty() ? &item.Source->PropertyBlock() : nullptr;
}

/// Draws the item's submesh with the program; `outline` is the toon surface's outline pass, which shows the back
/// faces of its pushed-out copy.
void DrawWith(Program& program, const DrawItem& item, ListPass& pass, bool outline)
{
    auto& state = FrameState::Get();
    // Uniforms stay with their program, so those of the view need setting once per run of draws
    // with the same program. Grouping items by program saves this work.
    if (&program != pass.Current) {
        program.Use();
        SetViewUniforms(program, pass.View, pass.AfterPost);
        pass.Current = &program;
    }
    const ShaderKind kind = item.Surface->Shader()->Kind;
    const Renderer* source = item.Source;
    const MaterialPropertyBlock* block = BlockOf(item);
    // Without a renderer the vertices are taken to be in world space already.
    const glm::mat4 model = source ? source->DrawMatrix() : glm::mat4(1);
    // A matrix that mirrors (negative scale on one axis) turns its triangles' winding round with it.
    const bool mirrored = glm::determinant(glm::mat3(model)) < 0.0F;
    // Two mirrorings cancel: a mirrored object in a mirrored view has its usual winding again.
    ApplyRenderState(*item.Surface, block, pass.InvertCulling != mirrored);
    // This must follow ApplyRenderState, which has just set the material's own culling.
    if (outline) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
    }
    SetMaterialUniforms(program, *item.Surface, block, kind == ShaderKind::Lit, source);
    if (kind == ShaderKind::Mirror)
        SetMirrorUniforms(program, pass.View, *item.Surface, block);
    if (kind == ShaderKind::Toon)
        SetToonUniforms(program, pass.View, *item.Surface, block, outline);
    program.Set(program[Uniform::Model], model);
    // Keeps normals at right angles to a surface scaled unevenly: a scale of 2 along x halves the
    // normal's x rather than doubling it.
    program.Set(program[Uniform::NormalMatrix], glm::inverseTranspose(glm::mat3(model)));
    if (kind == ShaderKind::Lit || kind == ShaderKind::Toon) {
        // A lamp out of reach adds nothing, yet every pixel would pay for it.
        const Bounds bounds = source ? source->WorldBounds() : Bounds{};
        SetLampUniforms(program, source ? &bounds : nullptr);
        program.Set(program[Uniform::HasShadow],
                    source && source->ReceiveShadows && state.ShadowValid && pass.View.Shadows ? 1 : 0);
    }
    const Mesh::SubMesh range = item.Geometry->GetSubMesh(item.SubMesh);
    // A range that runs past the indices is cut short: start 300 and count 60 with 330 indices
    // draws 30, or ten triangles. A range with nothing left is not drawn or counted.
    const std::uint32_t end = std::min<std::uint32_t>(range.IndexStart + range.IndexCount,
                                                      static_cast<std::uint32_t>(item.Geometry->Indices.size()));
    if (range.IndexStart >= end)
        return;
    glBindVertexArray(item.Geometry->Gpu().Vao);
    // With an index buffer bound through the vertex array, the pointer is a byte offset: index
    // 300, at 4 bytes each, starts at 1200.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(end - range.IndexStart), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(range.IndexStart) * 4));
    ++state.Stats.DrawCalls;
    state.Stats.Triangles += static_cast<int>((end - range.IndexStart) / 3);
}

} // namespace

// Draws in the order given, so any sorting that blending needs must be done before. An item needs
// a surface with a shader and a geometry; its source may be null.
void DrawList(const ViewParams& view, std::vector<DrawItem>& items, bool afterPost)
{
    auto& device = Device::Get();
    auto& state = FrameState::Get();
    // The view's flag and the scene's cancel each other when both are set.
    ListPass pass{view, afterPost, view.InvertCulling != RenderScene::Get().Settings.InvertCulling};
    for (const DrawItem& item : items) {
        const ShaderKind kind = item.Surface->Shader()->Kind;
        GlTimer timer(state);
        // Must come before DrawWith, which uses the vertex array. An item whose sync fails is
        // skipped and the rest of the list goes on.
        if (!item.Geometry->Gpu().Sync(*item.Geometry))
            continue;
        DrawWith(device.ProgramFor(kind), item, pass, false);
        if (kind == ShaderKind::Toon && DrawsOutline(*item.Surface, BlockOf(item)))
            DrawWith(device.ToonOutline(), item, pass, true);
    }
    // Unbinding keeps a later index buffer binding from landing in the last mesh's vertex array.
    // Depth writing comes back on because glClear obeys the mask, and a last item without depth
    // writing would otherwise stop the next depth clear.
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void DrawSky(const ViewParams& view)
{
    const auto& sky = RenderScene::Get().Settings.Skybox;
    if (!sky)
        return;
    const ShaderKind kind = sky->Shader()->Kind;
    if (kind != ShaderKind::ProceduralSky && kind != ShaderKind::CubemapSky)
        return;
    auto& state = FrameState::Get();
    GlTimer timer(state);
    Program& p = Device::Get().ProgramFor(kind);
    const auto& id = Id();
    p.Use();
    // Cutting the view matrix to its rotation drops the camera's position, so the sky does not
    // shift as the camera moves.
    p.Set(p[Uniform::InvViewProj], glm::inverse(view.Projection * glm::mat4(glm::mat3(view.View))));
    p.Set(p[Uniform::Encode], 0);
    p.Set(p[Uniform::FogMode], 0);
    p.Set(p[Uniform::Exposure], sky->GetFloat(id.Exposure));
    if (kind == ShaderKind::ProceduralSky) {
        p.Set(p[Uniform::TopColor], glm::vec3(sky->GetVector(id.Top)));
        p.Set(p[Uniform::HorizonColor], glm::vec3(sky->GetVector(id.Horizon)));
        p.Set(p[Uniform::BottomColor], glm::vec3(sky->GetVector(id.Bottom)));
        p.Set(p[Uniform::SunColor], glm::vec3(sky->GetVector(id.SunColor)));
        p.Set(p[Uniform::SunDirection], glm::vec3(sky->GetVector(id.SunDirection)));
        p.Set(p[Uniform::SunSize], sky->GetFloat(id.SunSize));
        p.Set(p[Uniform::SunGlow], sky->GetFloat(id.SunGlow));
        p.Set(p[Uniform::HorizonTightness], sky->GetFloat(id.HorizonTightness));
    } else {
        // Without a usable cube the function leaves before it touches depth or blend state.
        glActiveTexture(GL_TEXTURE0 + TextureUnit::Sky);
        if (const auto& cube = sky->GetTexture(id.SkyTex); !cube || !cube->IsCube() || !cube->GlName())
            return;
        p.Set(p[Uniform::SkyCube], TextureUnit::Sky);
        p.Set(p[Uniform::BaseColor], sky->GetVector(id.Tint));
    }
    // The fullscreen triangle lies exactly at the far plane, so GL_LEQUAL lets it pass where depth
    // is still cleared to 1, where GL_LESS would reject it. It winds counter-clockwise, the
    // scene's back side, so culling has to be off. Depth is not written.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glBindVertexArray(Device::Get().FullscreenVao());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++state.Stats.DrawCalls;
}

} // namespace engine::gl
