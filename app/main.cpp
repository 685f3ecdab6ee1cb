#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DisplayOption.h"
#include "OpenMenuOption.h"
#include "account/EditorLogin.h"
#include "account/ServerSelectScene.h"
#include "core/app/AppRuntime.h"
#include "core/app/GameInitializer.h"
#include "core/net/NetworkManager.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/OverlayMenu.h"
#include "engine/Engine.h"
#include "engine/SceneSnapshot.h"
#include "engine/render/Display.h"
#include "engine/render/PngFile.h"
#include "platform/Platform.h"
#include "scenes/Scenes.h"
#if LOCAL_SERVERS
#include "testserver/LocalServers.h"
#endif

namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) {
    interrupted.store(true);
}

std::filesystem::path defaultDataPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "hexclient";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/hexclient";
    return std::filesystem::current_path() / "out/data";
}

// What the open menus are, so the snapshot is printed again when one opens or closes.
std::string menuSignature() {
    std::string sig;
    for (OverlayMenu* m : OverlayMenu::openMenus()) sig += m->gameObject().name() + "/";
    return sig;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Hex strategy game client (headless unless --window)"};
    int frames = -1;
    std::string mainServerHost, caFile, dataPath;
    int mainServerPort = 8090;
    bool editor = false;
    bool worldList = false;
    cli.add_option("--frames", frames, "Run this many frames, then exit (default: until interrupted)");
    cli.add_option("--main-server-host", mainServerHost,
                   "Host of the main server; without it the local test servers are started and used");
    cli.add_option("--main-server-port", mainServerPort, "Port of the main server's API");
    cli.add_option("--ca-file", caFile, "PEM bundle of the roots to trust (default: the system's store)");
    cli.add_option("--data-path", dataPath, "Folder for settings and caches");
    cli.add_flag("--world-list", worldList,
                 "Local test servers only: the account has no last world, so the login opens the world list");
    std::string openMenu;
    cli.add_option("--open-menu", openMenu,
                   "Local test servers only: once the in-game scene is ready, open this menu")
        ->check(CLI::IsMember(OpenMenuOption::names()));
    bool campaign = false;
    cli.add_flag("--campaign", campaign,
                 "Local test servers only: sign in a new account without campaign stars, which the login "
                 "sends into the campaign");
    bool tutorial = false;
    cli.add_flag("--tutorial", tutorial,
                 "Local test servers only: play the tutorial player, whose first tutorial is still to do");
    cli.add_flag("--editor", editor, "Run as inside the engine's editor (detailed logs, editor login)");
    bool window = false;
    std::string screenshot, size = "1280x720";
    cli.add_flag("--window", window, "Open a window that shows the game and takes mouse and keyboard");
    cli.add_option("--screenshot", screenshot,
                   "At exit, write the last frame as a PNG file (with or without a window)");
    cli.add_option("--size", size, "Width and height of the window or the screenshot in pixels, WxH")
        ->check([](const std::string& text) {
            return DisplayOption::parseSize(text) ? std::string() : "expected WxH, e.g. 1280x720";
        });
    CLI11_PARSE(cli, argc, argv);

    // The options that choose where the local run starts: each needs the local test servers, and
    // they exclude each other. Another such option is one more name here.
    std::vector<std::string> startOptions;
    for (const char* name : {"--open-menu", "--campaign", "--tutorial"})
        if (const CLI::Option* o = cli.get_option_no_throw(name); o && o->count() > 0)
            startOptions.push_back(name);
    if (!startOptions.empty() && !mainServerHost.empty()) {
        std::cerr << startOptions.front() << " needs the local test servers (no --main-server-host)\n";
        return 2;
    }
    if (startOptions.size() > 1) {
        std::cerr << startOptions[0] << " and " << startOptions[1] << " cannot be given together\n";
        return 2;
    }

    // A screenshot that cannot be written fails now, not after the whole run.
    if (!screenshot.empty()) {
        if (const std::string error = engine::render::checkPngWritable(screenshot); !error.empty()) {
            std::cerr << "screenshot failed: " << error << "\n";
            return 3;
        }
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    NetworkManager::Settings network;
#if LOCAL_SERVERS
    // The local servers live longer than the runtime, so no request of the run outlives its server.
    std::unique_ptr<testserver::LocalServers> localServers;
    if (mainServerHost.empty()) {
        localServers = std::make_unique<testserver::LocalServers>();
        network.mainServerHost = "127.0.0.1";
        network.mainServerPort = localServers->mainServer().port();
        network.client.caFile = localServers->caFile().string();
        std::cout << "main server: local test server at https://127.0.0.1:" << network.mainServerPort
                  << "/api/\n";
    } else
#else
    // Built without the local servers: a run needs a main server.
    constexpr bool localServers = false;
    if (mainServerHost.empty()) {
        std::cerr << "this build has no local test servers: give --main-server-host\n";
        return 2;
    } else
#endif
    {
        network.mainServerHost = mainServerHost;
        network.mainServerPort = mainServerPort;
        network.client.caFile = caFile;
    }
    NetworkManager::setSettings(network);

    // A run against the local servers keeps its files (and its login token) apart from a real one.
    std::filesystem::path data = dataPath.empty() ? defaultDataPath() : std::filesystem::path(dataPath);
    if (localServers && dataPath.empty()) data /= "local-test-servers";

    // The platform services first, then the engine; the runtime tears them down in the reverse
    // order, so nothing the engine's teardown or a late pool task reports meets a freed service.
    platform::Platform::DesktopSettings ps;
    ps.deviceId = engine::AppInfo{}.deviceId;
    ps.logFolder = data / "logs";
    ps.credentialsFile = data / "credentials";
    if (localServers)  // the desktop store sells the local shop's products, as a phone's store would
        for (const testserver::ShopRoutes::Product& p : testserver::ShopRoutes::defaultProducts())
            ps.storeCatalogue.push_back({p.id, p.id, "", p.priceText, p.price});
    engine::EngineOptions opts;
    opts.manualClock = false;
    AppRuntime runtime(platform::Platform::desktop(ps), opts);
    engine::Engine& eng = runtime.engine();
    eng.app().persistentDataPath = data.string();
    eng.app().isEditor = editor;

    // The window or the offscreen surface, before anything is loaded, so a missing display fails at once.
    std::unique_ptr<engine::render::Display> display;
    if (window || !screenshot.empty()) {
        engine::render::Display::Options shown;
        shown.window = window;
        shown.width = DisplayOption::parseSize(size)->width;
        shown.height = DisplayOption::parseSize(size)->height;
        std::string error;
        display = engine::render::Display::open(eng, shown, error);
        if (!display) {
            std::cerr << "display failed: " << error << "\n";
            return 3;
        }
    }

    registerAllScenes(eng);
    try {
        GameInitializer::init(eng);
    } catch (const std::exception& e) {
        std::cerr << "start failed: " << e.what() << "\n";
        return 1;
    }
#if LOCAL_SERVERS
    if (localServers) {
        // The local run plays one signed-in account that has finished the first campaign level and
        // last played the generated world, so the login renews its token and joins that world.
        const testserver::LocalServers::LocalPlayer me =
            tutorial ? localServers->seedTutorialPlayer(eng.nowMs())
                     : localServers->seedLocalPlayer(eng.nowMs(), campaign);
        SettingsManager::writeGlobalDiskSetting(SettingsManager::loginTokenKey, me.loginToken);
        SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id",
                                                worldList ? -1 : me.worldId);
        if (editor) {
            // The editor login signs in with the local main server's developer account, whose password
            // goes from the server to the login in memory only; the world list then continues.
            const auto& dev = *localServers->developerLogin();
            EditorLogin::handOver(EditorLogin::HandedLogin{dev.username, dev.password});
            ServerSelectScene::continueOnceSelected = true;
        }
    }
#endif
    eng.loadScene("AppStartScene");

    std::string shownScene, shownMenus;
    auto frameStart = std::chrono::steady_clock::now();
    for (int i = 0; (frames < 0 || i < frames) && !interrupted.load(); ++i) {
        if (display && !display->pollEvents()) break;  // the window was closed
        eng.frame();
        if (display && window) display->draw();
        if (!openMenu.empty() && OpenMenuOption::tryOpen(openMenu)) openMenu.clear();
        const std::string menus = menuSignature();
        if (eng.activeSceneName() != shownScene || menus != shownMenus) {
            shownScene = eng.activeSceneName();
            shownMenus = menus;
            std::cout << "== frame " << eng.frameCount() << ", scene " << shownScene << "\n"
                      << engine::SceneSnapshot::capture(eng) << std::flush;
        }
        const int fps = eng.app().targetFrameRate > 0 ? eng.app().targetFrameRate : 60;
        frameStart += std::chrono::microseconds(1'000'000 / std::min(fps, 1000));
        std::this_thread::sleep_until(frameStart);
        if (std::chrono::steady_clock::now() - frameStart > std::chrono::milliseconds(250))
            frameStart = std::chrono::steady_clock::now();  // a long frame does not make the next ones rush
    }
    if (!screenshot.empty()) {
        if (!window) display->draw();  // offscreen, only the last frame is drawn
        if (const std::string error = display->saveScreenshot(screenshot); !error.empty()) {
            std::cerr << "screenshot failed: " << error << "\n";
            return 3;
        }
        std::cout << "screenshot: " << screenshot << "\n";
    }
    std::cout << "== exit after " << eng.frameCount() << " frames, scene " << eng.activeSceneName() << "\n"
              << engine::SceneSnapshot::capture(eng) << std::flush;
#if LOCAL_SERVERS
    if (localServers) std::cout << "chat server: " << localServers->chatServer().summary() << std::endl;
#endif
    return GameInitializer::dataFolderProblem() ? 4 : 0;  // the problem was said at start
}
