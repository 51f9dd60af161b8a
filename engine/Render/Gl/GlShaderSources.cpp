/*
 * Holds the GLSL ES sources of the renderer as strings, put together from macros by the joining of
 * adjacent literals. A vertex stage and a fragment stage fit together through outputs and inputs
 * of the same name: the surface stage feeds the lit, toon, unlit and mirror fragments, and the
 * fullscreen stage feeds the sky, the blits and the post-processing. Uniform names and attribute
 * locations are a contract with the C++ that sets them, so a rename here needs one there. Colour
 * is worked on in linear light; scene fragments end in `finish`, which encodes only when uEncode
 * is 1, while the composite stage encodes by itself.
 */
#include "Render/Gl/GlShaderSources.h"

namespace engine::gl::Sources {

// Comes first in each source, since GLSL ES accepts nothing but the version directive on the first
// line, and the escaped newline has to end that line. Fragment stages have no default precision
// for floats and would not compile without the second line. The defaults do not cover shadow
// samplers, which is why uShadowMap states its own precision.
#define QUAMEL_GLSL_HEADER "#version 320 es\nprecision highp float;\nprecision highp int;\n"

// Colours leave the scene stage linear (HDR); the stage after post-processing writes them sRGB-encoded, since
// its target holds display values.
#define QUAMEL_GLSL_COMMON                                                                                             \
    "uniform int uEncode;\n"                                                                                           \
    "uniform int uFogMode; uniform vec3 uFogColor; uniform vec3 uFogParams;\n"                                         \
    "uniform vec3 uCameraPos;\n"                                                                                       \
    "vec3 toSrgb(vec3 c) { c = max(c, vec3(0.0)); return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055,"      \
    " step(vec3(0.0031308), c)); }\n"                                                                                  \
    "vec3 applyFog(vec3 color, vec3 worldPos) {\n"                                                                     \
    "  if (uFogMode == 0) return color;\n"                                                                             \
    "  float d = length(worldPos - uCameraPos); float f = 1.0;\n"                                                      \
    "  if (uFogMode == 1) f = clamp((uFogParams.z - d) / max(uFogParams.z - uFogParams.y, 1e-4), 0.0, 1.0);\n"         \
    "  else if (uFogMode == 2) f = exp(-uFogParams.x * d);\n"                                                          \
    "  else { float e = uFogParams.x * d; f = exp(-e * e); }\n"                                                        \
    "  return mix(uFogColor, color, f);\n"                                                                             \
    "}\n"                                                                                                              \
    "vec4 finish(vec4 c) { return uEncode == 1 ? vec4(toSrgb(c.rgb), c.a) : c; }\n"

// Every surface program's vertex stage; `project` places the vertex in clip space, so that the toon outline can
// push it outwards.
#define QUAMEL_GLSL_SURFACE_INPUTS                                                                                     \
    "layout(location = 0) in vec3 aPosition;\n"                                                                        \
    "layout(location = 1) in vec3 aNormal;\n"                                                                          \
    "layout(location = 2) in vec4 aTangent;\n"                                                                         \
    "layout(location = 3) in vec4 aColor;\n"                                                                           \
    "layout(location = 4) in vec2 aUv0;\n"                                                                             \
    "layout(location = 5) in vec2 aUv1;\n"                                                                             \
    "uniform mat4 uModel; uniform mat3 uNormalMatrix; uniform mat4 uViewProj; uniform mat4 uShadowMatrix;\n"           \
    "uniform vec4 uBaseMapST; uniform vec4 uBaseMapRotation;\n"                                                        \
    "out vec3 vWorldPos; out vec3 vNormal; out vec4 vTangent; out vec4 vColor; out vec2 vUv; out vec2 vUv1;\n"         \
    "out vec4 vShadowPos;\n"

// Goes after the inputs and after a definition of `project`, which GLSL must see before the call.
// Texture coordinates are scaled, turned, then moved, and the matrix is built from columns: with
// scale (2, 1), offset (0.5, 0) and rotation (0, 1, -1, 0), the point (0.25, 0.5) becomes (0.5,
// 0.5), then (-0.5, 0.5), then (0, 0.5). The tangent lies in the surface and so turns with the
// model matrix, not the normal matrix, and its w passes through because its sign gives the
// bitangent's side. The normal is not normalised here; those who use it do that.
#define QUAMEL_GLSL_SURFACE_MAIN                                                                                       \
    "void main() {\n"                                                                                                  \
    "  vec4 world = uModel * vec4(aPosition, 1.0);\n"                                                                  \
    "  vWorldPos = world.xyz;\n"                                                                                       \
    "  vNormal = uNormalMatrix * aNormal;\n"                                                                           \
    "  vTangent = vec4(mat3(uModel) * aTangent.xyz, aTangent.w);\n"                                                    \
    "  vColor = aColor;\n"                                                                                             \
    "  vUv = mat2(uBaseMapRotation.xy, uBaseMapRotation.zw) * (aUv0 * uBaseMapST.xy) + uBaseMapST.zw;\n"               \
    "  vUv1 = aUv1;\n"                                                                                                 \
    "  vShadowPos = uShadowMatrix * world;\n"                                                                          \
    "  gl_Position = project(world, vNormal, vUv);\n"                                                                  \
    "}\n"

// The plain placement: `project` ignores the normal and the coordinates, which it takes only to
// have the signature the shared main calls. A fragment stage may leave out outputs it has no use
// for, as the unlit and mirror ones do with vUv1, but one it declares must keep the name and type
// given in the inputs macro.
const char* const SurfaceVertex = QUAMEL_GLSL_HEADER QUAMEL_GLSL_SURFACE_INPUTS
    "vec4 project(vec4 world, vec3 normal, vec2 uv) { return uViewProj * world; }\n" QUAMEL_GLSL_SURFACE_MAIN;

// The outline's width is metres along the world normal (mode 1) or a share of the view's height (mode 2), times
// the green of its map. Seen from outside, a surface pushed out this way shows only a rim around the silhouette.
const char* const ToonOutlineVertex = QUAMEL_GLSL_HEADER QUAMEL_GLSL_SURFACE_INPUTS R"(
uniform int uOutlineMode;
uniform float uOutlineWidth;
uniform sampler2D uOutlineWidthMap;
uniform vec2 uViewportSize;
vec4 project(vec4 world, vec3 normal, vec2 uv) {
  float width = uOutlineWidth * textureLod(uOutlineWidthMap, uv, 0.0).g;
  float len = length(normal);
  vec3 n = len > 1e-8 ? normal / len : vec3(0.0);
  if (uOutlineMode == 1) return uViewProj * vec4(world.xyz + n * width, 1.0);
  vec4 clip = uViewProj * world;
  vec2 dir = (uViewProj * vec4(n, 0.0)).xy;
  float dirLen = length(dir);
  dir = dirLen > 1e-8 ? dir / dirLen : vec2(0.0);
  dir.x *= uViewportSize.y / max(uViewportSize.x, 1.0);
  clip.xy += dir * width * 2.0 * clip.w;
  return clip;
}
)" QUAMEL_GLSL_SURFACE_MAIN;

