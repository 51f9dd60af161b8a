/*
 * Compiles a vertex and a fragment shader, links them into a program and looks up the location of
 * each listed uniform. A failed compile or link becomes an exception that carries the driver's
 * log, after the GL objects made so far are deleted. Callers then bind the program with Use and
 * pass locations to the Set overloads. Those write to whichever program is bound, so Use has to
 * come first.
 */
#include "Render/Gl/GlProgram.h"

#include <GLES3/gl32.h>

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <stdexcept>

namespace engine::gl {

namespace {

// Entry i is the name of the Uniform with value i, so both lists must change together and keep the
// same order. A missing name still compiles: std::array fills the end with null pointers.
constexpr std::array<const char*, static_cast<int>(Uniform::Count)> UniformNames = {
    "uModel",
    "uNormalMatrix",
    "uViewProj",
    "uInvViewProj",
    "uCameraPos",
    "uEncode",
    "uBaseColor",
    "uBaseMap",
    "uBaseMapST",
    "uBaseMapRotation",
    "uOcclusionUv1",
    "uCutoff",
    "uAlphaClip",
    "uSurface",
    "uMetallic",
    "uSmoothness",
    "uMetalMap",
    "uHasMetalMap",
    "uNormalMap",
    "uHasNormalMap",
    "uNormalScale",
    "uOcclusionMap",
    "uHasOcclusionMap",
    "uOcclusionStrength",
    "uEmission",
    "uEmissionMap",
    "uHasEmissionMap",
    "uMainLightDir",
    "uMainLightColor",
    "uShadowMatrix",
    "uShadowMap",
    "uHasShadow",
    "uShadowStrength",
    "uShadowTexel",
    "uLightCount",
    "uLightPos",
    "uLightColor",
    "uLightSpot",
    "uLightSpotScale",
    "uAmbientSky",
    "uAmbientEquator",
    "uAmbientGround",
    "uReflCube",
    "uHasRefl",
    "uReflIntensity",
    "uReflMaxLod",
    "uFogMode",
    "uFogColor",
    "uFogParams",
    "uTopColor",
    "uHorizonColor",
    "uBottomColor",
    "uSunColor",
    "uSunDirection",
    "uSunSize",
    "uSunGlow",
    "uExposure",
    "uHorizonTightness",
    "uSkyCube",
    "uSource",
    "uFloor",
    "uDecode",
    "uScene",
    "uBloomTex",
    "uHasBloom",
    "uBloomIntensity",
    "uColorFilter",
    "uContrast",
    "uSaturation",
    "uTonemap",
    "uMode",
    "uThreshold",
    "uScatter",
    "uTexelSize",
    "uEyeIndex",
    "uViewportSize",
    "uReflLeft",
    "uReflRight",
    "uOutlineWidth",
    "uOutlineColor",
    "uFieldSpread",
    "uShadeColor",
    "uShadeMap",
    "uHasShadeMap",
    "uShadingShift",
    "uShadingToony",
    "uShiftMap",
    "uHasShiftMap",
    "uShiftMapScale",
    "uGiEqualization",
    "uRimColor",
    "uRimFresnelPower",
    "uRimLift",
    "uRimLightingMix",
    "uRimMap",
    "uHasRimMap",
    "uMatcapColor",
    "uMatcapMap",
    "uHasMatcap",
    "uViewRotation",
    "uUvAnimation",
    "uUvAnimationMask",
    "uHasUvAnimationMask",
    "uOutlinePass",
    "uOutlineLightingMix",
    "uOutlineMode",
    "uOutlineWidthMap",
};

// The returned shader belongs to the caller, who has to delete it; on failure it is deleted here
// before the throw.
GLuint Compile(std::string_view name, GLenum stage, std::string_view source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.data();
    // The length is passed along because a string_view need not end in a zero byte.
    const auto length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    glDeleteShader(shader);
    throw std::runtime_error(fmt::format("shader {} ({}) did not compile: {}", name,
                                         stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log));
}

} // namespace

Program::Program(std::string_view name, std::string_view vertex, std::string_view fragment)
{
    const GLuint vs = Compile(name, GL_VERTEX_SHADER, vertex);
    GLuint fs = 0;
    try {
        fs = Compile(name, GL_FRAGMENT_SHADER, fragment);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    _program = glCreateProgram();
    glAttachShader(_program, vs);
    glAttachShader(_program, fs);
    glLinkProgram(_program);
    // GL only marks an attached shader for deletion, and frees it once the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(_program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(_program, sizeof(log), nullptr, log);
        // A constructor that throws gets no destructor call, so the program has to be deleted
        // here.
        glDeleteProgram(_program);
        throw std::runtime_error(fmt::format("shader {} did not link: {}", name, log));
    }
    _generation = CurrentGeneration();
    // A uniform that the linked program does not use gets the location -1. The glUniform calls
    // ignore -1, so callers may set a value without asking whether this program has it.
    for (std::size_t i = 0; i < UniformNames.size(); ++i)
        _locations[i] = glGetUniformLocation(_program, UniformNames[i]);
}

Program::~Program()
{
    if (_program && _generation == CurrentGeneration())
        glDeleteProgram(_program);
}

void Program::Use() const
{
    glUseProgram(_program);
}

void Program::Set(GLint location, float value) const
{
    glUniform1f(location, value);
}

// Texture samplers go through this overload too, as GL takes a sampler's unit number only in
// integer form.
void Program::Set(GLint location, int value) const
{
    glUniform1i(location, value);
}

void Program::Set(GLint location, glm::vec2 value) const
{
    glUniform2f(location, value.x, value.y);
}

void Program::Set(GLint location, glm::vec3 value) const
{
    glUniform3f(location, value.x, value.y, value.z);
}

void Program::Set(GLint location, glm::vec4 value) const
{
    glUniform4f(location, value.x, value.y, value.z, value.w);
}

// GL_FALSE means no transposing: glm stores matrices column by column, as GL expects them.
void Program::Set(GLint location, const glm::mat4& value) const
{
    glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

void Program::Set(GLint location, const glm::mat3& value) const
{
    glUniformMatrix3fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

} // namespace engine::gl
