#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/CredentialStore.h"

namespace platform {

// The desktop credential store: one JSON object of key to secret in a file that only its owner can
// read (0600, in a folder created 0700). The file is written whole: a new file in the same folder,
// flushed to disk, then renamed over the old one, so a crash leaves the old or the new secrets, never
// half a file. A damaged file reads as empty, with a report, and the next write replaces it. A file that
// cannot be read (owned by someone else, a link, not a file, an error) is never replaced: writes fail.
class DesktopCredentialStore final : public CredentialStore {
public:
    // Removes the temporary files that writes killed before their rename left beside the file.
    explicit DesktopCredentialStore(std::filesystem::path file);

    Read get(std::string_view key) override;
    Write set(std::string_view key, std::string_view secret) override;
    Write remove(std::string_view key) override;

    const std::filesystem::path& file() const { return file_; }

    // Larger files are treated as damaged, and writes that would make one fail.
    static constexpr std::size_t maxFileBytes = 1 << 20;

private:
    struct Loaded {
        std::map<std::string, std::string, std::less<>> secrets;
        bool readable = true;  // false: the file exists but could not be read; it must not be replaced
        std::string report;
    };
    Loaded load() const;
    Write store(const std::map<std::string, std::string, std::less<>>& secrets) const;

    const std::filesystem::path file_;
    std::mutex mutex_;  // one read-modify-write at a time within the process
};

}  // namespace platform