// The scene's lights as the lit surfaces take them: the main directional light with its shadow map, up to eight
// lamps, and the ambient gradient. Needs vWorldPos and vShadowPos declared before it.
#define QUAMEL_GLSL_LIGHTS                                                                                             \
    R"(
uniform vec3 uMainLightDir;
uniform vec3 uMainLightColor;
uniform highp sampler2DShadow uShadowMap;
uniform int uHasShadow;
uniform float uShadowStrength;
uniform float uShadowTexel;
uniform int uLightCount;
uniform vec4 uLightPos[8];
uniform vec3 uLightColor[8];
uniform vec4 uLightSpot[8];
uniform vec2 uLightSpotScale[8];
uniform vec3 uAmbientSky;
uniform vec3 uAmbientEquator;
uniform vec3 uAmbientGround;
vec3 ambientFor(vec3 n) {
  float up = n.y;
  return up >= 0.0 ? mix(uAmbientEquator, uAmbientSky, up) : mix(uAmbientEquator, uAmbientGround, -up);
}

// The depth a surface is compared at leans back with its slope to the light: a shadow map texel covers more of a
// surface the more it turns away, and without the lean a lit wall shows the map's stripes ("acne"). A depth unit
// of the map is a third of a filter step (uShadowTexel is 1.5 texels; the map is twice as deep as it is wide).
float shadowAt(float nl) {
  if (uHasShadow == 0) return 1.0;
  vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float slope = clamp(sqrt(max(1.0 - nl * nl, 0.0)) / max(nl, 0.05), 0.0, 8.0);
  p.z -= (uShadowTexel / 3.0) * (1.0 + 2.0 * slope);
  float lit = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x)
      lit += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uShadowTexel, p.z));
  return mix(1.0, lit / 9.0, uShadowStrength);
}

// A lamp's direction from the surface and its falloff: the inverse square, faded to zero at its range, and the
// spot's cone.
float lampAt(int i, out vec3 l) {
  vec3 toLight = uLightPos[i].xyz - vWorldPos;
  float dist2 = max(dot(toLight, toLight), 1e-4);
  l = toLight * inversesqrt(dist2);
  float range2 = uLightPos[i].w * uLightPos[i].w;
  float fade = clamp(1.0 - (dist2 * dist2) / (range2 * range2), 0.0, 1.0);
  float atten = fade * fade / dist2;
  if (uLightSpot[i].w > -2.0) {
    float cd = dot(uLightSpot[i].xyz, -l);
    float s = clamp(cd * uLightSpotScale[i].x + uLightSpotScale[i].y, 0.0, 1.0);
    atten *= s * s;
  }
  return atten;
}
)"

