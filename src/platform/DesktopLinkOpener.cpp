#include "platform/DesktopLinkOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/CrashReporter.h"

extern char** environ;

namespace platform {

DesktopLinkOpener::DesktopLinkOpener(Options options) : DesktopLinkOpener(std::move(options), std::cerr) {}

DesktopLinkOpener::DesktopLinkOpener(Options options, std::ostream& log)
    : options_(std::move(options)), log_(log) {}

bool DesktopLinkOpener::open(std::string_view url) {
    if (!validUrl(url)) {
        // Quoted and cut, so a hostile address cannot forge log lines.
        auto shown = nlohmann::json(CrashReporter::scrub(url, 200))
                         .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        log_ << "link rejected (not an http, https or market address): " << shown << std::endl;
        return false;
    }
    log_ << "open link: " << url << std::endl;
    if (!options_.launch) return true;

    std::string program = options_.program;
    std::string address(url);
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (err != 0) {
        log_ << "open link: cannot start " << program << " (" << std::strerror(err) << ")" << std::endl;
        return false;
    }
    // The opener may run as long as the browser it starts; reap it off the main thread.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace platform
