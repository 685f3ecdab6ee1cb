/*
 * Keeps the readiness check and the recorded reports, keys and user id under one mutex, so a test
 * can inspect them while other threads report. checkReady only stores the continuation;
 * finishCheck later takes it out, sets the readiness and runs it. The recording calls do not look
 * at the readiness, only at the scripted failure, which they test before changing anything.
 */
#include "platform/FakeCrashReporter.h"

#include <stdexcept>

namespace platform {

// A second call before finishCheck replaces the waiting continuation, which is then dropped
// without being run.
void FakeCrashReporter::checkReady(std::function<void(bool available)> done) {
    std::lock_guard lock(mutex_);
    checkStarted_ = true;
    pendingCheck_ = std::move(done);
}

bool FakeCrashReporter::ready() const {
    std::lock_guard lock(mutex_);
    return ready_;
}

bool FakeCrashReporter::finishCheck(bool available) {
    std::function<void(bool)> done;
    {
        std::lock_guard lock(mutex_);
        if (!checkStarted_ || !pendingCheck_) return false;
        done = std::move(pendingCheck_);
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly for
        // the next finishCheck to return false.
        pendingCheck_ = nullptr;
        ready_ = available;
    }
    // Called without the lock: the continuation usually reports the errors it queued.
    done(available);
    return true;
}

bool FakeCrashReporter::checkStarted() const {
    std::lock_guard lock(mutex_);
    return checkStarted_;
}

void FakeCrashReporter::setThrowing(bool throwing) {
    std::lock_guard lock(mutex_);
    throwing_ = throwing;
}

// Takes no lock itself: the callers already hold mutex_, which is not recursive.
void FakeCrashReporter::throwIfScripted() const {
    if (throwing_) throw std::runtime_error("crash reporter failure (scripted)");
}

void FakeCrashReporter::recordNonFatal(const Report& report) {
    std::lock_guard lock(mutex_);
    throwIfScripted();
    reports_.push_back(report);
}

void FakeCrashReporter::setCustomKey(std::string_view key, KeyValue value) {
    std::lock_guard lock(mutex_);
    throwIfScripted();
    keys_.insert_or_assign(std::string(key), std::move(value));
}

void FakeCrashReporter::setUserId(std::string_view userId) {
    std::lock_guard lock(mutex_);
    throwIfScripted();
    userId_ = userId;
}

std::vector<CrashReporter::Report> FakeCrashReporter::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

std::map<std::string, CrashReporter::KeyValue, std::less<>> FakeCrashReporter::keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
}

std::string FakeCrashReporter::userId() const {
    std::lock_guard lock(mutex_);
    return userId_;
}

}  // namespace platform