// The surface's normal facing the viewer, bent by the normal map through the vertex tangent. Needs vNormal and
// vTangent declared before it.
#define QUAMEL_GLSL_NORMAL_MAP                                                                                         \
    R"(
uniform sampler2D uNormalMap;
uniform int uHasNormalMap;
uniform float uNormalScale;
vec3 surfaceNormal(vec2 uv) {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  if (uHasNormalMap == 1) {
    vec3 t = normalize(vTangent.xyz - n * dot(n, vTangent.xyz));
    vec3 b = cross(n, t) * (vTangent.w < 0.0 ? -1.0 : 1.0);
    vec3 tn = texture(uNormalMap, uv).xyz * 2.0 - 1.0;
    tn.xy *= uNormalScale;
    n = normalize(t * tn.x + b * tn.y + n * tn.z);
  }
  return n;
}
)"

// What the surfaces that take the scene's lights read: the vertex stage's outputs, the base colour with its alpha
// handling, the lights and the normal map.
#define QUAMEL_GLSL_LIT_SURFACE                                                                                        \
    "in vec3 vWorldPos; in vec3 vNormal; in vec4 vTangent; in vec4 vColor; in vec2 vUv; in vec2 vUv1;\n"               \
    "in vec4 vShadowPos;\n"                                                                                            \
    "out vec4 outColor;\n"                                                                                             \
    "uniform vec4 uBaseColor; uniform sampler2D uBaseMap; uniform float uCutoff; uniform int uAlphaClip;\n"            \
    "uniform int uSurface;\n" QUAMEL_GLSL_LIGHTS QUAMEL_GLSL_NORMAL_MAP

const char* const LitFragment = QUAMEL_GLSL_HEADER QUAMEL_GLSL_COMMON QUAMEL_GLSL_LIT_SURFACE R"(
uniform int uOcclusionUv1;
uniform float uMetallic;
uniform float uSmoothness;
uniform sampler2D uMetalMap;
uniform int uHasMetalMap;
uniform sampler2D uOcclusionMap;
uniform int uHasOcclusionMap;
uniform float uOcclusionStrength;
uniform vec3 uEmission;
uniform sampler2D uEmissionMap;
uniform int uHasEmissionMap;
uniform samplerCube uReflCube;
uniform int uHasRefl;
uniform float uReflIntensity;
uniform float uReflMaxLod;

// The minimal Cook-Torrance of the common mobile pipelines: GGX distribution, a combined visibility term.
vec3 directLight(vec3 n, vec3 v, vec3 l, vec3 radiance, vec3 diffuse, vec3 specular, float roughness) {
  float nl = clamp(dot(n, l), 0.0, 1.0);
  if (nl <= 0.0) return vec3(0.0);
  vec3 h = normalize(l + v);
  float nh = clamp(dot(n, h), 0.0, 1.0);
  float lh = clamp(dot(l, h), 0.0, 1.0);
  float r2 = roughness * roughness;
  float d = nh * nh * (r2 - 1.0) + 1.00001;
  float specTerm = r2 / ((d * d) * max(0.1, lh * lh) * (roughness * 4.0 + 2.0));
  return (diffuse + specular * specTerm) * radiance * nl;
}

void main() {
  vec4 base = uBaseColor * texture(uBaseMap, vUv) * vColor;
  if (uAlphaClip == 1 && base.a < uCutoff) discard;
  float metallic = uMetallic;
  float smoothness = uSmoothness;
  if (uHasMetalMap == 1) {
    vec4 mr = texture(uMetalMap, vUv);
    metallic *= mr.b;
    smoothness = 1.0 - (1.0 - smoothness) * mr.g;
  }
  vec3 n = surfaceNormal(vUv);
  float occlusion = 1.0;
  if (uHasOcclusionMap == 1)
    occlusion = mix(1.0, texture(uOcclusionMap, uOcclusionUv1 == 1 ? vUv1 : vUv).r, uOcclusionStrength);
  vec3 v = normalize(uCameraPos - vWorldPos);
  vec3 diffuse = base.rgb * (1.0 - metallic);
  vec3 specular = mix(vec3(0.04), base.rgb, metallic);
  float perceptual = 1.0 - smoothness;
  float roughness = max(perceptual * perceptual, 0.002);

  vec3 color = directLight(n, v, -uMainLightDir, uMainLightColor * shadowAt(clamp(dot(n, -uMainLightDir), 0.0, 1.0)), diffuse, specular, roughness);
  for (int i = 0; i < uLightCount; ++i) {
    vec3 l;
    float atten = lampAt(i, l);
    color += directLight(n, v, l, uLightColor[i] * atten, diffuse, specular, roughness);
  }

  vec3 ambient = ambientFor(n) * diffuse * occlusion;
  vec3 r = reflect(-v, n);
  vec3 env = uHasRefl == 1
      ? textureLod(uReflCube, r, perceptual * (1.7 - 0.7 * perceptual) * uReflMaxLod).rgb
      : ambientFor(r);
  float nv = clamp(dot(n, v), 0.0, 1.0);
  float fresnel = pow(1.0 - nv, 4.0);
  float grazing = clamp(smoothness + (1.0 - (1.0 - metallic) * 0.96), 0.0, 1.0);
  vec3 envSpec = env * uReflIntensity * occlusion / (roughness * roughness + 1.0) * mix(specular, vec3(grazing), fresnel);
  color += ambient + envSpec;
  vec3 emission = uEmission;
  if (uHasEmissionMap == 1) emission *= texture(uEmissionMap, vUv).rgb;
  color += emission;
  color = applyFog(color, vWorldPos);
  outColor = finish(vec4(color, uSurface == 1 ? base.a : 1.0));
}
)";

