#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/net/ErrorSink.h"

// The error reports of the system while it lives, in order; from any thread.
class ReportLog {
public:
    ReportLog() {
        ErrorSink::shared().attach([log = log](const std::exception& e) {
            std::lock_guard lock(log->mutex);
            log->texts.emplace_back(e.what());
        });
    }
    ~ReportLog() { ErrorSink::shared().attach(nullptr); }
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    std::vector<std::string> texts() const {
        std::lock_guard lock(log->mutex);
        return log->texts;
    }
    // Whether a report starts with the text.
    bool has(const std::string& start) const {
        for (const auto& t : texts())
            if (t.rfind(start, 0) == 0) return true;
        return false;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::vector<std::string> texts;
    };
    std::shared_ptr<Shared> log = std::make_shared<Shared>();
};
