#include "core/storage/DiskUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "core/net/MyTaskManager.h"
#include "engine/Engine.h"

namespace fs = std::filesystem;

namespace {

std::mutex homeLock;
std::string homedir;
std::optional<std::string> homeProblem;  // guarded by homeLock

std::string errnoText(int err) {
    return std::strerror(err);
}

// A wipe must never reach beyond the game's own folder: an empty or root path (or "." / "..") is
// refused outright.
bool safeToWipe(const std::string& path) {
    if (path.empty()) return false;
    fs::path p = fs::path(path).lexically_normal();
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text.empty() || text == "/" || text == "." || text == "..") return false;
    fs::path q(text);
    return q != q.root_path() && q.has_relative_path();
}

// Calls `f` with the name of every entry of an open folder but "." and "..".
template <class F>
void forEachEntry(int dirFd, F&& f) {
    int listFd = ::dup(dirFd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) f(e->d_name);
    }
    ::closedir(dir);
}

// Deletes the entries of an open folder, descending into real folders only: a symbolic link is
// removed as a link, never followed. Failures are ignored.
void removeContents(int dirFd, int depth) {
    if (depth > 64) return;  // deeper than the game ever nests; leave it rather than run out of handles
    forEachEntry(dirFd, [dirFd, depth](const char* name) {
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                removeContents(child, depth + 1);
                ::close(child);
            }
            ::unlinkat(dirFd, name, AT_REMOVEDIR);
        } else {
            ::unlinkat(dirFd, name, 0);
        }
    });
}

void reportError(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

void removeTree(const std::string& path) {
    if (!safeToWipe(path)) {
        reportError("DISK WIPE REFUSED '" + path + "': not a folder of the game");
        return;
    }
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(p.c_str());  // a link or a file where the folder should be: remove it, not its target
        return;
    }
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        removeContents(fd, 0);
        ::close(fd);
    }
    ::rmdir(p.c_str());
}

}  // namespace

// An output buffer over a file descriptor, of the size binary files are written through.
class DiskUtils::WholeFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : fd(fd), data(binaryBufferSize) { setp(data.data(), data.data() + data.size()); }

    bool failed() const { return error != 0; }
    int errorCode() const { return error; }

protected:
    int_type overflow(int_type ch) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return drain() ? 0 : -1; }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            if (pptr() == epptr() && !drain()) break;
            std::streamsize room = epptr() - pptr();
            std::streamsize take = std::min(room, n - done);
            std::memcpy(pptr(), s + done, static_cast<size_t>(take));
            pbump(static_cast<int>(take));
            done += take;
        }
        return done;
    }

private:
    bool drain() {
        if (error) return false;
        const char* p = pbase();
        size_t left = static_cast<size_t>(pptr() - pbase());
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                return false;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        setp(data.data(), data.data() + data.size());
        return true;
    }

    int fd;
    int error = 0;
    std::vector<char> data;
};

