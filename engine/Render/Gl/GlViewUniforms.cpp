/*
 * Uploads what a view's shaders share: camera, fog, the main directional light with its shadow
 * map, point and spot lamps, ambient colours and the texture unit of each sampler. SetViewUniforms
 * sets all of it and ends its light part by calling SetLampUniforms without a box; calling that
 * again with a box replaces the lamps with those reaching the box. Lights and settings come from
 * RenderScene, the shadow state from FrameState. The lamp arrays go through plain glUniform calls,
 * which write to the program in use, so the program must be bound first.
 */
#include "Render/Color.h"
#include "Render/Gl/GlFrame.h"
#include "Render/Light.h"
#include "Render/RenderScene.h"
#include "Scene/Object.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cmath>

namespace engine::gl {

namespace {
/// Point and spot lights that one surface takes.
constexpr int MaxLights = 8;

/// Whether a lamp's light reaches into the box: it fades to nothing at its range.
bool Reaches(const Light& light, const Bounds& box)
{
    const glm::vec3 position = light.Transform().Position();
    // Clamping gives the box point closest to the lamp, or the lamp's own position when it is
    // inside. A lamp at x = 5 beside a box from 0 to 2 gives x = 2, an offset of 3, so a range of
    // 4 reaches it (9 < 16).
    const glm::vec3 nearest = glm::clamp(position, box.Min(), box.Max());
    const glm::vec3 offset = position - nearest;
    return glm::dot(offset, offset) < light.Range * light.Range;
}
} // namespace

// Index i in all four arrays describes the same lamp. A null reach skips the box test.
void SetLampUniforms(const Program& p, const Bounds* reach)
{
    int count = 0;
    glm::vec4 positions[MaxLights];
    glm::vec3 colors[MaxLights];
    glm::vec4 spots[MaxLights];
    glm::vec2 spotScales[MaxLights];
    const auto& lights = RenderScene::Get().Lights;
    // Important lights (and automatic ones) take the slots first; the not-important ones fill what is left.
    for (int pass = 0; pass < 2; ++pass)
        for (const Light* light : lights) {
            const bool important = light->RenderMode != LightRenderMode::NotImportant;
            // Pass 0 keeps lamps where important is true, pass 1 the others. Directional lights
            // are left to SetViewUniforms.
            if (light->Type == LightType::Directional || important != (pass == 0))
                continue;
            // The count test keeps writes inside the arrays; once they are full, later lamps are
            // dropped in list order.
            if (count >= MaxLights || light->Intensity <= 0)
                continue;
            if (reach && !Reaches(*light, *reach))
                continue;
            const glm::vec3 color = glm::vec3(Color::ToLinear(light->Color)) * light->Intensity;
            positions[count] = glm::vec4(light->Transform().Position(), std::max(light->Range, 0.01F));
            colors[count] = color;
            if (light->Type == LightType::Spot) {
                const float outer = std::cos(glm::radians(light->SpotAngle * 0.5F));
                // The min stops the inner cone from being wider than the outer, so inner - outer
                // is not negative.
                const float inner = std::cos(glm::radians(std::min(light->InnerSpotAngle, light->SpotAngle) * 0.5F));
                // Scale and offset map the cosine to 0 at the outer edge and 1 at the inner.
                // Angles of 60 and 30 give cosines 0.866 and 0.966, so a scale near 10 and an
                // offset near -8.67. The floor avoids dividing by zero when both angles are equal.
                const float scale = 1.0F / std::max(inner - outer, 1e-4F);
                spots[count] = glm::vec4(light->Transform().Forward(), 0);
                spotScales[count] = glm::vec2(scale, -outer * scale);
            } else {
                spots[count] = glm::vec4(0, 0, 1, -3);
                spotScales[count] = glm::vec2(0);
            }
            ++count;
        }
    // Sent even when zero, so that a count from an earlier call does not linger.
    p.Set(p[Uniform::LightCount], count);
    if (count > 0) {
        glUniform4fv(p[Uniform::LightPos], count, &positions[0].x);
        glUniform3fv(p[Uniform::LightColor], count, &colors[0].x);
        glUniform4fv(p[Uniform::LightSpot], count, &spots[0].x);
        glUniform2fv(p[Uniform::LightSpotScale], count, &spotScales[0].x);
    }
}

void SetViewUniforms(const Program& p, const ViewParams& view, bool afterPost)
{
    const auto& settings = RenderScene::Get().Settings;
    auto& state = FrameState::Get();
    p.Set(p[Uniform::ViewProj], view.Projection * view.View);
    p.Set(p[Uniform::CameraPos], view.Eye);
    p.Set(p[Uniform::Encode], afterPost ? 1 : 0);
    const bool fog = settings.Fog && view.Fog && !afterPost;
    // Zero means no fog, so the fog kinds are shifted up by one.
    p.Set(p[Uniform::FogMode], fog ? 1 + static_cast<int>(settings.FogKind) : 0);
    p.Set(p[Uniform::FogColor], glm::vec3(Color::ToLinear(settings.FogColor)));
    p.Set(p[Uniform::FogParams], glm::vec3(settings.FogDensity, settings.FogStart, settings.FogEnd));

    // The brightest directional light is the main one; the shadow map belongs to it.
    const Light* sun = nullptr;
    // The strict comparison lets the first of equally bright lights win.
    for (const Light* light : RenderScene::Get().Lights)
        if (light->Type == LightType::Directional && (!sun || light->Intensity > sun->Intensity))
            sun = light;
    p.Set(p[Uniform::MainLightDir], sun ? sun->Transform().Forward() : glm::vec3(0, -1, 0));
    p.Set(p[Uniform::MainLightColor], sun ? glm::vec3(Color::ToLinear(sun->Color)) * sun->Intensity : glm::vec3(0));
    SetLampUniforms(p, nullptr);
    const bool shadows = state.ShadowValid && view.Shadows && sun && sun->Shadows != LightShadows::None;
    p.Set(p[Uniform::ShadowMatrix], state.ShadowMatrix);
    p.Set(p[Uniform::ShadowStrength], sun ? std::clamp(sun->ShadowStrength, 0.0F, 1.0F) : 0.0F);
    p.Set(p[Uniform::ShadowTexel], sun && sun->Shadows == LightShadows::Soft ? 1.5F / state.ShadowSize : 0.0F);
    p.Set(p[Uniform::HasShadow], shadows ? 1 : 0);
    glActiveTexture(GL_TEXTURE0 + TextureUnit::Shadow);
    // Bound even when HasShadow is 0. The shadow unit stays active afterwards, so later texture
    // binds must select their own.
    glBindTexture(GL_TEXTURE_2D, state.ShadowMap);
    p.Set(p[Uniform::ShadowMap], TextureUnit::Shadow);

    glm::vec3 sky, equator, ground;
    if (settings.Ambient == AmbientMode::Flat) {
        sky = equator = ground = glm::vec3(Color::ToLinear(settings.AmbientLight));
    } else if (settings.Ambient == AmbientMode::Trilight) {
        sky = glm::vec3(Color::ToLinear(settings.AmbientSky));
        equator = glm::vec3(Color::ToLinear(settings.AmbientEquator));
        ground = glm::vec3(Color::ToLinear(settings.AmbientGround));
    } else {
        // These colours go in without ToLinear, unlike those of the other two modes.
        sky = settings.SkySky;
        equator = settings.SkyEquator;
        ground = settings.SkyGround;
    }
    p.Set(p[Uniform::AmbientSky], sky * settings.AmbientIntensity);
    p.Set(p[Uniform::AmbientEquator], equator * settings.AmbientIntensity);
    p.Set(p[Uniform::AmbientGround], ground * settings.AmbientIntensity);
    p.Set(p[Uniform::BaseMap], TextureUnit::Base);
    p.Set(p[Uniform::MetalMap], TextureUnit::Metal);
    p.Set(p[Uniform::NormalMap], TextureUnit::Normal);
    p.Set(p[Uniform::OcclusionMap], TextureUnit::Occlusion);
    p.Set(p[Uniform::EmissionMap], TextureUnit::Emission);
    p.Set(p[Uniform::ReflCube], TextureUnit::Reflection);
    // ShadeMap shares its unit with MetalMap, and ShiftMap below with OcclusionMap, so one draw
    // cannot give both samplers of a pair different textures.
    p.Set(p[Uniform::ShadeMap], TextureUnit::Metal);
    p.Set(p[Uniform::ShiftMap], TextureUnit::Occlusion);
    p.Set(p[Uniform::MatcapMap], TextureUnit::Matcap);
    p.Set(p[Uniform::RimMap], TextureUnit::Rim);
    p.Set(p[Uniform::UvAnimationMask], TextureUnit::UvAnimationMask);
    p.Set(p[Uniform::OutlineWidthMap], TextureUnit::OutlineWidth);
}

} // namespace engine::gl
