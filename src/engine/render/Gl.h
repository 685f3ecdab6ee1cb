#pragma once

// OpenGL 3.3 core entry points, resolved by the vendor-neutral GL library for whichever context
// (EGL offscreen or the window's) is current.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
