/*
 * Loads and saves a JSON object of secrets without keeping a copy in memory between calls. The
 * public operations check the key, take the mutex and read the whole file afresh; a change goes to
 * store only when the map really differs. store fills a temporary file and renames it over the
 * target, and the constructor clears old temporaries by the same name pattern. load tells a
 * missing file, a damaged one and an unreadable one apart, and the last stops a write before store
 * is reached.
 */
#include "platform/DesktopCredentialStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/PrivateFiles.h"

namespace platform {

namespace {

// Reads errno when called, so call it before anything else that can change errno.
std::string withErrno(const std::filesystem::path& path, std::string_view what) {
    return "credentials file " + path.string() + ": " + std::string(what) + " (" + std::strerror(errno) + ")";
}

std::string about(const std::filesystem::path& path, std::string_view what) {
    return "credentials file " + path.string() + ": " + std::string(what);
}

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    // write may take only part of the text, so the loop goes on from where it stopped. A result of
    // 0 counts as failure, which keeps the loop from spinning; empty text succeeds at once.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a new file beside `target` that nobody else can open: created by this call (O_EXCL), never
// through a link, with mode 0600 from the start (the umask can only take bits away).
int createTemp(const std::filesystem::path& target, std::filesystem::path& tempPath) {
    std::random_device rd;
    for (int attempt = 0; attempt < 8; ++attempt) {
        char suffix[20];
        // Two 32-bit values at eight hex digits each make 16 characters, 17 with the terminator.
        // isTempOf relies on this exact form, so change both together.
        std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
        tempPath = target;
        tempPath += std::string(".tmp-") + suffix;
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Only a name that is already taken is tried again. Other errors return at once with errno
        // intact for the caller's report.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The temporary files of createTemp for `target`: its name + ".tmp-" + 16 lower-case hex digits.
bool isTempOf(const std::string& target, std::string_view name) {
    const std::string prefix = target + ".tmp-";
    // For the target "creds.json" the prefix has 15 characters, so a match has exactly 31; a
    // longer name, or one with "A" among its digits, is left alone.
    if (name.size() != prefix.size() + 16 || name.substr(0, prefix.size()) != prefix) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A write takes milliseconds; a temporary file this old belongs to a write that was killed.
constexpr time_t leftoverAgeSeconds = 60;

// Removes what killed writes left beside the file: regular files of our naming only, never through a
// link, and none young enough to belong to a write that is still running.
void removeWriteLeftovers(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate leaves
    // dirFd usable for fstatat and unlinkat, which then act in the very folder being listed.
    int listFd = ::dup(dirFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        ::close(dirFd);
        return;
    }
    const std::string target = file.filename().string();
    const time_t now = ::time(nullptr);
    while (dirent* e = ::readdir(dir)) {
        if (!isTempOf(target, e->d_name)) continue;
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // A file last changed 59 seconds ago stays, one of 60 seconds goes.
        if (now - st.st_mtime >= leftoverAgeSeconds) ::unlinkat(dirFd, e->d_name, 0);
    }
    ::closedir(dir);
    ::close(dirFd);
}

}  // namespace

DesktopCredentialStore::DesktopCredentialStore(std::filesystem::path file) : file_(std::move(file)) {
    removeWriteLeftovers(file_);
}

CredentialStore::Read DesktopCredentialStore::get(std::string_view key) {
    if (!validKey(key)) return Read{std::nullopt, invalidKeyReport()};
    std::lock_guard lock(mutex_);
    Loaded loaded = load();
    // The map's transparent comparison lets find take the string_view without building a string.
    // An unreadable or damaged file gives an empty map, so the caller gets no value, plus the
    // report.
    auto it = loaded.secrets.find(key);
    if (it == loaded.secrets.end()) return Read{std::nullopt, std::move(loaded.report)};
    return Read{it->second, std::move(loaded.report)};
}

CredentialStore::Write DesktopCredentialStore::set(std::string_view key, std::string_view secret) {
    if (!validKey(key)) return Write{false, invalidKeyReport()};
    std::lock_guard lock(mutex_);
    Loaded loaded = load();
    if (!loaded.readable) return Write{false, std::move(loaded.report)};
    auto it = loaded.secrets.find(key);
    // An unchanged secret costs no write, but a report from loading is still passed on.
    if (it != loaded.secrets.end() && it->second == secret) return Write{true, std::move(loaded.report)};
    loaded.secrets.insert_or_assign(std::string(key), std::string(secret));
    Write written = store(loaded.secrets);
    // After a damaged file was overwritten the report reads, for example, "... damaged (not JSON);
    // read as empty; replaced", with ok still true.
    if (written.ok && !loaded.report.empty()) written.report = loaded.report + "; replaced";
    return written;
}

CredentialStore::Write DesktopCredentialStore::remove(std::string_view key) {
    if (!validKey(key)) return Write{false, invalidKeyReport()};
    std::lock_guard lock(mutex_);
    Loaded loaded = load();
    if (!loaded.readable) return Write{false, std::move(loaded.report)};
    auto it = loaded.secrets.find(key);
    // A key that is absent counts as removed, and the file is not written.
    if (it == loaded.secrets.end()) return Write{true, std::move(loaded.report)};
    loaded.secrets.erase(it);
    Write written = store(loaded.secrets);
    // Only the note about file permissions can be present here, because a damaged file yields no
    // keys to find.
    if (written.ok && !loaded.report.empty()) written.report = loaded.report + "; replaced";
    return written;
}

// The file holds one JSON object whose members are the keys, each with its secret as a string:
// {"oberServerJWT":"eyJ..."}. Anything else is damaged.
DesktopCredentialStore::Loaded DesktopCredentialStore::load() const {
    Loaded out;
    // O_NONBLOCK keeps the open from hanging on a named pipe before the file type is checked
    // below. O_NOFOLLOW makes a link in the last path component fail with ELOOP.
    int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // A file that does not exist yet is the normal first start: no secrets, no report, and
        // still readable, so that set may create it.
        if (errno != ENOENT) {
            out.readable = false;
            out.report = errno == ELOOP ? about(file_, "is a symbolic link; not used")
                                        : withErrno(file_, "cannot be opened");
        }
        return out;
    }
    // The argument is built before the body runs, so withErrno sees the errno of the failed call
    // and not one left by close.
    auto unreadable = [&](std::string report) {
        ::close(fd);
        out.readable = false;
        out.report = std::move(report);
        return out;
    };
    struct stat st {};
    // The checks use the open descriptor, not the path, so they apply to the same file that is
    // read afterwards.
    if (::fstat(fd, &st) != 0) return unreadable(withErrno(file_, "cannot be examined"));
    if (!S_ISREG(st.st_mode)) return unreadable(about(file_, "is not a regular file; not used"));
    if (st.st_uid != ::geteuid()) return unreadable(about(file_, "belongs to another user; not used"));
    // The mask picks the group and other bits: 0640 gives 040 and is caught, 0600 gives 0.
    if ((st.st_mode & 077) != 0) {
        // Someone made it readable by others; take that back before reading the secrets again.
        ::fchmod(fd, 0600);
        out.report = about(file_, "was open to other users; made owner-only");
    }

    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable(withErrno(file_, "cannot be read"));
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // Stops once the limit is passed, so at most one buffer more than maxFileBytes is held in
        // memory.
        if (text.size() > maxFileBytes) break;
    }
    ::close(fd);

    auto damaged = [&](std::string_view what) {
        // Members accepted before the bad one are dropped too, so the result is the whole file or
        // nothing. An earlier permissions note stays in front of the new report.
        out.secrets.clear();
        std::string report = about(file_, std::string("damaged (") + std::string(what) + "); read as empty");
        out.report = out.report.empty() ? report : out.report + "; " + report;
        return out;
    };
    if (text.size() > maxFileBytes) return damaged("too large");
    // With exceptions turned off, a syntax error gives a discarded value. A file of zero bytes
    // ends up there as well.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return damaged("not JSON");
    if (!doc.is_object()) return damaged("not a JSON object");
    for (const auto& [key, value] : doc.items()) {
        if (!validKey(key)) return damaged("a key is not valid");
        if (!value.is_string()) return damaged("a value is not a string");
        out.secrets.emplace(key, value.get<std::string>());
    }
    return out;
}

CredentialStore::Write DesktopCredentialStore::store(
    const std::map<std::string, std::string, std::less<>>& secrets) const {
    std::string text;
    try {
        text = nlohmann::json(secrets).dump();
    } catch (const nlohmann::json::exception&) {
        // The only failure of dump: a secret that is not UTF-8 text. Say so without showing it.
        return Write{false, "credential not stored: the secret is not UTF-8 text"};
    }
    // The same limit as in load, checked before the disk is touched, so a file written here is not
    // refused later for its size.
    if (text.size() > maxFileBytes) return Write{false, about(file_, "would grow too large; not written")};

    std::string error;
    if (!PrivateFiles::makeFolders(file_.parent_path(), error))
        return Write{false, "credentials folder " + error};
    std::filesystem::path temp;
    int fd = createTemp(file_, temp);
    if (fd < 0) return Write{false, withErrno(file_, "cannot create a new file beside it")};
    // Each failure from here on removes the temporary file and leaves the old credentials file in
    // place.
    auto fail = [&](std::string report) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return Write{false, std::move(report)};
    };
    // The umask may have removed owner bits at creation; this sets exactly 0600.
    if (::fchmod(fd, 0600) != 0) return fail(withErrno(temp, "cannot set owner-only mode"));
    if (!writeAll(fd, text)) return fail(withErrno(temp, "cannot be written"));
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) return fail(withErrno(temp, "cannot be flushed"));
    int closed = ::close(fd);
    // Cleared even when close failed, so that fail does not close the same number again after
    // another thread may have been given it.
    fd = -1;
    if (closed != 0) return fail(withErrno(temp, "cannot be closed"));
    if (::rename(temp.c_str(), file_.c_str()) != 0) return fail(withErrno(file_, "cannot be replaced"));

    // Make the rename itself durable; if this fails the new file is in place all the same.
    int dir = ::open(file_.parent_path().empty() ? "." : file_.parent_path().c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Write{true, {}};
}

}  // namespace platform