// The toon surface: the lit colour where a light reaches, the shade colour where it turns away, over a band that
// the shift moves and the toony factor narrows to a hard edge at 1; a parametric rim and a matcap added on top,
// and the outline pass's colour mixed with that shading by its lighting mix.
const char* const ToonFragment = QUAMEL_GLSL_HEADER QUAMEL_GLSL_COMMON QUAMEL_GLSL_LIT_SURFACE R"(
uniform vec3 uEmission;
uniform sampler2D uEmissionMap;
uniform int uHasEmissionMap;
uniform vec3 uShadeColor;
uniform sampler2D uShadeMap;
uniform int uHasShadeMap;
uniform float uShadingShift;
uniform float uShadingToony;
uniform sampler2D uShiftMap;
uniform int uHasShiftMap;
uniform float uShiftMapScale;
uniform float uGiEqualization;
uniform vec3 uRimColor;
uniform float uRimFresnelPower;
uniform float uRimLift;
uniform float uRimLightingMix;
uniform sampler2D uRimMap;
uniform int uHasRimMap;
uniform vec3 uMatcapColor;
uniform sampler2D uMatcapMap;
uniform int uHasMatcap;
uniform mat3 uViewRotation;
uniform vec4 uUvAnimation;
uniform sampler2D uUvAnimationMask;
uniform int uHasUvAnimationMask;
uniform int uOutlinePass;
uniform vec4 uOutlineColor;
uniform float uOutlineLightingMix;

// Scroll, then turn about the texture's centre, as far as the mask's blue lets the animation move this texel.
vec2 animatedUv(vec2 uv) {
  if (uUvAnimation.xyz == vec3(0.0)) return uv;
  float mask = uHasUvAnimationMask == 1 ? texture(uUvAnimationMask, uv).b : 1.0;
  float t = uUvAnimation.w * mask;
  uv += uUvAnimation.xy * t;
  float angle = uUvAnimation.z * t;
  float c = cos(angle);
  float s = sin(angle);
  return mat2(c, s, -s, c) * (uv - 0.5) + 0.5;
}

// How far towards the lit colour a surface is: a ramp from shade to lit that the toony factor narrows to a step.
float toonShading(float nl, float shift) {
  float low = -1.0 + uShadingToony;
  float high = 1.0 - uShadingToony;
  return clamp((nl + shift - low) / max(high - low, 1e-4), 0.0, 1.0);
}

void main() {
  vec2 uv = animatedUv(vUv);
  vec4 base = uBaseColor * texture(uBaseMap, uv) * vColor;
  if (uAlphaClip == 1 && base.a < uCutoff) discard;
  vec3 n = surfaceNormal(uv);
  vec3 v = normalize(uCameraPos - vWorldPos);
  vec3 lit = base.rgb;
  vec3 shade = uShadeColor;
  if (uHasShadeMap == 1) shade *= texture(uShadeMap, uv).rgb;
  float shift = uShadingShift;
  if (uHasShiftMap == 1) shift += texture(uShiftMap, uv).r * uShiftMapScale;

  float mainNl = dot(n, -uMainLightDir);
  float mainShading = toonShading(mainNl, shift) * shadowAt(clamp(mainNl, 0.0, 1.0));
  vec3 color = mix(shade, lit, mainShading) * uMainLightColor;
  vec3 light = uMainLightColor;
  for (int i = 0; i < uLightCount; ++i) {
    vec3 l;
    vec3 radiance = uLightColor[i] * lampAt(i, l);
    color += mix(shade, lit, toonShading(dot(n, l), shift)) * radiance;
    light += radiance;
  }
  // Equalised, the ambient light reads the same from every side, as flat as the toon shading.
  vec3 ambient = mix(ambientFor(n), (uAmbientSky + uAmbientGround) * 0.5, uGiEqualization);
  color += ambient * lit;
  light += ambient;

  vec3 rim = uRimColor * pow(clamp(1.0 - dot(n, v) + uRimLift, 0.0, 1.0), max(uRimFresnelPower, 1e-4));
  if (uHasMatcap == 1) {
    vec3 viewNormal = normalize(uViewRotation * n);
    rim += uMatcapColor * texture(uMatcapMap, viewNormal.xy * 0.5 + 0.5).rgb;
  }
  if (uHasRimMap == 1) rim *= texture(uRimMap, uv).rgb;
  color += rim * mix(vec3(1.0), light, uRimLightingMix);
  vec3 emission = uEmission;
  if (uHasEmissionMap == 1) emission *= texture(uEmissionMap, uv).rgb;
  color += emission;
  if (uOutlinePass == 1) color = uOutlineColor.rgb * mix(vec3(1.0), color, uOutlineLightingMix);
  color = applyFog(color, vWorldPos);
  outColor = finish(vec4(color, uSurface == 1 ? base.a : 1.0));
}
)";

