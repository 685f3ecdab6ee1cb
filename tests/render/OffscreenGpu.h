#pragma once

#include <memory>
#include <string>

#include "engine/render/GlContext.h"
#include "engine/render/Renderer.h"

// The one GL context and renderer of the render test program, shared by its test files: a second
// context would take the current one from the first.
struct OffscreenGpu {
    std::unique_ptr<engine::render::GlContext> context;
    std::unique_ptr<engine::render::Renderer> renderer;
    std::string error;
    OffscreenGpu() {
        context = engine::render::makeOffscreenContext(error);
        if (context)
            renderer = engine::render::Renderer::create(engine::render::Renderer::defaultFontFile(), error);
    }
};

inline OffscreenGpu& offscreenGpu() {
    // Kept to the end of the process: terminating EGL unloads Mesa's driver, whose leftovers would
    // then read as leaks of an unknown module.
    static OffscreenGpu* g = new OffscreenGpu();
    return *g;
}
