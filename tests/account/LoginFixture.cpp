/*
 * Sets up what a login test runs in on top of AccountFixture: a data folder of its own, the
 * app-wide services on one object, and scene builders that run when their scene is loaded.
 * startMobileLogin loads the start scene, whose builder fills `as` and `login`, and then activates
 * the login. Stored tokens and the last world go through the global disk settings, so a test
 * writes them before it starts the login. The static widget helpers accept null and report it as
 * hidden, not clickable or unlabelled.
 */
#include "LoginFixture.h"

#include <unistd.h>

#include <atomic>

#include "account/BannedScreen.h"
#include "account/EditorLogin.h"
#include "account/IAPManager.h"
#include "account/MobileLogin.h"
#include "account/OpenInvoices.h"
#include "account/RegisterAccountPopup.h"
#include "account/ThirdPartyServices.h"
#include "account/AS.h"
#include "core/app/AppUpdateOverlay.h"
#include "core/app/ConfirmPopUp.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/app/UiStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"
#include "scenes/CampaignScene.h"
#include "scenes/PlaceholderScenes.h"

namespace fs = std::filesystem;

void LoginFixture::SetUp() {
    AccountFixture::SetUp();
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart and the counter keeps the fixtures of one
    // process apart: process 4242 gets login-test-4242-0, then login-test-4242-1.
    dataFolder = fs::temp_directory_path() /
                 ("login-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // Process ids are reused, so an aborted run may have left a folder of this name; clearing it
    // keeps old tokens out.
    fs::remove_all(dataFolder);
    fs::create_directories(dataFolder);
    eng->app().persistentDataPath = dataFolder.string();
    DiskUtils::init();

    // Built inactive and woken together, as the persistent object's template would be.
    engine::GameObject* app = eng->createObject("AccountServices", &g->gameObject());
    app->setActive(false);
    lang = app->addComponent<LanguageStorage>();
    lang->languages =
        LanguageStorage::shippedLanguages(fs::path(TEST_DATA_DIR) / ".." / ".." / "data" / "lang");
    g->languageStorage = lang;
    g->uiStorage = UiStorage::build(*app);
    // Five names give the picture indices 0 to 4, the range the registration and picker tests
    // expect.
    g->uiStorage->playerProfilePictureSprites = {"pic0", "pic1", "pic2", "pic3", "pic4"};
    g->thirdPartyServices = thirdParty = ThirdPartyServices::build(*app);
    g->appUpdateOverlay = AppUpdateOverlay::build(*app);
    g->toastManager = ToastManager::build(*app);
    g->confirmPopUp = ConfirmPopUp::build(*app);
    g->registerAccountPopup = RegisterAccountPopup::build(*app);
    net->longOperationLoadingScreen = NetworkManager::buildLongOperationLoadingScreen(*app);
    g->iapManager = IAPManager::build(*app);
    // Switched off by itself, so waking the parent below leaves it inactive.
    g->iapManager->gameObject().setActive(false);
    // The pointers in `g` are set by now, so a component that looks up another while waking does
    // not depend on the build order.
    app->setActive(true);

    eng->registerScene("CampaignScene", [](engine::Engine& e) { CampaignScene::build(e); });
    PlaceholderScenes::registerMissing(*eng);
    // The builder runs on each load, so a second load repoints `as` and `login`, and pointers
    // taken from the earlier screens are stale.
    eng->registerScene("AppStartScene", [this](engine::Engine& e) {
        engine::GameObject* root = e.createObject("AS");
        as = root->addComponent<AS>();
        as->editorLogin = EditorLogin::build(*root);
        as->mobileLogin = login = MobileLogin::build(*root);
        as->openInvoices = OpenInvoices::build(*root);
        as->bannedScreen = BannedScreen::build(*root);
    });
    // Static flags outlive the fixture; without the reset, one test's value would steer the next
    // test's login.
    MobileLogin::enteredFromServerSelectScene = false;
    EditorLogin::dontKickUser = false;
}

void LoginFixture::TearDown() {
    AccountFixture::TearDown();
    std::error_code ec;
    // The error code overload reports a failed removal without throwing out of the teardown.
    fs::remove_all(dataFolder, ec);
}

void LoginFixture::startMobileLogin() {
    eng->loadScene("AppStartScene");
    eng->step(0);
    ASSERT_TRUE(login);
    // Activation starts the login, so tokens, worlds and scripted answers must be in place before
    // this call.
    login->gameObject().setActive(true);
    eng->step(0);
}

bool LoginFixture::reachScene(const std::string& scene, std::chrono::milliseconds timeout) {
    return pumpUntil([&] { return eng->activeSceneName() == scene; }, timeout);
}

void LoginFixture::storeToken(const std::string& token) {
    SettingsManager::writeGlobalDiskSetting(SettingsManager::loginTokenKey, token);
}

std::optional<std::string> LoginFixture::storedToken() const {
    auto v = SettingsManager::readGlobalDiskSetting(SettingsManager::loginTokenKey);
    // A missing setting and one of another type both read as no token.
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

void LoginFixture::setLastWorld(int32_t id) {
    SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", id);
}

int32_t LoginFixture::lastWorld() const {
    return SettingsManager::readGlobalDiskSettingAs<int32_t>("last_played_server_instance_id");
}

// Tests turn this into a world that refuses entry by changing one field, such as freeSpawnPlaces
// to 0 or serverState to 5.
nlohmann::json LoginFixture::openWorld(int32_t id) const {
    return {{"id", id},
            {"name", "World " + std::to_string(id)},
            {"startedAt", eng->nowMs() - 3'600'000},
            {"roundTimer", "0 30 8,14,20"},
            {"serverState", 3},
            {"freeSpawnPlaces", 10},
            {"region", 1}};
}

std::string LoginFixture::text(const std::string& key) const {
    return lang->getText(key);
}

std::string LoginFixture::text(const std::string& key, int value) const {
    return lang->getText(key, {value});
}

std::string LoginFixture::labelOf(const SmartText* t) {
    // The placeholder makes a missing label a readable mismatch and not a crash.
    return t && t->label() ? t->label()->text : std::string("<no label>");
}

bool LoginFixture::shown(const engine::GameObject* o) {
    return o && o->activeInHierarchy();
}

bool LoginFixture::shown(const SmartText* t) {
    return t && t->gameObject().activeInHierarchy();
}

bool LoginFixture::clickable(const SmartButton* b) {
    return b && b->button() && b->button()->isInteractable();
}

bool LoginFixture::click(SmartButton* b) {
    return b && b->button() && b->button()->click();
}
