#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <mutex>
#include <string>

#include "platform/CrashReporter.h"

namespace platform {

// The desktop crash reporter: ready at once; each non-fatal report becomes one JSON line, with the
// current custom keys and user id, appended to "crash-reports.log" in its folder and written to the
// error stream. A report that cannot be written to the file still reaches the stream.
class DesktopCrashReporter final : public CrashReporter {
public:
    explicit DesktopCrashReporter(std::filesystem::path logFolder);
    DesktopCrashReporter(std::filesystem::path logFolder, std::ostream& errors);

    void checkReady(std::function<void(bool available)> done) override;
    bool ready() const override { return true; }

    void recordNonFatal(const Report& report) override;
    void setCustomKey(std::string_view key, KeyValue value) override;
    void setUserId(std::string_view userId) override;

    const std::filesystem::path& logFile() const { return logFile_; }

private:
    const std::filesystem::path logFile_;
    std::ostream& errors_;

    mutable std::mutex mutex_;  // guards the keys, the user id and the writing of a line
    std::map<std::string, KeyValue, std::less<>> keys_;
    std::string userId_;
};

}  // namespace platform
