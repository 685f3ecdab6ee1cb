#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// A GPU buffer of 32-bit words as data: made with a fixed word count, filled from the CPU, read by the
// shaders of every material it is bound to. Released buffers hold nothing and ignore writes.
class ComputeBuffer {
public:
    static constexpr size_t STRIDE = 4;  // bytes per element

    explicit ComputeBuffer(size_t count) : words(count, 0u) {}

    size_t count() const { return words.size(); }
    bool isReleased() const { return released; }
    // Copies min(data size, count) words from the start; the rest stays as it was.
    void setData(std::span<const uint32_t> data) {
        if (released) return;
        const size_t n = data.size() < words.size() ? data.size() : words.size();
        for (size_t i = 0; i < n; ++i) words[i] = data[i];
        ++uploads;
    }
    const std::vector<uint32_t>& data() const { return words; }
    // How many setData calls reached the buffer.
    int64_t uploadCount() const { return uploads; }
    void release() {
        released = true;
        words.clear();
        words.shrink_to_fit();
    }

private:
    std::vector<uint32_t> words;
    int64_t uploads = 0;
    bool released = false;
};

}  // namespace engine
