#pragma once

#include "Render/Gl/GlApi.h"

#include <glm/glm.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace engine::gl {

/// Every uniform any program uses; each program looks all of them up once when it is linked.
enum class Uniform {
    Model, NormalMatrix, ViewProj, InvViewProj, CameraPos, Encode, BaseColor, BaseMap, BaseMapST, Cutoff, AlphaClip,
    Surface, Metallic, Smoothness, MetalMap, HasMetalMap, NormalMap, HasNormalMap, NormalScale, OcclusionMap,
    HasOcclusionMap, OcclusionStrength, Emission, EmissionMap, HasEmissionMap, MainLightDir, MainLightColor,
    ShadowMatrix, ShadowMap, HasShadow, ShadowStrength, ShadowTexel, LightCount, LightPos, LightColor, LightSpot,
    LightSpotScale, AmbientSky, AmbientEquator, AmbientGround, ReflCube, HasRefl, ReflIntensity, ReflMaxLod,
    FogMode, FogColor, FogParams, TopColor, HorizonColor, BottomColor, SunColor, SunDirection, SunSize, SunGlow,
    Exposure, HorizonTightness, SkyCube, Source, Floor, Decode, Scene, BloomTex, HasBloom, BloomIntensity,
    ColorFilter, Contrast, Saturation, Tonemap, Mode, Threshold, Scatter, TexelSize, Count
};

/// A linked program and the locations of its uniforms, looked up once by name.
class Program {
public:
    /// Throws `std::runtime_error` with the compiler's log.
    Program(std::string_view name, std::string_view vertex, std::string_view fragment);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void Use() const { glUseProgram(_program); }
    GLint operator[](Uniform uniform) const { return _locations[static_cast<int>(uniform)]; }

    void Set(GLint location, float value) const { glUniform1f(location, value); }
    void Set(GLint location, int value) const { glUniform1i(location, value); }
    void Set(GLint location, glm::vec2 value) const { glUniform2f(location, value.x, value.y); }
    void Set(GLint location, glm::vec3 value) const { glUniform3f(location, value.x, value.y, value.z); }
    void Set(GLint location, glm::vec4 value) const { glUniform4f(location, value.x, value.y, value.z, value.w); }
    void Set(GLint location, const glm::mat4& value) const;
    void Set(GLint location, const glm::mat3& value) const;

private:
    GLuint _program = 0;
    GLint _locations[static_cast<int>(Uniform::Count)]{};
    std::uint64_t _generation = 0;
};

} // namespace engine::gl