// The alpha tested against the cutoff is the product of base colour, map and vertex colour, so
// fading any of them can cut pixels away; an alpha equal to the cutoff stays. Fog is mixed in
// while the colour is still linear, before `finish` may encode it. With linear fog from 10 to 50,
// a point 30 away keeps (50 - 30) / 40 = 0.5 of its colour. An opaque surface writes alpha 1,
// whatever its map holds, so that leftover alpha does not reach the target.
const char* const UnlitFragment = QUAMEL_GLSL_HEADER QUAMEL_GLSL_COMMON R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec4 vTangent;
in vec4 vColor;
in vec2 vUv;
in vec4 vShadowPos;
out vec4 outColor;
uniform vec4 uBaseColor;
uniform sampler2D uBaseMap;
uniform float uCutoff;
uniform int uAlphaClip;
uniform int uSurface;
void main() {
  vec4 base = uBaseColor * texture(uBaseMap, vUv) * vColor;
  if (uAlphaClip == 1 && base.a < uCutoff) discard;
  outColor = finish(vec4(applyFog(base.rgb, vWorldPos), uSurface == 1 ? base.a : 1.0));
}
)";

// The mesh decides only which pixels the mirror covers; its texture coordinates and the base map
// have no effect. Pixel (250.5, 400.5) of a 1000 by 800 view reads about (0.25, 0.5), so
// uViewportSize must be the size of the viewport being drawn, and that viewport must start at the
// target's origin. An eye index other than 1 reads the left texture, which also serves a view with
// a single eye. When a reflection is missing, the white texture bound in its place shows the plain
// base colour. Neither fog nor the material's alpha is applied.
const char* const MirrorFragment = QUAMEL_GLSL_HEADER QUAMEL_GLSL_COMMON R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec4 vTangent;
in vec4 vColor;
in vec2 vUv;
in vec4 vShadowPos;
out vec4 outColor;
uniform vec4 uBaseColor;
uniform sampler2D uReflLeft;
uniform sampler2D uReflRight;
uniform int uEyeIndex;
uniform vec2 uViewportSize;
void main() {
  // Each eye's reflection was drawn with that eye's own projection, so the screen position finds its texel.
  vec2 screen = gl_FragCoord.xy / uViewportSize;
  vec4 reflection = uEyeIndex == 1 ? texture(uReflRight, screen) : texture(uReflLeft, screen);
  outColor = finish(vec4(reflection.rgb * uBaseColor.rgb, 1.0));
}
)";

// Makes one triangle that covers the view from the vertex number alone, so no attributes are
// needed, but the draw must be three vertices starting at 0. Those give vUv (0, 0), (2, 0) and (0,
// 2), hence corners at (-1, -1), (3, -1) and (-1, 3); the part inside the view has vUv from 0 to
// 1. A single triangle has no diagonal seam across the screen. With z equal to w the depth is 1,
// the far plane, which DrawSky's depth test counts on.
const char* const FullscreenVertex = QUAMEL_GLSL_HEADER R"(
out vec2 vUv;
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  vNdc = p * 2.0 - 1.0;
  gl_Position = vec4(vNdc, 1.0, 1.0);
}
)";

// Finds the view ray of a pixel by taking its points on the near and far planes back through the
// inverse matrix and subtracting them. Both must be divided by w first, since the inverse of a
// projection gives homogeneous points. The difference holds for an orthographic projection too,
// where the far point alone would not give the direction. The far plane has to be finite, or its w
// becomes zero. The macro declares the inputs and outColor, so a fragment that pastes it must not
// declare them again.
#define QUAMEL_GLSL_SKY_DIRECTION                                                                                      \
    "in vec2 vUv; in vec2 vNdc; out vec4 outColor; uniform mat4 uInvViewProj;\n"                                       \
    "vec3 skyDirection() { vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);"                                            \
    " vec4 near = uInvViewProj * vec4(vNdc, -1.0, 1.0); return normalize(far.xyz / far.w - near.xyz / near.w); }\n"

