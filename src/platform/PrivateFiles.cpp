/*
 * Creates folders and appends log lines with owner-only modes, reporting failure through a bool
 * and an error text. appendLine() first makes the parent folders, then opens, writes and closes
 * the file on each call, so no descriptor is kept between lines.
 */
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace platform::PrivateFiles {

namespace {

// Reads errno, so call it straight after the failing system call, before anything else can change
// it.
std::string describe(const std::filesystem::path& path, std::string_view what) {
    return path.string() + ": " + std::string(what) + " (" + std::strerror(errno) + ")";
}

}  // namespace

bool makeFolders(const std::filesystem::path& folder, std::string& error) {
    // A bare file name has an empty parent path, so there is nothing to create.
    if (folder.empty()) return true;
    // Walk down from the root so every folder this creates gets 0700 at birth.
    std::filesystem::path at;
    for (const auto& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
        error = describe(at, "cannot create folder");
        return false;
    }
    // mkdir also reports EEXIST for a plain file, so the loop alone does not prove that the path
    // is a folder.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = describe(folder, "not a folder");
        return false;
    }
    return true;
}

bool appendLine(const std::filesystem::path& file, std::string_view line, std::string& error) {
    if (!makeFolders(file.parent_path(), error)) return false;
    // The mode applies only when the file is created; an existing file keeps its own. O_NOFOLLOW
    // makes the open fail if the last path component is a symbolic link.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = describe(file, "cannot open for appending");
        return false;
    }
    std::string text(line);
    text += '\n';
    // The whole line in one write where the system allows it, so lines of two writers do not mix.
    const char* p = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        // A signal interrupted the call before any byte was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = describe(file, "cannot write");
            ok = false;
            break;
        }
        // After a short write, continue with the rest: 10 of 25 bytes written leaves 15.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

std::string utcTimestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    // Milliseconds and seconds come from the same reading, so they agree: 1714566605123 ms gives
    // 123 here and second 05 below.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t secs = system_clock::to_time_t(now);
    std::tm tm{};
    ::gmtime_r(&secs, &tm);
    char buf[32];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    char out[40];
    std::snprintf(out, sizeof out, "%.*s.%03dZ", static_cast<int>(n), buf, static_cast<int>(ms));
    return out;
}

}  // namespace platform::PrivateFiles
