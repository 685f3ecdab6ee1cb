#include <CLI/CLI.hpp>

#include "engine/Engine.h"

int main(int argc, char** argv) {
    CLI::App cli{"Hex strategy game client (headless)"};
    int frames = -1;
    cli.add_option("--frames", frames, "Run this many frames, then exit");
    CLI11_PARSE(cli, argc, argv);
    engine::Engine eng;
    eng.registerScene("AppStartScene", [](engine::Engine&) {});
    eng.loadScene("AppStartScene");
    eng.runFrames(frames < 0 ? 1 : frames);
    return 0;
}
