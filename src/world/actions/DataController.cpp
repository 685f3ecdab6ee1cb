#include "world/actions/DataController.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "core/app/ToastManager.h"
#include "core/audio/MainSoundSystem.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/net/WebanswerSmall.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

std::string DataController::encodeRoute(std::string_view route) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(route.size());
    for (const char ch : route) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        }
    }
    return out;
}

bool DataController::wouldBeRelevant(int32_t requestCounter) const {
    if (onlyProcessNewestAnswer) return sentRequestCounter == requestCounter + 1;
    return requestCounter >= receivedAnswerCounter;
}

bool DataController::isAnswerStillRelevant(int32_t requestCounter) {
    if (!wouldBeRelevant(requestCounter)) return false;
    if (!onlyProcessNewestAnswer) receivedAnswerCounter = requestCounter;
    return true;
}

void DataController::managedPostRequest(std::string postbody, std::string route) {
    const int32_t number = getNextRequestCounter();
    requestWithCallbackOnMe(
        false, encodeRoute(route),
        [this, number, route](const WebanswerSmall& answer) { onAnswer(number, route, answer); },
        std::move(postbody), true, std::vector<int32_t>{WebanswerSmall::TIMEDIFF});
}

void DataController::onAnswer(int32_t requestNumber, const std::string& route, const WebanswerSmall& answer) {
    if (!answer.asExpected()) {
        // No answer ends only with the world client; 430 means the round is being computed and the
        // world is reloaded right after it. Anything else is the server's final word.
        const bool refusal = answer.responseCode != -1 && answer.responseCode != WebanswerSmall::INROUNDCALC;
        if (refusal && wouldBeRelevant(requestNumber)) refetchMyselfAndWarn();
        return;
    }
    // The body is read and checked before the relevance test, so a broken answer changes no counter.
    // An accepted answer that does not read leaves open what the server made of the action: while the
    // request is still relevant, my record is fetched again, so that the optimistic change does not
    // stand against the server's state.
    const auto unreadable = [&](const std::string& what) {
        report(route, what);
        if (wouldBeRelevant(requestNumber)) refetchMyRecord();
    };
    nlohmann::json body;
    try {
        body = answer.parse();
    } catch (const std::exception& e) {
        return unreadable(std::string("unreadable answer: ") + e.what());
    }
    // No action answer is empty: "null" is a broken answer, not an instruction to clear anything.
    if (body.is_null()) return unreadable("the answer is null");
    if (!isAnswerStillRelevant(requestNumber)) return;
    guarded(route, [&] { handleRelevantResponse(body); });
}

void DataController::refetchMyselfAndWarn() {
    if (G::S && G::S->toastManager) {
        const std::string text =
            G::S->languageStorage ? G::S->languageStorage->getText(REFUSED_WARNING_KEY) : REFUSED_WARNING_KEY;
        G::S->toastManager->postWarningMessage(text);
    }
    // The request layer has reported the status already.
    refetchMyRecord();
}

void DataController::refetchMyRecord() {
    const int64_t myId = PlayerManager::myPlayerId();
    requestWithCallbackOnMe(
        false, encodeRoute("getPlayer"),
        [this](const WebanswerSmall& answer) {
            if (!answer.asExpected() || !answer.text) return;
            std::string error;
            auto record = readMyRecord(nlohmann::json::parse(*answer.text, nullptr, false), &error);
            if (!record) return report("getPlayer", error);
            PlayerManager::setPlayer(std::move(record));
            guarded("getPlayer", [&] { afterMyRecordRefetched(); });
        },
        Utils::encodeSingle(myId));
}

std::shared_ptr<LocalMe> DataController::readMyRecord(const nlohmann::json& doc, std::string* error) {
    auto fail = [&](std::string what) {
        if (error) *error = std::move(what);
        return std::shared_ptr<LocalMe>();
    };
    if (!doc.is_object()) return fail("my record is not a JSON object");
    // Where the server declares the record as mine it carries no type tag.
    auto record = std::make_shared<LocalMe>();
    try {
        record->readFields(doc, jsonread::Path{});
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (record->playerId != PlayerManager::myPlayerId()) return fail("the record is another player's");
    return record;
}

LocalMe* DataController::findMyself() {
    return PlayerManager::findMyself();
}

RealtimeCity* DataController::findMyCity(int64_t cityId) {
    LocalMe* me = findMyself();
    return me ? me->realtimeCities.tryGet(cityId) : nullptr;
}

void DataController::playSound(const SoundStorage::Sound SoundStorage::*which) {
    if (!G::S || !G::S->mainSoundSystem || !G::S->soundStorage) return;
    G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*which);
}

void DataController::logEvent(std::string_view name,
                              const std::vector<platform::Analytics::Parameter>& parameters) {
    if (G::S && G::S->reportingSetup) G::S->reportingSetup->logEvent(name, parameters);
}

void DataController::report(std::string_view where, std::string_view what) {
    MyTaskManager::reportException(std::runtime_error(std::string(where) + ": " + std::string(what)));
}

bool DataController::guarded(std::string_view where, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        report(where, e.what());
        return false;
    }
}
