/*
 * Keeps one list for the whole process, created on first use; entries() gives a live reference to
 * it, not a copy.
 */
#include "engine/AudioLog.h"

namespace engine {

namespace {
std::vector<AudioLog::Entry>& list() {
    static std::vector<AudioLog::Entry> entries;
    return entries;
}
}  // namespace

const std::vector<AudioLog::Entry>& AudioLog::entries() {
    return list();
}

void AudioLog::record(Entry e) {
    list().push_back(std::move(e));
}

void AudioLog::clear() {
    list().clear();
}

}  // namespace engine