// Builds the sky in layers added to a gradient, with exposure applied to the sum, which may exceed
// 1. uHorizonTightness is inverted into an exponent: at 0.5 the exponent is 2, so a direction with
// height 0.5 is a quarter of the way to the top colour, while at 2 it is already about 0.71 of the
// way. uSunDirection points towards the sun, and the tiny y added keeps a zero vector from
// breaking normalize. A uSunSize of 0.1 fades the disc between cosines 0.99 and 0.995, so it is
// full within about 0.1 radians. Twilight is at half strength when sun.y is -0.3.
const char* const ProceduralSkyFragment = QUAMEL_GLSL_HEADER QUAMEL_GLSL_COMMON QUAMEL_GLSL_SKY_DIRECTION R"(
uniform vec3 uTopColor;
uniform vec3 uHorizonColor;
uniform vec3 uBottomColor;
uniform vec3 uSunColor;
uniform vec3 uSunDirection;
uniform float uSunSize;
uniform float uSunGlow;
uniform float uExposure;
uniform float uHorizonTightness;
float hash(vec3 p) { return fract(sin(dot(p, vec3(127.1, 311.7, 74.7))) * 43758.5453); }
// Sparse stars in the upper sky: one cell of the direction grid in a few hundred holds one, a soft point.
float stars(vec3 d) {
  const float cells = 220.0;
  vec3 cell = floor(d * cells);
  float h = hash(cell);
  if (h < 0.9965) return 0.0;
  vec3 centre = (cell + 0.5) / cells;
  float r = length(d - normalize(centre)) * cells;
  return (1.0 - smoothstep(0.0, 0.55, r)) * (0.4 + 0.6 * hash(cell + 7.0));
}
void main() {
  vec3 d = skyDirection();
  float up = clamp(d.y, -1.0, 1.0);
  float tightness = 1.0 / max(uHorizonTightness, 0.01);
  float toTop = pow(clamp(up, 0.0, 1.0), tightness);
  float toBottom = pow(clamp(-up, 0.0, 1.0), tightness);
  vec3 sky = up >= 0.0 ? mix(uHorizonColor, uTopColor, toTop) : mix(uHorizonColor, uBottomColor, toBottom);
  vec3 sun = normalize(uSunDirection + vec3(0.0, 1e-6, 0.0));
  float cosAngle = dot(d, sun);
  float toSun = clamp(cosAngle, 0.0, 1.0);

  // The disc and its halo while the sun is up; a wide, faint aureole softens the sky around it.
  float risen = smoothstep(-0.04, 0.03, sun.y);
  float disc = smoothstep(1.0 - uSunSize * uSunSize, 1.0 - uSunSize * uSunSize * 0.5, cosAngle);
  float halo = pow(toSun, max(uSunGlow, 1.0)) * 0.5 + pow(toSun, 3.0) * 0.06;
  sky += uSunColor * (disc * 4.0 + halo) * risen;

  // Twilight: from a low sun down to about 35 degrees below the horizon, the horizon glows in the sun's colour,
  // reddened, strongest under the sun and fading with its depth; the opposite side keeps a faint warm band.
  float twilight = (1.0 - smoothstep(0.05, 0.45, sun.y)) * clamp(1.0 + sun.y / 0.6, 0.0, 1.0);
  vec2 across = d.xz / max(length(d.xz), 1e-4);
  vec2 sunFlat = sun.xz / max(length(sun.xz), 1e-4);
  float facing = pow(clamp(0.5 + 0.5 * dot(across, sunFlat), 0.0, 1.0), 3.0);
  float band = up >= 0.0 ? exp(-up * 5.0) : exp(up * 14.0);
  vec3 afterglow = uSunColor * vec3(1.0, 0.42, 0.16);
  sky += afterglow * twilight * band * (0.08 + 0.9 * facing) * 0.55;

  // Stars come out once the sun is well down, above the horizon's haze.
  float night = 1.0 - smoothstep(-0.75, -0.45, sun.y);
  sky += vec3(0.9, 0.95, 1.0) * stars(d) * night * smoothstep(0.05, 0.3, up) * 0.8;

  outColor = finish(vec4(sky * uExposure, 1.0));
}
)";

// There is no flag for a missing cube because DrawSky does not draw without one. uBaseColor
// carries the sky's tint, and its alpha is ignored: the sky writes alpha 1. Texel, tint and
// exposure simply multiply, so 0.5 with a tint of 0.8 and an exposure of 2 gives 0.8. Nothing is
// clamped, so a cube with values above 1 keeps them.
const char* const CubemapSkyFragment = QUAMEL_GLSL_HEADER QUAMEL_GLSL_COMMON QUAMEL_GLSL_SKY_DIRECTION R"(
uniform samplerCube uSkyCube;
uniform float uExposure;
uniform vec4 uBaseColor;
void main() {
  outColor = finish(vec4(texture(uSkyCube, skyDirection()).rgb * uBaseColor.rgb * uExposure, 1.0));
}
)";

