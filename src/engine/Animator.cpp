/*
 * Stores parameters by name hash and runs one current state along a timeline. Every setter ends in
 * set(), which logs the change even when it is refused and may enter a state through a bool
 * transition. update() moves the state's time, fires the events passed and enters follow-up states
 * through play(). Listeners may call back into the animator during an event, so update() checks
 * the play counter and looks the state up again after each one.
 */
#include "engine/Animator.h"

#include <algorithm>
#include <cstddef>

#include "engine/Engine.h"

namespace engine {

int32_t Animator::stringToHash(std::string_view name) {
    // 32-bit FNV-1a: stable across runs and platforms.
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int32_t>(h);
}

void Animator::addParameter(std::string name, ParameterType type, float defaultValue) {
    const int32_t hash = stringToHash(name);
    // The first declaration wins: a repeated name keeps its type and current value.
    if (find(hash)) return;
    params.push_back({std::move(name), hash, type, type == ParameterType::TRIGGER ? 0.f : defaultValue});
}

Animator::Parameter* Animator::find(int32_t hash) {
    for (auto& p : params)
        if (p.hash == hash) return &p;
    return nullptr;
}

bool Animator::hasParameter(int32_t hash) const {
    return std::any_of(params.begin(), params.end(), [hash](const Parameter& p) { return p.hash == hash; });
}

float Animator::get(int32_t hash, ParameterType type) const {
    for (const auto& p : params)
        if (p.hash == hash) return p.type == type ? p.value : 0.f;
    return 0.f;
}

void Animator::set(std::string_view name, int32_t hash, ParameterType type, float value) {
    Parameter* p = find(hash);
    const bool ok = p && p->type == type;
    if (ok) p->value = value;
    std::string shown = p ? p->name : (name.empty() ? "#" + std::to_string(hash) : std::string(name));
    // Dropping the older half at once keeps the cost per change constant.
    if (changes.size() >= 2 * LOG_LIMIT)
        changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(LOG_LIMIT));
    changes.push_back({std::move(shown), type, value, ok, engine().frameCount()});
    // Setting a bool that is already true enters the state again, from its start. The first
    // transition added for the parameter wins.
    if (ok && type == ParameterType::BOOL && value != 0.f)
        for (const auto& [parameter, state] : boolTransitions)
            if (parameter == hash) {
                play(state);
                break;
            }
}

void Animator::addBoolTransition(std::string_view parameter, std::string stateName) {
    boolTransitions.emplace_back(stringToHash(parameter), std::move(stateName));
}

void Animator::addState(State state) {
    // update() stops at the first event past its step, so it relies on this order.
    std::sort(state.events.begin(), state.events.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& s : states)
        if (s.name == state.name) {
            s = std::move(state);
            return;
        }
    states.push_back(std::move(state));
}

const Animator::State* Animator::findState(std::string_view name) const {
    for (const auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

void Animator::play(std::string_view stateName) {
    // Copied before the assignment, since update() passes a view of current itself when a state
    // loops.
    current = std::string(stateName);
    time = 0.f;
    fresh = true;
    ++plays;
}

void Animator::fireEvent(const std::string& eventName) {
    onAnimationEvent.invoke(eventName);
}

void Animator::update(float dt) {
    float left = std::max(0.f, dt) * std::max(0.f, speed);
    // Bounded, so a very long step through short looping states cannot spin.
    for (int round = 0; round < 1000; ++round) {
        const State* s = findState(current);
        if (!s || s->length <= 0.f) {
            fresh = false;
            return;
        }
        // With length 1, time 0.8 and 0.5 left, this round ends at 1 and passes 0.3 on to the next
        // state.
        const float from = time;
        const float to = std::min(s->length, from + left);
        const bool includeFrom = fresh;
        const uint64_t entered = plays;
        fresh = false;
        left -= to - from;
        time = to;
        // By index and looked up again after each event: a listener may play another state or
        // declare states.
        for (size_t i = 0; s && i < s->events.size(); ++i) {
            const float at = s->events[i].first;
            if (at > to) break;  // sorted by time
            // An event exactly at the start of the step fired in the previous one, unless the
            // state was just entered.
            if (at < from || (at == from && !includeFrom)) continue;
            // A copy, because a listener that declares states can move or replace the events while
            // the name is in use.
            const std::string name = s->events[i].second;
            fireEvent(name);
            if (plays != entered) return;  // a listener switched the state
            s = findState(current);
        }
        if (!s || to < s->length) return;
        if (s->loop) {
            play(current);
        } else if (!s->next.empty()) {
            const std::string next = s->next;
            play(next);
        } else {
            return;  // holds its end
        }
        // The state just entered stays fresh, so its events at time 0 fire on the next update.
        if (left <= 0.f) return;
    }
}

}  // namespace engine
