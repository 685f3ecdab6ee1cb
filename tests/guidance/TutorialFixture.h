#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/UiStorage.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/SmartButton.h"
#include "core/ui/TouchReader.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "guidance/TutorialManager.h"
#include "map/ChunkWindows.h"
#include "map/views/Aufblende.h"
#include "support/TutorialStages.h"
#include "world/actions/ActionFixture.h"
#include "world/loading/GameStateLoader.h"

// The in-game scene's share of a tutorial: a registry with both servers, my record loaded and alive,
// the cover ready, the touch reader, the highlight material, and the tutorial component on a screen
// canvas with its panels and skip button. Every tutorial starts at stage 0 with empty remote settings.
class TutorialFixture : public ActionFixture {
protected:
    using Stage = TutorialManager::TutorialConfig::TutorialStage;

    // Stands in for the scene director, so that in-game menus open.
    class Scene final : public engine::Component, public MenuStackScene {
    public:
        void onFullscreenMenu(bool) override {}
        void closeRuineIfOpen() override {}
        void awake() override { OverlayMenuServices::setScene(this, lifeToken()); }
    };

    void SetUp() override {
        ActionFixture::SetUp();
        engine::GameObject& keep = g->gameObject();
        g->uiStorage = UiStorage::build(keep);
        g->uiStorage->uiHighlightMaterial = "highlight";
        g->touchReader = TouchReader::build(keep);
        g->soundStorage->tutorialTalkFemale.clip_DE = engine::AudioClip{"tutorialTalkFemale", 0.1f};
        g->soundStorage->tutorialTalkMale.clip_DE = engine::AudioClip{"tutorialTalkMale", 0.1f};
        home = std::filesystem::temp_directory_path() / ("tutorials-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        eng->app().persistentDataPath = home.string();
        DiskUtils::init();
        SettingsManager::initGlobalRemoteSettings(std::nullopt);
        SettingsManager::initRemoteWorldSettings(std::nullopt);
        TutorialManager::tutorialStages.assign(TutorialManager::TUTORIAL_COUNT, 0);
        GameStateLoader::currState->playerState = RemotePlayerState::SPAWNEDANDALIVE;
        eng->createObject("Scene")->addComponent<Scene>();
        cover = eng->createObject("Cover")->addComponent<Aufblende>();
        ig->aufblende = cover;
        for (size_t i = 0; i < ACTIVE_CHUNK_OFFSETS.size(); ++i) cover->activatedChunkFullyLoaded();
        canvas = eng->createObject("Canvas");
        canvas->addComponent<engine::RectTransform>();
        canvas->addComponent<engine::Canvas>();
        tutorial = TutorialManager::build(*canvas);
        ig->tutorialManager = tutorial;
        eng->step(0);
    }
    void TearDown() override {
        OverlayMenu::closeAll();
        stages.clear();
        TutorialManager::tutorialStages.assign(TutorialManager::TUTORIAL_COUNT, 0);
        ActionFixture::TearDown();
        std::filesystem::remove_all(home);
    }

    // The tutorial gets these stages (and, when given, this show condition) for the test.
    void useStages(int32_t id, std::vector<Stage> list, std::function<bool()> show = nullptr) {
        stages.emplace_back(std::make_unique<ScopedTutorialStages>(id, std::move(list), std::move(show)));
    }
    // A finger down and up at the middle of the screen, one frame each, on the engine clock.
    void touch() {
        eng->input().touchDown(0, {10.f, 10.f});
        eng->step(0);
        eng->input().touchUp(0, {10.f, 10.f});
        eng->step(0);
    }
    // How long the current stage has been up (ms).
    int64_t stageAge() const { return Utils::Now() - tutorial->stageStartTimestamp; }
    int32_t stageOf(int32_t id) const { return TutorialManager::tutorialStages.at(static_cast<size_t>(id)); }
    bool panelShown(int32_t i) const {
        return tutorial->advisor.tutorialParents.at(static_cast<size_t>(i))->activeSelf();
    }
    // The last settings object a server got in "saveSettings", once every answer is in.
    static nlohmann::json lastSaved(testserver::TestServer& server) {
        const auto saves = server.requests("saveSettings");
        if (saves.empty()) return nullptr;
        const auto body = nlohmann::json::parse(saves.back().body);
        return nlohmann::json::parse(body.at("Item1").get<std::string>());
    }
    // The settings are written on a background path, so the server may see the save a few frames
    // after the step that made it: wait until its last recorded save is `want`.
    testing::AssertionResult savedAs(testserver::TestServer& server, const nlohmann::json& want) {
        testing::AssertionResult r =
            waitFor("the last save at the " + server.name() + " server to be " + want.dump(),
                    [&] { return lastSaved(server) == want; });
        if (!r) r << " (it is " << lastSaved(server).dump() << ")";
        return r;
    }

    std::filesystem::path home;
    Aufblende* cover = nullptr;
    engine::GameObject* canvas = nullptr;
    TutorialManager* tutorial = nullptr;
    std::vector<std::unique_ptr<ScopedTutorialStages>> stages;
};
