/*
 * Creates an OpenGL 3.3 core context through EGL without any window or surface.
 * makeOffscreenContext goes from display to API to context to making it current, undoing by hand
 * what it has opened when a step fails. Only a complete, current context is handed to EglContext,
 * which owns it from then on.
 */
#include "engine/render/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace engine::render {

namespace {

class EglContext final : public GlContext {
public:
    EglContext(EGLDisplay d, EGLContext c) : display(d), context(c) {}
    // The context is released from the thread first, since EGL puts off destroying one that is
    // still current; the display it belongs to is closed last.
    ~EglContext() override {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        eglTerminate(display);
    }

private:
    EGLDisplay display;
    EGLContext context;
};

// eglGetError reports the latest EGL call and then resets, so this must run before any cleanup
// call. An uninitialised display reads "0x3001".
std::string eglFailure(const char* what) {
    char code[16];
    snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " (EGL error " + code + ")";
}

}  // namespace

std::unique_ptr<GlContext> makeOffscreenContext(std::string& error) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error = "no OpenGL context: EGL lacks eglGetPlatformDisplayEXT";
        return nullptr;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        error = eglFailure("no OpenGL context: the surfaceless EGL display cannot be opened");
        return nullptr;
    }
    // EGL starts out bound to OpenGL ES, and eglCreateContext makes a context for whichever API is
    // bound on the thread.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = eglFailure("no OpenGL context: EGL offers no desktop OpenGL");
        eglTerminate(display);
        return nullptr;
    }
    // An unset surface type defaults to window configs, which a display without windows may not
    // have; configs then stays 0.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    eglChooseConfig(display, configAttribs, &config, 1, &configs);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    // Without a config the context needs EGL_KHR_no_config_context, which Mesa has.
    EGLContext context =
        eglCreateContext(display, configs > 0 ? config : EGLConfig{}, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        error = eglFailure("no OpenGL context: OpenGL 3.3 core is not offered");
        eglTerminate(display);
        return nullptr;
    }
    // With no surface there is no default framebuffer, so drawing has to go to framebuffer
    // objects.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = eglFailure("no OpenGL context: the surfaceless context cannot be made current");
        eglDestroyContext(display, context);
        eglTerminate(display);
        return nullptr;
    }
    return std::make_unique<EglContext>(display, context);
}

}  // namespace engine::render
