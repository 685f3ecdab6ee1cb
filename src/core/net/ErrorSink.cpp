#include "core/net/ErrorSink.h"

#include <cxxabi.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <typeinfo>
#include <utility>

namespace {

std::string typeName(const std::exception& e) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    return out;
}

}  // namespace

ErrorSink& ErrorSink::shared() {
    // Never destroyed: pool threads may still report while the process ends.
    static ErrorSink* sink = new ErrorSink();
    return *sink;
}

void ErrorSink::report(const std::exception& error) noexcept {
    try {
        std::cerr << "[error] " << typeName(error) << ": " << error.what() << "\n";
        std::shared_lock lock(targetLock);
        if (target) target(error);
    } catch (...) {
        // Reporting must never be the thing that fails.
    }
}

void ErrorSink::attach(Target next) {
    Target old;
    {
        std::unique_lock lock(targetLock);
        old = std::exchange(target, std::move(next));
    }
    // The old target's function is released outside the lock: what it holds may report on release.
}
