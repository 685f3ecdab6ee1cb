#pragma once

#include <memory>
#include <string>

namespace engine::render {

// An OpenGL 3.3 core context current on the calling thread, either without any window (EGL on
// Mesa's surfaceless platform, for tests, CI and screenshots of headless runs) or on a window's
// surface. Made and used on one thread.
class GlContext {
public:
    virtual ~GlContext() = default;
    // Shows the default framebuffer (a window swaps its buffers; offscreen does nothing).
    virtual void present() {}
};

// Offscreen: null and the cause in error when no EGL display or no 3.3 core context can be had.
std::unique_ptr<GlContext> makeOffscreenContext(std::string& error);

}  // namespace engine::render
