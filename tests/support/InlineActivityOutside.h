#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/net/WebanswerSmall.h"
#include "map/replay/ChunkActivityLoader.h"

// A chunk activity loader's way out that answers every request at once with `answerText`, keeps
// the chunk tasks until `run`, and drops vision, reports and tick changes: the loader alone, on the
// calling thread.
class InlineActivityOutside final : public ChunkActivityLoader::Outside {
public:
    std::string answerText;
    std::vector<std::function<void()>> tasks;

    void queueChunkTask(Int2D, std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void requestChunkActivity(std::string, std::function<void(const WebanswerSmall&)> callback) override {
        callback(WebanswerSmall("getChunkActivity", answerText, 200));
    }
    void requestTickChange(Int2D, bool) override {}
    void reportChunkLoaded() override {}
    void startWritingFullVision(int32_t) override {}
    void addFullVision(int32_t, int32_t, Int2D, int32_t) override {}
    void finishWritingFullVision(int32_t) override {}

    // Runs the queued tasks, also those they queue.
    void run() {
        for (size_t i = 0; i < tasks.size(); ++i) tasks[i]();
        tasks.clear();
    }
};
