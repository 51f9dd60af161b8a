/*
 * Declares a shader program whose uniforms are addressed by an enum instead of by strings. A
 * Uniform value indexes the program's table of locations, and the location found there goes to a
 * Set overload, as in `program.Set(program[Uniform::Cutoff], 0.5F)`.
 */
#pragma once

#include "Render/Gl/GlUploads.h"

#include <glm/glm.hpp>

#include <cstdint>

#include <string>
#include <string_view>
#include <vector>

namespace engine::gl {

/// Every uniform any program uses; each program looks all of them up once when it is linked.
enum class Uniform {
    // Values count up from 0 and double as indices into UniformNames in GlProgram.cpp: Model is 0
    // and pairs with "uModel". A new value needs its name at the same position there.
    Model,
    NormalMatrix,
    ViewProj,
    InvViewProj,
    CameraPos,
    Encode,
    BaseColor,
    BaseMap,
    BaseMapST,
    BaseMapRotation,
    OcclusionUv1,
    Cutoff,
    AlphaClip,
    Surface,
    Metallic,
    Smoothness,
    MetalMap,
    HasMetalMap,
    NormalMap,
    HasNormalMap,
    NormalScale,
    OcclusionMap,
    HasOcclusionMap,
    OcclusionStrength,
    Emission,
    EmissionMap,
    HasEmissionMap,
    MainLightDir,
    MainLightColor,
    ShadowMatrix,
    ShadowMap,
    HasShadow,
    ShadowStrength,
    ShadowTexel,
    LightCount,
    LightPos,
    LightColor,
    LightSpot,
    LightSpotScale,
    AmbientSky,
    AmbientEquator,
    AmbientGround,
    ReflCube,
    HasRefl,
    ReflIntensity,
    ReflMaxLod,
    FogMode,
    FogColor,
    FogParams,
    TopColor,
    HorizonColor,
    BottomColor,
    SunColor,
    SunDirection,
    SunSize,
    SunGlow,
    Exposure,
    HorizonTightness,
    SkyCube,
    Source,
    Floor,
    Decode,
    Scene,
    BloomTex,
    HasBloom,
    BloomIntensity,
    ColorFilter,
    Contrast,
    Saturation,
    Tonemap,
    Mode,
    Threshold,
    Scatter,
    TexelSize,
    EyeIndex,
    ViewportSize,
    ReflLeft,
    ReflRight,
    OutlineWidth,
    OutlineColor,
    FieldSpread,
    ShadeColor,
    ShadeMap,
    HasShadeMap,
    ShadingShift,
    ShadingToony,
    ShiftMap,
    HasShiftMap,
    ShiftMapScale,
    GiEqualization,
    RimColor,
    RimFresnelPower,
    RimLift,
    RimLightingMix,
    RimMap,
    HasRimMap,
    MatcapColor,
    MatcapMap,
    HasMatcap,
    ViewRotation,
    UvAnimation,
    UvAnimationMask,
    HasUvAnimationMask,
    OutlinePass,
    OutlineLightingMix,
    OutlineMode,
    OutlineWidthMap,
    // Must stay last: its value is the number of uniforms before it, which sizes the name and
    // location tables.
    Count
};

/// A linked program and the locations of its uniforms, looked up once by name.
class Program {
public:
    /// Throws `std::runtime_error` with the compiler's log.
    Program(std::string_view name, std::string_view vertex, std::string_view fragment);
    ~Program();
    // A copy would hold the same GL name, and both objects would delete it.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void Use() const;
    std::int32_t operator[](Uniform uniform) const { return _locations[static_cast<int>(uniform)]; }

    // The argument's type picks the overload, so 1 is sent as an integer and 1.0F as a float; it
    // has to fit the type declared in the shader.
    void Set(std::int32_t location, float value) const;
    void Set(std::int32_t location, int value) const;
    void Set(std::int32_t location, glm::vec2 value) const;
    void Set(std::int32_t location, glm::vec3 value) const;
    void Set(std::int32_t location, glm::vec4 value) const;
    void Set(std::int32_t location, const glm::mat4& value) const;
    void Set(std::int32_t location, const glm::mat3& value) const;

private:
    std::uint32_t _program = 0;
    std::int32_t _locations[static_cast<int>(Uniform::Count)]{};
    // The GL generation the program was linked in; the destructor deletes the program only while
    // that is still the current one.
    std::uint64_t _generation = 0;
};

} // namespace engine::gl
