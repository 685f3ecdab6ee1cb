#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "core/net/NetworkManager.h"
#include "engine/Engine.h"
#include "testserver/LocalServers.h"

int main(int argc, char** argv) {
    CLI::App cli{"Hex strategy game client (headless)"};
    int frames = -1;
    std::string mainServerHost, caFile;
    int mainServerPort = 8090;
    cli.add_option("--frames", frames, "Run this many frames, then exit");
    cli.add_option("--main-server-host", mainServerHost,
                   "Host of the main server; without it the local test servers are started and used");
    cli.add_option("--main-server-port", mainServerPort, "Port of the main server's API");
    cli.add_option("--ca-file", caFile, "PEM bundle of the roots to trust (default: the system's store)");
    CLI11_PARSE(cli, argc, argv);

    // The local servers live longer than the engine, so no request of the run outlives its server.
    std::unique_ptr<testserver::LocalServers> localServers;
    NetworkManager::Settings network;
    if (mainServerHost.empty()) {
        localServers = std::make_unique<testserver::LocalServers>();
        network.mainServerHost = "127.0.0.1";
        network.mainServerPort = localServers->mainServer().port();
        network.client.caFile = localServers->caFile().string();
        std::cout << "main server: local test server at https://127.0.0.1:" << network.mainServerPort
                  << "/api/\n";
    } else {
        network.mainServerHost = mainServerHost;
        network.mainServerPort = mainServerPort;
        network.client.caFile = caFile;
    }
    NetworkManager::setSettings(network);

    engine::Engine eng;
    eng.registerScene("AppStartScene", [](engine::Engine&) {});
    eng.loadScene("AppStartScene");
    eng.runFrames(frames < 0 ? 1 : frames);
    return 0;
}
