#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/audio/SoundStorage.h"
#include "core/net/ResponsibleBehaviour.h"
#include "platform/Analytics.h"

class LocalMe;
class RealtimeCity;
class WebanswerSmall;

// Base of the player-action controllers of the in-game scene. A controller changes the local state at
// once, numbers the request with its own counter and posts it to the world server; when the answer
// comes it decides whether the answer is still relevant and hands a relevant one to the subclass,
// whose handleRelevantResponse writes the server's state over the local one.
//
// Newest-only mode: an answer counts only while no later request of this controller was numbered.
// In-order mode: an answer older than the last applied one is dropped. 438 is applied like 200.
// A final refusal (any other status but 430 and no answer) of a request that is still relevant
// fetches my player record again and warns the player, since the optimistic change would otherwise
// stand until the next round; the counters are left alone. An accepted answer whose body does not
// read (or is "null") is reported and fetches my record again too, without the warning. Main thread
// only.
class DataController : public ResponsibleBehaviour {
public:
    // The language key of the warning shown when the world server refuses an action.
    static constexpr const char* REFUSED_WARNING_KEY = "action-refused";

    int32_t getNextRequestCounter() { return sentRequestCounter++; }
    // The relevance test; in in-order mode a relevant answer also becomes the last applied one.
    bool isAnswerStillRelevant(int32_t requestCounter);

    // Applies a relevant answer: res is the parsed body (an answer that does not parse, and the text
    // "null", are reported and dropped before the relevance test). Each subclass reads it into its
    // answer record, checks the whole record, and only then applies it; a record that does not read or
    // check (a city that is not mine, a missing storage list) is reported and changes nothing.
    virtual void handleRelevantResponse(const nlohmann::json& res) = 0;

    int32_t getSentRequestCounter() const { return sentRequestCounter; }
    int32_t getReceivedAnswerCounter() const { return receivedAnswerCounter; }
    bool processesOnlyNewestAnswer() const { return onlyProcessNewestAnswer; }

    // A route as it goes into the address: every byte but letters, digits, "-._~" and "/" as %XX,
    // so that a route such as "finishResearch " (with its trailing blank) reaches the server intact.
    static std::string encodeRoute(std::string_view route);

protected:
    explicit DataController(bool onlyProcessNewestAnswer)
        : onlyProcessNewestAnswer(onlyProcessNewestAnswer) {}

    // Numbers and posts one request: world server, POST, repeated while there is no answer, 438
    // accepted. postbody is the compact JSON of the body.
    void managedPostRequest(std::string postbody, std::string route);

    // After my record was fetched again following a refusal: the subclass rebuilds what it derives
    // from the record and raises its change event.
    virtual void afterMyRecordRefetched() {}

    // Shows the refusal warning and fetches my record again (refetchMyRecord).
    void refetchMyselfAndWarn();
    // Asks the world server for my record again ("getPlayer"); a readable answer replaces my record,
    // then afterMyRecordRefetched runs.
    void refetchMyRecord();

    // ---- shared helpers of the controllers
    // My player record read from an answer (with or without its type tag); null, with the reason in
    // *error, for anything else, also for a record of another player.
    static std::shared_ptr<LocalMe> readMyRecord(const nlohmann::json& doc, std::string* error);
    // My loaded record; null while no world with my record is loaded.
    static LocalMe* findMyself();
    // One of my cities by id; null when it is not mine or no record is loaded.
    static RealtimeCity* findMyCity(int64_t cityId);
    // Plays one of the registry's sounds, when the sound system exists.
    static void playSound(const SoundStorage::Sound SoundStorage::*which);
    // Logs an analytics event, when reporting exists.
    static void logEvent(std::string_view name,
                         const std::vector<platform::Analytics::Parameter>& parameters = {});
    // Reports an anomaly (route or operation: what) to crash reporting.
    static void report(std::string_view where, std::string_view what);
    // Runs fn; an exception it raises is reported under `where` and false is returned.
    static bool guarded(std::string_view where, const std::function<void()>& fn);

private:
    // route: as the controller named it (the request layer holds it in its address form).
    void onAnswer(int32_t requestNumber, const std::string& route, const WebanswerSmall& answer);
    // The relevance test without its side effect.
    bool wouldBeRelevant(int32_t requestCounter) const;

    int32_t sentRequestCounter = 0;
    int32_t receivedAnswerCounter = 0;
    bool onlyProcessNewestAnswer = true;
};
