#pragma once

#include <exception>
#include <functional>
#include <shared_mutex>

// Where the system's internal anomalies go: always the error log, and the crash reporting while one
// is attached. Reports come from any thread, also before the registry exists and after it is gone,
// so the sink is one for the process and never reads the registry itself.
class ErrorSink {
public:
    using Target = std::function<void(const std::exception&)>;

    static ErrorSink& shared();

    // Any thread. Writes the error to the error log and hands it to the attached target; never throws.
    void report(const std::exception& error) noexcept;
    // Any thread. From now on reports also go to `target` (none: the log only). Returns once a report
    // that is being handed to the old target has been handed over, so the old target may then go.
    void attach(Target target);

private:
    std::shared_mutex targetLock;
    Target target;  // guarded by targetLock
};
