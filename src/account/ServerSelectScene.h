#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "account/GameServerInstanceElement.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"

class SelectableElementFrame;
class SmartButton;
namespace engine {
class Animator;
class Engine;
class GameObject;
class Image;
class InputField;
class RichText;
}  // namespace engine

// The world selection ("ServerSelectScene"): lists the worlds of one region and one world type, shows
// for the selected world whether the player continues there or may take a place (alone or next to a
// friend by code), joins it and hands over to the world-state loader. Also the player's name, picture
// and premium time, campaign stars, the subscription to news of a region's next world, the offer of
// one more world slot and the match history. Published by the scene registry SS.
class ServerSelectScene final : public ResponsibleBehaviour {
public:
    using GameServerInstance = GameServerInstanceElement::GameServerInstance;
    using Region = GameServerInstance::Region;
    using GameServerType = GameServerInstance::GameServerType;

    // "Item2" of the list answer: when the next new world of a region and type starts.
    struct NextServer {
        Region region = Region::NONE;
        GameServerType type = GameServerType::HARDCORE;
        int64_t at = 0;  // Unix ms
    };
    struct ServerList {
        std::vector<GameServerInstance> worlds;
        std::vector<NextServer> next;
    };
    // The "v1/getServerList" answer; nothing, with the reason, when it does not read.
    static std::optional<ServerList> readServerList(const nlohmann::json& j, std::string* error = nullptr);

    static constexpr const char* OpenButtonPressed = "OpenButtonPressed";
    // Forgets the civilisation picked for spawning, before a world joined without a friend code
    // loads; the layer of the civilisation menu installs it.
    static inline std::function<void()> forgetCivChoice;
    // Set by the program's default run with the editor login, where no hand is on the keys: the next
    // selected world where the player plays (its continue button shown) is continued on at once, as
    // by a tap on continue. Cleared when used.
    static inline bool continueOnceSelected = false;

    int32_t checkSpawnStatusRequestCount = 0;
    std::optional<GameServerInstance> selectedInstance;
    engine::Image* playerPicture = nullptr;
    engine::Image* playerPicturePopup = nullptr;
    engine::GameObject* playerPremiumBadge = nullptr;
    engine::GameObject* serverTypeSelectionPopup = nullptr;
    engine::RichText* selectedServerNameFront = nullptr;
    engine::GameObject* continueButton = nullptr;
    engine::GameObject* spawnButtons = nullptr;
    engine::GameObject* joinFriendButtons = nullptr;
    engine::InputField* spawnNextToFriendCode = nullptr;
    engine::RichText* friendCodeErrorText = nullptr;
    SmartButton* continueOnWorldButton = nullptr;
    SmartButton* spawnOnWorldButton = nullptr;
    SmartButton* spawnOnWorldFriendButton = nullptr;
    int32_t serversImPlayingOn = 0;
    engine::GameObject* serverListPopup = nullptr;
    engine::Animator* serverListPopupAnimator = nullptr;
    engine::GameObject* regionSelectButtonList = nullptr;
    std::function<SmartButton*(engine::GameObject& parent, const std::string& label)>
        regionSelectButtonPrefab;
    SelectableElementFrame* serverListParent = nullptr;
    engine::GameObject* nextServerEstimationParent = nullptr;
    engine::RichText* nextServerEstimationText = nullptr;
    engine::GameObject* noServersAvailableInfo = nullptr;
    std::function<GameServerInstanceElement*(engine::GameObject& parent)> serverElementPrefab;
    engine::RichText* myJoinedServerCount = nullptr;
    engine::RichText* selectedServerMode = nullptr;
    engine::Image* newServerNotificationSubscribedIcon = nullptr;
    Region selectedRegion = Region::NONE;
    engine::RichText* playerNamePopup = nullptr;
    engine::GameObject* premiumStatusParent = nullptr;
    engine::RichText* premiumExpirationTime = nullptr;
    engine::GameObject* matchHistoryParent = nullptr;
    engine::Animator* matchHistoryParentAnimator = nullptr;
    engine::GameObject* matchHistoryListParent = nullptr;
    engine::GameObject* matchHistoryNoWorldsText = nullptr;
    engine::GameObject* additionalServerSlotBuyPopup = nullptr;
    engine::Animator* additionalServerSlotBuyPopupAnimator = nullptr;
    engine::RichText* additionalServerSlotPrice = nullptr;
    engine::RichText* campaignTotalStars = nullptr;

    // ---- buttons and events
    void onServerSelectChange();
    void continueOnSelectedInstance();
    void requestSpawnLocation(bool useCode);
    void switchToJoiningFriendMode();
    void exitJoiningFriendMode();
    void openServerTypeSelection();
    void onServerTypeSelected(int32_t worldType);
    void openServerList();
    void closeServerList();
    void swapToNewServerNotification();
    void openAdditionalServerSlotBuyPopup();
    void closeAdditionalServerSlotBuyPopup();
    void confirmBuyAdditionalServerSlot();
    void btn_openMatchHistory();
    void btn_closeMatchHistory();
    void btn_goToEmailLogin();
    void btn_openEmailRegistration();
    void playCampaign();

    // ---- called by others
    void refreshServerList();
    void switchContinentCode(Region region);
    void standardErrorReaction();
    void refreshPlayerInfos();

    // ---- rules
    // The region shown first: the first joined world's, else the device's when a world lies there,
    // else EUROPE.
    static Region chooseRegion(const std::vector<GameServerInstance>& worlds, Region deviceRegion);
    // Deletes the folders "World_<id>_<player>" directly under savedWorlds whose world id is not in
    // listedIds. Other names, files and symbolic links are left alone; a failed deletion is reported.
    static void removeOldWorldFolders(const std::string& savedWorlds, const std::vector<int32_t>& listedIds);

    void start() override;
    void onDestroy() override;

    // The scene's objects under parent.
    static ServerSelectScene* build(engine::GameObject& parent);

private:
    void clearSelection();
    void onServerList(const WebanswerSmall& answer);
    void onSpawnStatus(int32_t requestNumber, const WebanswerSmall& answer);
    void join(bool useCode);
    void onJoinForSpawn(bool useCode, const std::string& code, const WebanswerSmall& answer);
    void setSpawnButtonsClickable(bool clickable);
    void showPopup(engine::GameObject* popup, engine::Animator* animator);

    std::vector<SmartButton*> regionButtons;  // by region value
    engine::Event<>::Subscription globalMeChanged;
    engine::Event<>::Subscription selectionChanged;
};
