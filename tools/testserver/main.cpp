// The local main, world and chat servers as a program: prints where they listen and serves until stopped.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

#include "testserver/LocalServers.h"

int main(int argc, char** argv) {
    CLI::App cli{"Local test servers (main, world and chat) on loopback"};
    int mainPort = 0, worldPort = 0;
    std::string portFile;
    cli.add_option("--main-port", mainPort, "Port of the main server (0: a free one)");
    cli.add_option("--world-port", worldPort, "Port of the world server (0: a free one)");
    cli.add_option("--port-file", portFile,
                   "Write {\"main\", \"world\", \"chat\", \"caFile\"} as JSON to this file");
    // This macro returns from main itself on --help or a bad option, so no server has started by
    // then.
    CLI11_PARSE(cli, argc, argv);

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so SIGINT or SIGTERM stays pending for sigwait instead of
    // ending the process before destructors run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before the server threads start

    try {
        testserver::LocalServers servers(mainPort, worldPort);
        if (!portFile.empty()) servers.writePortFile(portFile);
        // The closing std::endl flushes, so a program reading this through a pipe gets the
        // addresses before main blocks.
        std::cout << "main https://127.0.0.1:" << servers.mainServer().port() << "/api/\n"
                  << "world https://127.0.0.1:" << servers.worldServer().port() << "/api/\n"
                  << "chat tcp://127.0.0.1:" << servers.chatServer().port() << "\n"
                  << "ca " << servers.caFile().string() << std::endl;
        int sig = 0;
        // Takes the pending signal off the queue; leaving the block then destroys servers, and
        // Ctrl+C ends with exit code 0.
        sigwait(&stopSignals, &sig);
    } catch (const std::exception& e) {
        std::cerr << "testserver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
