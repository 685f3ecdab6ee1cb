#pragma once

#include <string>

#include "engine/render/Gl.h"

namespace engine::render {

// The backend's own GLSL 3.30 programs.
namespace shaders {

// World meshes: terrain, water and lit models, one program with a mode.
extern const char* const WORLD_VERTEX;
extern const char* const WORLD_FRAGMENT;
// A pass over the whole view that darkens the hexes never seen, reading the depth of the world.
extern const char* const FOG_VERTEX;
extern const char* const FOG_FRAGMENT;
// Screen-space UI: coloured quads and text from one glyph atlas.
extern const char* const UI_VERTEX;
extern const char* const UI_FRAGMENT;

}  // namespace shaders

// Compiles and links a program; 0 and the compiler's log in error when either stage or the link fails.
GLuint compileProgram(const std::string& name, const char* vertexSource, const char* fragmentSource,
                      std::string& error);

}  // namespace engine::render
