/*
 * Declares the GLSL texts as constant C strings, so that code can name a shader without its text
 * being compiled into each includer. Both the characters and the pointers are const; a const at
 * namespace scope is otherwise private to its source file, so extern is what lets one definition
 * serve them all.
 */
#pragma once

namespace engine::gl::Sources {

/// The GLSL of every program, compiled when the device starts.
extern const char* const SurfaceVertex;
extern const char* const LitFragment;
extern const char* const ToonFragment;
extern const char* const ToonOutlineVertex;
extern const char* const UnlitFragment;
extern const char* const MirrorFragment;
extern const char* const FullscreenVertex;
extern const char* const ProceduralSkyFragment;
extern const char* const CubemapSkyFragment;
extern const char* const ColorFloorFragment;
extern const char* const CopyFragment;
extern const char* const CompositeFragment;
extern const char* const BloomFragment;
extern const char* const PresentFragment;
extern const char* const ShadowVertex;
extern const char* const ShadowFragment;
extern const char* const TextVertex;
extern const char* const TextFragment;

} // namespace engine::gl::Sources