// The names match the outputs of FullscreenVertex. It has to follow the header, as its float
// declarations need the default precision set there.
#define QUAMEL_GLSL_BLIT_INPUT "in vec2 vUv; in vec2 vNdc; out vec4 outColor; uniform sampler2D uSource;\n"

// Raises each colour channel to at least uFloor, comparing encoded values and then going back to
// linear. With a floor of 0.5, black becomes about 0.214 in linear light, which displays as 0.5; a
// comparison made in linear light would lift it to 0.5 there, which displays as about 0.74.
// Channels are raised separately, so a dark saturated colour moves towards grey. Neither
// conversion clamps at 1, so bright values pass unchanged but for rounding, and alpha is left
// alone.
const char* const ColorFloorFragment = QUAMEL_GLSL_HEADER QUAMEL_GLSL_COMMON QUAMEL_GLSL_BLIT_INPUT R"(
uniform float uFloor;
vec3 toLinear(vec3 c) { return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c)); }
void main() {
  vec4 c = texture(uSource, vUv);
  // The floor is a grey level as code writes colours (sRGB), as the colour-only path compares them.
  outColor = vec4(toLinear(max(toSrgb(c.rgb), vec3(uFloor))), c.a);
}
)";

// Passes colour and alpha on with no encoding or clamping of its own, so linear values stay linear
// and those above 1 survive if the target can store them. When source and target differ in size,
// the source's sampler filter does the resampling.
const char* const CopyFragment = QUAMEL_GLSL_HEADER QUAMEL_GLSL_BLIT_INPUT R"(
void main() { outColor = texture(uSource, vUv); }
)";

// Grades the scene in linear light, and the order matters: bloom joins before exposure so that
// both are scaled alike, and the tone curve runs before the clamp, which would otherwise cut off
// the highlights it is meant to compress. Contrast stretches around 0.2176, which stays put: at
// 0.5, a value of 0.4176 becomes 0.5176, while 0.05 falls below zero and is brought back to 0
// after the saturation step. Saturation of 0 changes nothing and -1 leaves the grey luma. Unless
// uTonemap is 1, values above 1 are just clipped. The result is sRGB-encoded with alpha 1.
const char* const CompositeFragment = QUAMEL_GLSL_HEADER QUAMEL_GLSL_COMMON R"(
in vec2 vUv;
in vec2 vNdc;
out vec4 outColor;
uniform sampler2D uScene;
uniform sampler2D uBloomTex;
uniform int uHasBloom;
uniform float uBloomIntensity;
uniform float uExposure;
uniform vec3 uColorFilter;
uniform float uContrast;
uniform float uSaturation;
uniform int uTonemap;
// The neutral curve of the usual post stacks (Hable-like, white point 5.3).
vec3 neutralCurve(vec3 x, float a, float b, float c, float d, float e, float f) {
  return ((x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f)) - e / f;
}
vec3 tonemapNeutral(vec3 x) {
  const float a = 0.2; const float b = 0.29; const float c = 0.24; const float d = 0.272; const float e = 0.02;
  const float f = 0.3; const float whiteLevel = 5.3; const float whiteClip = 1.0;
  vec3 whiteScale = vec3(1.0) / neutralCurve(vec3(whiteLevel), a, b, c, d, e, f);
  x = neutralCurve(x * whiteScale, a, b, c, d, e, f);
  x *= whiteScale;
  return x / whiteClip;
}
void main() {
  vec4 hdr = texture(uScene, vUv);
  vec3 c = hdr.rgb;
  if (uHasBloom == 1) c += texture(uBloomTex, vUv).rgb * uBloomIntensity;
  c *= uExposure;
  c *= uColorFilter;
  c = (c - 0.2176) * (1.0 + uContrast) + 0.2176;
  float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
  c = max(mix(vec3(luma), c, 1.0 + uSaturation), vec3(0.0));
  if (uTonemap == 1) c = tonemapNeutral(c);
  outColor = vec4(toSrgb(clamp(c, 0.0, 1.0)), 1.0);
}
)";

