#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace engine::render {

class GlContext;
class PointerInput;
class Renderer;

// The render backend as the program uses it: a resizable window with mouse and keyboard fed to the
// engine's input, or an offscreen surface; after every engine frame it draws what the engine holds.
// Made and used on the main thread.
class Display {
public:
    struct Options {
        bool window = false;  // false: offscreen
        int width = 1280;
        int height = 720;
        std::string title = "Hex client";
        std::string fontFile;  // empty: the backend's font
    };

    // Null and one message naming the cause in error (no display, no OpenGL context, a shader that
    // does not compile, a font that cannot be read). Sets the engine's screen size.
    static std::unique_ptr<Display> open(Engine& eng, const Options& options, std::string& error);
    ~Display();

    // Window: takes the pending mouse, keyboard, resize and close events; false once the window was
    // closed. Offscreen: always true. Call before every engine frame.
    bool pollEvents();
    // Draws the engine's present state (and shows it on the window).
    void draw();
    // The last drawn picture as a PNG file; empty on success, else what failed.
    std::string saveScreenshot(const std::filesystem::path& file) const;
    Renderer& renderer() { return *painter; }

private:
    Display() = default;
    struct WindowState;

    Engine* eng = nullptr;
    std::unique_ptr<WindowState> window;
    std::unique_ptr<GlContext> offscreen;
    std::unique_ptr<Renderer> painter;
    std::unique_ptr<PointerInput> pointer;
};

}  // namespace engine::render
