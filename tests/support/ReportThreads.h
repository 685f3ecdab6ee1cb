#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/app/ReportingSetup.h"
#include "core/net/ErrorSink.h"

// While it lives, notes the thread of every report the system makes, then hands the report on to the
// crash reporting as usual: for the tests that show on which thread an answer was read.
class ReportThreads {
public:
    explicit ReportThreads(ReportingSetup* reporting) : reporting(reporting) {
        ErrorSink::shared().attach([this](const std::exception& e) {
            {
                std::lock_guard hold(lock);
                seen.emplace_back(e.what(), std::this_thread::get_id());
            }
            if (this->reporting) this->reporting->logException(e);
        });
    }
    ~ReportThreads() {
        // Back to the task manager's own target.
        ErrorSink::shared().attach([r = reporting](const std::exception& e) {
            if (r) r->logException(e);
        });
    }
    ReportThreads(const ReportThreads&) = delete;
    ReportThreads& operator=(const ReportThreads&) = delete;

    // The thread of the first report whose message contains `part`; none before there is one.
    std::optional<std::thread::id> threadOf(const std::string& part) const {
        std::lock_guard hold(lock);
        for (const auto& [message, thread] : seen)
            if (message.find(part) != std::string::npos) return thread;
        return std::nullopt;
    }

private:
    ReportingSetup* reporting;
    mutable std::mutex lock;
    std::vector<std::pair<std::string, std::thread::id>> seen;
};