// One program for the steps of the bloom, chosen by uMode. Mode 0 keeps the bright parts, with a
// soft knee below the threshold: at threshold 1, a brightness of 0.5 gives nothing, 1 keeps about
// an eighth and 2 keeps half. One factor scales all three channels, so the hue holds, and the
// small constants avoid dividing by zero for black or a zero threshold. Mode 1 averages four
// samples set diagonally around the pixel. Other modes blend that average of uSource into
// uBloomTex: a scatter of 0 leaves uBloomTex alone, and 1 leaves just the average.
const char* const BloomFragment = QUAMEL_GLSL_HEADER R"(
in vec2 vUv;
in vec2 vNdc;
out vec4 outColor;
uniform sampler2D uSource;
uniform sampler2D uBloomTex;
uniform int uMode;
uniform float uThreshold;
uniform float uScatter;
uniform vec2 uTexelSize;
vec3 box(vec2 uv) {
  vec4 o = uTexelSize.xyxy * vec4(-1.0, -1.0, 1.0, 1.0);
  return (texture(uSource, uv + o.xy).rgb + texture(uSource, uv + o.zy).rgb + texture(uSource, uv + o.xw).rgb +
          texture(uSource, uv + o.zw).rgb) * 0.25;
}
void main() {
  if (uMode == 0) {
    vec3 c = box(vUv);
    float brightness = max(c.r, max(c.g, c.b));
    float knee = uThreshold * 0.5;
    float soft = clamp(brightness - uThreshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 1e-4);
    float contribution = max(soft, brightness - uThreshold) / max(brightness, 1e-4);
    outColor = vec4(c * contribution, 1.0);
  } else if (uMode == 1) {
    outColor = vec4(box(vUv), 1.0);
  } else {
    outColor = vec4(mix(texture(uBloomTex, vUv).rgb, box(vUv), uScatter), 1.0);
  }
}
)";

// With uDecode at 1 encoded colour is turned back to linear, as a target that encodes on writing
// needs; without it such a target would encode twice and look washed out. An encoded 0.2 is
// written as about 0.033, which that target stores as 0.2 again. With other values of uDecode the
// source passes through untouched. Alpha is not a colour and is not converted.
const char* const PresentFragment = QUAMEL_GLSL_HEADER R"(
in vec2 vUv;
in vec2 vNdc;
out vec4 outColor;
uniform sampler2D uSource;
uniform int uDecode;
vec3 toLinear(vec3 c) { return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c)); }
void main() {
  vec4 c = texture(uSource, vUv);
  outColor = uDecode == 1 ? vec4(toLinear(c.rgb), c.a) : c;
}
)";

// Reads just the position, at the same location as in the surface stages, so a mesh's vertex array
// serves both. uViewProj is here whatever matrix the shadow pass sets, and it must agree with the
// uShadowMatrix the surfaces use to look the map up, or shadows land in the wrong place. The toon
// outline's push is not applied, so a shadow has the shape of the surface itself.
const char* const ShadowVertex = QUAMEL_GLSL_HEADER R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPosition, 1.0); }
)";

// Depth is written by the pipeline itself, so there is nothing to compute, yet GLES will not link
// an ordinary program without a fragment stage. As nothing is discarded, an alpha-clipped surface
// casts the shadow of its whole triangles.
const char* const ShadowFragment = QUAMEL_GLSL_HEADER R"(
void main() {}
)";

// Text uses its second texture coordinate for something else than surfaces do: x holds an amount,
// in em, by which the glyph is thickened, and y is not read. TextFragment adds it to the distance
// from the edge, so 0.02 moves the edge outwards by 0.02 em and a negative value thins the glyph.
// The base map's scale and offset apply, but not its rotation.
const char* const TextVertex = QUAMEL_GLSL_HEADER R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec2 aUv0;
layout(location = 5) in vec2 aUv1;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec4 uBaseMapST;
out vec3 vWorldPos;
out vec4 vColor;
out vec2 vUv;
out float vDilate;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorldPos = world.xyz;
  vColor = aColor;
  vUv = aUv0 * uBaseMapST.xy + uBaseMapST.zw;
  vDilate = aUv1.x;
  gl_Position = uViewProj * world;
}
)";

const char* const TextFragment = QUAMEL_GLSL_HEADER QUAMEL_GLSL_COMMON R"(
in vec3 vWorldPos;
in vec4 vColor;
in vec2 vUv;
in float vDilate;
out vec4 outColor;
uniform vec4 uBaseColor;
uniform sampler2D uBaseMap;
uniform float uOutlineWidth;
uniform vec4 uOutlineColor;
uniform float uFieldSpread;
void main() {
  // Em from the glyph's edge, positive inside. Measuring a pixel in em keeps every edge one pixel wide, so the text
  // is as sharp a metre away as ten.
  float d = (texture(uBaseMap, vUv).a - 0.5) * 2.0 * uFieldSpread + vDilate;
  float pixel = max(length(vec2(dFdx(d), dFdy(d))), 1e-6);
  float face = clamp(d / pixel + 0.5, 0.0, 1.0);
  vec4 faceColor = uBaseColor * vColor;
  vec4 color = faceColor;
  float coverage = face;
  if (uOutlineWidth > 0.0) {
    color = mix(vec4(uOutlineColor.rgb, uOutlineColor.a * faceColor.a), faceColor, face);
    coverage = clamp((d + uOutlineWidth) / pixel + 0.5, 0.0, 1.0);
  }
  outColor = finish(vec4(applyFog(color.rgb, vWorldPos), color.a * coverage));
}
)";

} // namespace engine::gl::Sources