namespace {

// The temporary file of a whole-file write: the target's name + ".tmp-" + the writer's process id + "-" +
// a counter of that process.
constexpr std::string_view tempMark = ".tmp-";

int openTemp(const std::string& target, std::string& tempPath) {
    static std::atomic<uint64_t> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath = target + std::string(tempMark) + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1));
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool allDigits(std::string_view s) {
    return !s.empty() && s.size() <= 20 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id when `name` is one of our temporary files, else none.
std::optional<pid_t> tempWriterOf(std::string_view name) {
    const size_t mark = name.rfind(tempMark);
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    const std::string_view rest = name.substr(mark + tempMark.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) ||
        !allDigits(rest.substr(dash + 1)))
        return std::nullopt;
    const std::string pid(rest.substr(0, dash));
    errno = 0;
    const long long value = std::strtoll(pid.c_str(), nullptr, 10);
    if (errno != 0 || value <= 0 || value > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(value);
}

bool processRuns(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes the temporary files of writes that were killed before their rename, in one folder: only
// regular files of our naming whose writer has ended (another run of the game, or this one, may be
// writing there right now). Links and everything else stay.
void removeWriteLeftoversIn(int dirFd) {
    forEachEntry(dirFd, [dirFd](const char* name) {
        const auto writer = tempWriterOf(name);
        if (!writer || processRuns(*writer)) return;
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dirFd, name, 0);
    });
}

// "World_" + world id + "_" + player hash, both decimal integers: the world folders we create.
bool isWorldFolderName(std::string_view name) {
    constexpr std::string_view prefix = "World_";
    if (name.substr(0, prefix.size()) != prefix) return false;
    const std::string_view rest = name.substr(prefix.size());
    const size_t sep = rest.find('_');
    if (sep == std::string_view::npos) return false;
    auto integer = [](std::string_view s) { return allDigits(s.substr(!s.empty() && s.front() == '-')); };
    return integer(rest.substr(0, sep)) && integer(rest.substr(sep + 1));
}

// The folders the game writes files into: the home folder and its world folders. No link is followed.
void removeWriteLeftovers(const std::string& home) {
    int homeFd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (homeFd < 0) return;
    removeWriteLeftoversIn(homeFd);
    int savedFd = ::openat(homeFd, "SavedWorlds", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(homeFd);
    if (savedFd < 0) return;
    forEachEntry(savedFd, [savedFd](const char* name) {
        if (!isWorldFolderName(name)) return;
        int worldFd = ::openat(savedFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (worldFd < 0) return;
        removeWriteLeftoversIn(worldFd);
        ::close(worldFd);
    });
    ::close(savedFd);
}

}  // namespace

DiskUtils::WholeFile::WholeFile(std::string path) : target(std::move(path)) {
    fd = openTemp(target, temp);
    if (fd < 0) throw std::runtime_error("cannot create a file next to " + target + ": " + errnoText(errno));
    buffer = std::make_unique<Buffer>(fd);
    out = std::make_unique<std::ostream>(buffer.get());
}

DiskUtils::WholeFile::~WholeFile() {
    if (fd >= 0) ::close(fd);
    if (!done) ::unlink(temp.c_str());  // the old file stays as it was
}

std::ostream& DiskUtils::WholeFile::stream() {
    return *out;
}

void DiskUtils::WholeFile::commit() {
    if (done) return;
    out->flush();
    if (buffer->failed() || !*out) {
        throw std::runtime_error("cannot write " + target + ": " + errnoText(buffer->errorCode()));
    }
    // The data must be on the disk before the name points at it, or a power cut could leave an
    // empty file under the old name.
    if (::fsync(fd) != 0) throw std::runtime_error("cannot write " + target + ": " + errnoText(errno));
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw std::runtime_error("cannot write " + target + ": " + errnoText(errno));
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        throw std::runtime_error("cannot replace " + target + ": " + errnoText(errno));
    }
    done = true;
    // Make the rename itself durable; a failure here leaves the new file in place either way.
    std::string folder = fs::path(target).parent_path().string();
    int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void DiskUtils::writeFileWhole(const std::string& path, std::string_view bytes) {
    WholeFile file(path);
    file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.commit();
}

void DiskUtils::reportCorrupted(const std::string& path, std::string_view reason) {
    std::string message = "DISK FILE CORRUPTED " + path;
    if (!reason.empty()) message += " (" + std::string(reason) + ")";
    reportError(message);
}

// ---- folders

void DiskUtils::init() {
    auto* eng = engine::Engine::current();
    if (!eng) throw std::logic_error("DiskUtils::init needs a live engine");
    const auto& app = eng->app();
    std::string home;
    if (app.isEditor) {
        home = "GameFiles/";
    } else {
        if (app.persistentDataPath.empty()) {
            throw std::logic_error(
                "DiskUtils: the persistent data path is not set; no place for the game's files");
        }
        home = app.persistentDataPath + "/GameFiles/";
    }
    std::error_code ec;
    fs::create_directories(home, ec);
    std::optional<std::string> problem;
    if (ec)
        problem = home + ": cannot create the folder (" + ec.message() + ")";
    else if (::access(home.c_str(), W_OK | X_OK) != 0)
        problem = home + ": cannot write in the folder (" + errnoText(errno) + ")";
    {
        std::lock_guard lock(homeLock);
        homedir = home;
        homeProblem = problem;
    }
    removeWriteLeftovers(home);
    if (loadGlobalSettings) loadGlobalSettings();
}

std::string DiskUtils::getHomeDir() {
    std::lock_guard lock(homeLock);
    return homedir;
}

std::optional<std::string> DiskUtils::storageProblem() {
    std::lock_guard lock(homeLock);
    return homeProblem;
}

std::string DiskUtils::homeDirChecked() {
    std::string home = getHomeDir();
    if (home.empty()) throw std::logic_error("DiskUtils is used before DiskUtils::init");
    return home;
}

int32_t DiskUtils::playerHash(int64_t playerId) {
    auto bits = static_cast<uint64_t>(playerId);
    return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
}

std::string DiskUtils::getWorldFilesPath(int32_t worldId, int64_t playerId) {
    // Both parts are decimal integers, so nothing from a server can steer the path.
    return homeDirChecked() + "SavedWorlds/World_" + std::to_string(worldId) + "_" +
           std::to_string(playerHash(playerId));
}

void DiskUtils::initWorld(int32_t worldId, int64_t playerId) {
    std::string folder = getWorldFilesPath(worldId, playerId);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) reportError("DiskUtils: cannot create " + folder + ": " + ec.message());
    if (loadWorldSettings) loadWorldSettings(worldId, playerId);
}

void DiskUtils::resetWorldFiles(int32_t worldId, int64_t playerId) {
    removeTree(getWorldFilesPath(worldId, playerId));
    initWorld(worldId, playerId);
}

void DiskUtils::resetAllFiles() {
    std::string home = homeDirChecked();
    removeTree(home);
    std::error_code ec;
    fs::create_directories(home, ec);
    if (ec) reportError("DiskUtils: cannot create " + home + ": " + ec.message());
    if (loadGlobalSettings) loadGlobalSettings();
}

// ---- readers

std::optional<nlohmann::json> DiskUtils::readFileAsJson(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        std::error_code ec;
        auto st = fs::symlink_status(path, ec);
        if (ec || st.type() == fs::file_type::not_found) return std::nullopt;
        reportCorrupted(path, "cannot be opened");
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        reportCorrupted(path, "cannot be read");
        return std::nullopt;
    }
    try {
        auto doc = nlohmann::json::parse(text.str());
        if (!doc.is_object()) {
            reportCorrupted(path, std::string("holds ") + doc.type_name() + ", not an object");
            return std::nullopt;
        }
        return doc;
    } catch (const std::exception& e) {
        reportCorrupted(path, e.what());
        return std::nullopt;
    }
}
