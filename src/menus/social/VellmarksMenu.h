#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/RotatingIndex.h"
#include "core/ui/OverlayMenu.h"

class Clan;
class PlayerOrVellmarkElement;
class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class Image;
class InputField;
}  // namespace engine

// The directory of alliances (InGameSocial::S->vellmarksMenu): the alliances near my first city, the search
// by tag, the details and members of one alliance, joining it, and the pop-up that founds a new one. It reads
// the loaded world's alliance table and sends joins and foundings to the world server; the answers go into
// the table through PlayerManager::setClan. Main thread.
class VellmarksMenu final : public OverlayMenu {
public:
    // In characters (code points), not bytes; the name's minimum is VellmarkRows::MIN_NAME_LENGTH.
    static constexpr size_t MIN_TAG_LENGTH = 2;
    static constexpr int MAX_NAME_LENGTH = 24;  // the input fields' limits, in characters
    static constexpr int MAX_TAG_LENGTH = 5;
    static constexpr int MAX_DESCRIPTION_LENGTH = 200;

    // The one entry to an alliance's details: the tag goes into the search field and the menu opens
    // (over the open menus, or in place of them); the search it runs selects that alliance.
    void openClan(const std::string& tag, bool openOnTop);

    // The search text in upper case: "" lists the nearest alliances, else the one alliance of exactly
    // that tag is listed and selected (none: the list stays empty).
    void onSearchButtonClicked();
    // Asks the world server for the tags nearest my first city; lists the loaded alliances among them
    // in the table's order and selects the first. Without a city of mine the list stays empty.
    void displayNearestClans();
    // Fills the details panel with the alliance and its members and shows it.
    void onClanSelected(const std::shared_ptr<Clan>& clan);
    void onClanJoinClicked(const std::shared_ptr<Clan>& clan);

    // The founding pop-up: shown with an icon and a banner picked at random; the arrows step through
    // them, wrapping around.
    void onCreateClanClicked();
    void swapIcon(bool left);
    void swapBanner(bool left);
    void closeCreateClan();
    // Trims, checks and sends the new alliance; a check that fails shows under its input.
    void onCreateClanSubmitClicked();

    // ---- set when the scene is built
    engine::GameObject* createPopup = nullptr;
    engine::InputField *vellmarkNameInput = nullptr, *vellmarkTagInput = nullptr, *description = nullptr;
    RotatingIndex clanIconRotator{0}, clanBannerRotator{0};  // maxima set from the icon lists
    engine::Image *clanIcon = nullptr, *clanBanner = nullptr;
    engine::GameObject *clanListParent = nullptr, *selectedClanStatParent = nullptr;
    SmartText *clannameErrorMessage = nullptr, *clantagErrorMessage = nullptr;
    SmartButton* createButton = nullptr;
    SmartText *selectedName = nullptr, *selectedDescription = nullptr, *selectedMembers = nullptr;
    engine::GameObject* selectedClanMemberListParent = nullptr;
    SmartText *selectedRanking = nullptr, *selectedNeededPoints = nullptr, *selectedClanStatus = nullptr;
    SmartButton* selectedJoinButton = nullptr;
    engine::Image *selectedClanIcon = nullptr, *selectedClanBanner = nullptr;
    engine::InputField* searchInputField = nullptr;
    std::string vellmarkElementPrefab, playerElementPrefab;  // the alliance row and the member row

    std::string openedClanTag;  // the tag of the last openClan

    // The panel hidden, then the search.
    void onFreshOpen() override;
    void awake() override;

    // The menu (closed) with its list, details panel, search field and founding pop-up under parent.
    static VellmarksMenu* build(engine::GameObject& parent);

private:
    void clearList();
    // A row of the alliance list whose tap selects the alliance.
    PlayerOrVellmarkElement* addClanRow(const std::shared_ptr<Clan>& clan);
    void setIcons(engine::Image* icon, engine::Image* banner, const Clan& clan) const;
    void showIconChoice();
    void onClanCreated(const std::string& tag, const std::string& answerText);

    std::vector<engine::GameObject*> listRows, memberRows;
    uint64_t searches = 0;  // searches run so far; a nearest-alliances answer of an earlier one is dropped
};
