/*
 * Opens an SDL window or an offscreen GL context, puts a renderer on it and carries input and
 * pictures between them and the engine. A null window member marks the offscreen mode throughout.
 * Each frame runs pollEvents, then the engine's own frame, then draw; saveScreenshot reads back
 * what draw left in the renderer. The screen size flows to the engine's app from open and, on a
 * window, again from every pollEvents.
 */
#include "engine/render/Display.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/Engine.h"
#include "engine/render/GlContext.h"
#include "engine/render/PngFile.h"
#include "engine/render/PointerInput.h"
#include "engine/render/Renderer.h"

namespace engine::render {

// Made only after SDL_InitSubSystem succeeded, so its destructor balances that call on every later
// return path. The context goes before the window it was made on.
struct Display::WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ~WindowState() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

namespace {

// SDL_GetError gives an empty string when nothing was recorded; the message then stands without a
// colon.
std::string sdlFailure(const std::string& what) {
    const char* cause = SDL_GetError();
    return what + (cause && *cause ? std::string(": ") + cause : std::string());
}

// Lowercases SDL's own key name, so the space bar arrives as "space"; Escape becomes the engine's
// back key instead. The lambda takes unsigned char because tolower is undefined for negative
// values.
std::string keyName(SDL_Keycode key) {
    if (key == SDLK_ESCAPE) return PointerInput::BACK_KEY;
    std::string name = SDL_GetKeyName(key);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

}  // namespace

// Any early return drops d, whose members release whatever was opened so far.
std::unique_ptr<Display> Display::open(Engine& eng, const Options& options, std::string& error) {
    std::unique_ptr<Display> d(new Display());
    d->eng = &eng;
    const int w = std::max(1, options.width), h = std::max(1, options.height);
    if (options.window) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // A variable that is set but empty counts as unset.
        if (!(x11 && *x11) && !(wayland && *wayland)) {
            error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
            return nullptr;
        }
        // Without Wayland, x11 is the only driver SDL may try, so a dead X display fails in the
        // init call below.
        if (!(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = sdlFailure("no display: the window system cannot be opened");
            return nullptr;
        }
        d->window = std::make_unique<WindowState>();
        // SDL falls back to drivers that show nothing when there is no display.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (driver.empty() || driver == "offscreen" || driver == "dummy" || driver == "evdev") {
            error = "no display: SDL found no window system to show a window on";
            return nullptr;
        }
        // These must be set before the window is created, since SDL picks the window's pixel
        // format from them.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        d->window->window =
            SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        if (!d->window->window) {
            error = sdlFailure("no display: the window cannot be made");
            return nullptr;
        }
        d->window->context = SDL_GL_CreateContext(d->window->window);
        if (!d->window->context) {
            error = sdlFailure("no OpenGL context: OpenGL 3.3 core is not offered on the window");
            return nullptr;
        }
        SDL_GL_SetSwapInterval(0);  // the program's loop keeps the target frame rate
        d->pointer = std::make_unique<PointerInput>(eng.input());
    } else {
        d->offscreen = makeOffscreenContext(error);
        if (!d->offscreen) return nullptr;
    }
    // Needs a current context, which both branches above leave behind.
    d->painter =
        Renderer::create(options.fontFile.empty() ? Renderer::defaultFontFile() : options.fontFile, error);
    if (!d->painter) return nullptr;
    // Written last, so a failed open leaves the engine's size as it was.
    eng.app().screenWidth = w;
    eng.app().screenHeight = h;
    return d;
}

// The context lives in window or offscreen, and members are destroyed only after this body has
// run.
Display::~Display() {
    painter.reset();  // its GL objects go while the context is current
}

bool Display::pollEvents() {
    if (!window) return true;
    bool open = true;
    int w = 0, h = 0;
    SDL_GetWindowSize(window->window, &w, &h);
    // SDL counts from the top; the engine's screen from the bottom.
    const auto at = [&](int x, int y) {
        // With a height of 720, SDL's top row 0 becomes 719 and its bottom row 719 becomes 0.
        return Vector2{static_cast<float>(x), static_cast<float>(h - 1 - y)};
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                // The rest of the queue is still handled, and the size still updated, before false
                // is returned.
                open = false;
                break;
            case SDL_MOUSEMOTION:
                pointer->mouseMove(at(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // SDL numbers the buttons left, middle, right; PointerInput takes left as 0, right
                // as 1 and middle as 2. Other buttons are dropped.
                if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT)
                    pointer->mouseButton(e.button.button == SDL_BUTTON_LEFT ? 0 : 1,
                                         e.type == SDL_MOUSEBUTTONDOWN, at(e.button.x, e.button.y));
                else if (e.button.button == SDL_BUTTON_MIDDLE)
                    pointer->mouseButton(2, e.type == SDL_MOUSEBUTTONDOWN, at(e.button.x, e.button.y));
                break;
            case SDL_MOUSEWHEEL: {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                pointer->wheel(static_cast<float>(e.wheel.y), at(x, y));
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Auto-repeat is left out, so a held key reports one press and one release.
                if (!e.key.repeat) pointer->key(keyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
                break;
            default:
                break;
        }
    }
    // Read again because the events just taken may include a resize; at least 1 keeps the engine
    // from seeing an empty screen.
    SDL_GetWindowSize(window->window, &w, &h);
    eng->app().screenWidth = std::max(1, w);
    eng->app().screenHeight = std::max(1, h);
    // Comes after the whole queue and once per frame: it moves a wheel pinch on by one step, so
    // that touch down, move and up fall in separate frames.
    pointer->beforeFrame();
    return open;
}

void Display::draw() {
    painter->render(*eng);
    if (!window) return;
    int w = 0, h = 0;
    // The blit works in pixels, which can differ from the window units used for the pointer and
    // the app's screen size.
    SDL_GL_GetDrawableSize(window->window, &w, &h);
    painter->blitToScreen(w, h);
    SDL_GL_SwapWindow(window->window);
}

std::string Display::saveScreenshot(const std::filesystem::path& file) const {
    const std::vector<uint8_t> pixels = painter->readPixels();
    return writePng(file, painter->width(), painter->height(), pixels);
}

}  // namespace engine::render
