#pragma once

#include <atomic>
#include <memory>

namespace engine {

// Tells whether an object or component still exists; copyable and safe to read from any thread,
// so request callbacks queued from a worker can check their owner before running.
class LifeToken {
public:
    LifeToken() = default;
    explicit LifeToken(std::shared_ptr<const std::atomic<bool>> flag) : flag(std::move(flag)) {}

    bool alive() const { return flag && flag->load(std::memory_order_acquire); }
    explicit operator bool() const { return alive(); }

    // A token that is alive until the returned setter's flag is cleared; for owners outside the scene tree.
    static std::pair<LifeToken, std::shared_ptr<std::atomic<bool>>> make() {
        auto f = std::make_shared<std::atomic<bool>>(true);
        return {LifeToken(f), f};
    }

private:
    std::shared_ptr<const std::atomic<bool>> flag;
};

}  // namespace engine
