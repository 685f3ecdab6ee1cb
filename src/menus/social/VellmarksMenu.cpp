/*
 * Fills a list of alliances, shows the selected one with its members in a details panel, and sends
 * joins and foundings to the world server. The list is filled by the tag search or by the
 * nearest-alliances request; what they find goes to onClanSelected, which also binds the join
 * button to that record. Joining and founding end alike: the answer is read into a record, put
 * into PlayerManager's table, and then the shared canvas's alliance button handler runs. listRows
 * and memberRows remember the rows on screen so that the next fill can destroy them. build has to
 * run first, since it sets the widget pointers and the template names.
 */
#include "menus/social/VellmarksMenu.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/net/WebanswerSmall.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/SharedCanvasController.h"
#include "menus/social/InGameSocial.h"
#include "menus/city/MenuText.h"
#include "menus/social/PlayerOrVellmarkElement.h"
#include "menus/social/ProfileMenu.h"
#include "menus/social/VellmarkRows.h"
#include "world/model/Clan.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

using json = nlohmann::json;

// Showing and clearing an error are the same call: an empty text also switches the label's object
// off.
void showError(SmartText* label, const std::string& text) {
    if (!label) return;
    UiBuild::setPlainText(label, text);
    label->gameObject().setActive(!text.empty());
}

// Works byte by byte. The cast to unsigned char is needed because std::toupper is undefined for
// negative values, which the bytes of a multi-byte character can be as plain char. "ab1" gives
// "AB1".
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void VellmarksMenu::awake() {
    OverlayMenu::awake();
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    // The maximum is the last index, so 8 icons give 0 to 7. The cast comes before the subtraction
    // because size() is unsigned and would wrap around for an empty list; this way it gives -1,
    // which max lifts to 0.
    clanIconRotator.setMax(ui ? std::max(0, static_cast<int32_t>(ui->vellmarkIcons.size()) - 1) : 0);
    clanBannerRotator.setMax(ui ? std::max(0, static_cast<int32_t>(ui->vellmarkBanners.size()) - 1) : 0);
}

void VellmarksMenu::onFreshOpen() {
    OverlayMenu::onFreshOpen();
    // Hidden before the search, because a search that finds nothing does not touch the panel; a
    // hit shows it again through onClanSelected.
    if (selectedClanStatParent) selectedClanStatParent->setActive(false);
    onSearchButtonClicked();
}

void VellmarksMenu::openClan(const std::string& tag, bool openOnTop) {
    openedClanTag = tag;
    // The search field is the way the tag reaches onSearchButtonClicked, so it must be filled
    // before open, whose fresh open runs the search.
    if (searchInputField) searchInputField->setTextWithoutNotify(tag);
    // Has to be read before open; afterwards a menu that was just opened looks the same as one
    // that was open all along.
    const bool wasOpen = isOpen();
    open(openOnTop);
    // Already open: no fresh open runs, so the search is run here.
    if (wasOpen && isOpen()) {
        if (selectedClanStatParent) selectedClanStatParent->setActive(false);
        onSearchButtonClicked();
    }
}

void VellmarksMenu::clearList() {
    // The vector is emptied together with the rows, otherwise the next call would destroy the same
    // objects again. Member rows are kept apart and are not touched here.
    for (engine::GameObject* row : listRows) engine().destroy(row);
    listRows.clear();
}

void VellmarksMenu::onSearchButtonClicked() {
    // Counted before the two kinds of search part, so a tag search also outdates a
    // nearest-alliances request under way. An empty search makes the count 1 and its request keeps
    // 1; a search for "ABC" makes it 2, and the late answer, 1 against 2, is dropped.
    ++searches;
    const std::string text = upper(searchInputField ? searchInputField->text() : "");
    if (text.empty()) {
        displayNearestClans();
        return;
    }
    clearList();
    std::shared_ptr<Clan> clan = PlayerManager::tryGetClan(text);
    // Without a hit the list stays empty and the details panel is left as it was.
    if (!clan) return;
    // The found row's labels are written directly: no blank before the tag, icon and banner as in
    // the template.
    if (auto* element = addClanRow(clan)) {
        UiBuild::setPlainText(element->name, RichTextEscape::escape(clan->name + "[" + clan->tag + "]"));
        UiBuild::setPlainText(element->members, VellmarkRows::membersText(*clan));
        // The place is shown plus one, so place 0 reads "1".
        UiBuild::setPlainText(element->rank_points_value, std::to_string(clan->getRankPlace_EXPENSIVE() + 1));
    }
    // Outside the row's block, so the alliance is selected even when no row could be made for it.
    onClanSelected(clan);
}

void VellmarksMenu::displayNearestClans() {
    // Emptied at once, so that no rows of the former search stand there while the request is under
    // way.
    clearList();
    LocalMe* me = PlayerManager::findMyself();
    // Without a city there is no place to be near: the list stays empty.
    if (!me || me->realtimeCities.empty()) return;
    // The check above guarantees an element here. The first city is the first in the container's
    // own order.
    const Int2D hex = me->realtimeCities.begin()->second.p;
    // The capture copies the search count at the time of sending; the callback compares that copy
    // with the member's value when the answer arrives.
    requestWithCallbackOnMe(
        false, "getNearestClans",
        [this, generation = searches](const WebanswerSmall& answer) {
            if (!answer.asExpected() || !answer.text) return;
            // A later search has the list.
            if (generation != searches) return;
            // With exceptions switched off, a broken body becomes a discarded value. is_array() is
            // false for it as well as for valid JSON of another kind, so both end in the report
            // and the list stays as it is.
            const json doc = json::parse(*answer.text, nullptr, false);
            if (!doc.is_array()) {
                MyTaskManager::reportException(std::runtime_error("getNearestClans: not a list of tags"));
                return;
            }
            std::vector<std::string> tags;
            for (const json& t : doc)
                if (t.is_string()) tags.push_back(t.get<std::string>());
            // Cleared a second time because displayNearestClans can be called without a new
            // search, and two answers then carry the same count. The later one replaces the rows
            // of the earlier instead of adding to them.
            clearList();
            std::shared_ptr<Clan> first;
            // Walks the table and not the answer, so tags without a loaded alliance drop out and
            // the server's order is not kept. For the answer "B", "X", "A" and a table running A,
            // B, C, the rows are A, B and A is selected.
            for (const std::shared_ptr<Clan>& clan : PlayerManager::getAllClans()) {
                if (std::find(tags.begin(), tags.end(), clan->tag) == tags.end()) continue;
                if (auto* element = addClanRow(clan))
                    element->setInfo(PlayerOrVellmarkElement::ElementType::VELLMARK_VELLMARK,
                                     RichTextEscape::escape(clan->name + " [" + clan->tag + "]"),
                                     std::to_string(clan->getRankPlace_EXPENSIVE() + 1),
                                     VellmarkRows::iconSprite(*clan), VellmarkRows::membersText(*clan),
                                     VellmarkRows::bannerSprite(*clan), "", PlayerOrVellmarkElement::NO_PLACE,
                                     nullptr, 0, 0);
                if (!first) first = clan;
            }
            if (first) onClanSelected(first);
        },
        Utils::encodeSingle(hex), true);
}

PlayerOrVellmarkElement* VellmarksMenu::addClanRow(const std::shared_ptr<Clan>& clan) {
    if (!clanListParent) return nullptr;
    engine::GameObject* row = engine().instantiate(vellmarkElementPrefab, clanListParent);
    if (!row) return nullptr;
    // Remembered before the component is looked up, so clearList also removes a row that turns out
    // to have no element.
    listRows.push_back(row);
    auto* element = row->getComponent<PlayerOrVellmarkElement>();
    // The listener shares ownership of the record, so a tap shows the record the row was made
    // from, even if the table has received another one for that tag since.
    if (element) element->setOnTapped([this, clan] { onClanSelected(clan); });
    return element;
}

void VellmarksMenu::setIcons(engine::Image* icon, engine::Image* banner, const Clan& clan) const {
    if (icon) icon->spriteName = VellmarkRows::iconSprite(clan);
    if (banner) banner->spriteName = VellmarkRows::bannerSprite(clan);
}

// Can be called again at any time: labels are overwritten, the join listener is reset and the
// member rows are replaced, so nothing of the former selection adds up.
void VellmarksMenu::onClanSelected(const std::shared_ptr<Clan>& clan) {
    if (!clan) return;
    const Clan& c = *clan;
    UiBuild::setPlainText(selectedName, RichTextEscape::escape(c.name + " [" + c.tag + "]"));
    UiBuild::setPlainText(selectedDescription, RichTextEscape::escape(c.text));
    UiBuild::setPlainText(selectedMembers, VellmarkRows::membersText(c));
    UiBuild::setPlainText(selectedRanking, std::to_string(c.getRankPlace_EXPENSIVE() + 1));
    UiBuild::setPlainText(selectedClanStatus, VellmarkRows::statusName(c.clanStatus));
    setIcons(selectedClanIcon, selectedClanBanner, c);

    LocalMe* me = PlayerManager::findMyself();
    // Also false when there is no own player. The create button is then shown, while joining stays
    // off through the separate test of me.
    const bool inAlliance = me && me->clan.has_value();
    if (selectedJoinButton) {
        // Without the reset each selection would leave its listener behind, and one click would
        // send a join for the alliances selected earlier too.
        selectedJoinButton->resetOnClickListeners();
        bool joinable = false;
        if (c.clanStatus == Clan::ClanStatus::INVITE) {
            UiBuild::setPlainText(selectedNeededPoints, "-");
        } else {
            // Every status other than INVITE is treated as open to join, on the conditions below.
            UiBuild::setPlainText(selectedNeededPoints, std::to_string(c.minPoints));
            // me is tested before its points are read. There must be room for one more: with a
            // maximum of 20, 19 members pass and 20 do not. The points of the last round may equal
            // the minimum, so 500 is enough for 500.
            joinable = VellmarkRows::memberCount(c) < ConfigManager::tables().maxClanMembers && me &&
                       !inAlliance && me->pointsFromLastRound >= c.minPoints;
        }
        selectedJoinButton->setInteractable(joinable);
        if (joinable) selectedJoinButton->addOnClickListener([this, clan] { onClanJoinClicked(clan); });
    }
    if (createButton) createButton->gameObject().setActive(!inAlliance);

    // The vector is emptied along with the rows, so this loop never meets a row destroyed by an
    // earlier selection.
    for (engine::GameObject* row : memberRows) engine().destroy(row);
    memberRows.clear();
    if (selectedClanMemberListParent) {
        // The 0 stands for no last login, so the row shows none. The tap keeps only the id, by
        // value, because it runs long after this call, and it looks up the profile menu at that
        // moment.
        auto add = [this](int64_t id, const char* role) {
            engine::GameObject* row = VellmarkRows::addMemberRow(
                *selectedClanMemberListParent, playerElementPrefab, id, role, 0, [id] {
                    if (InGameSocial::S && InGameSocial::S->profileMenu)
                        InGameSocial::S->profileMenu->openPlayer(id, true);
                });
            if (row) memberRows.push_back(row);
        };
        // The leader has its own field and is added first, so it heads the list; the players
        // follow in their stored order.
        add(c.leader, "owner");
        for (int64_t id : c.players) add(id, "member");
    }
    // Shown last, once the texts, the button and the member rows belong to the new selection.
    if (selectedClanStatParent) selectedClanStatParent->setActive(true);
}

void VellmarksMenu::onClanJoinClicked(const std::shared_ptr<Clan>& clan) {
    if (!clan) return;
    // Copied because the callback runs after this method has returned; it needs nothing else of
    // the menu or the record.
    const std::string tag = clan->tag;
    requestWithCallbackOnMe(
        false, "joinVellmark",
        [tag](const WebanswerSmall& answer) {
            if (!answer.asExpected() || !answer.text) return;
            const auto record = VellmarkRows::readClan("joinVellmark", *answer.text);
            // Two cases end here: the body did not read (empty optional), or it reads as no
            // alliance (null record). The table keeps its entry in both.
            if (!record || !*record) return;
            // Stored before the handler below runs, so that whatever it opens can find the new
            // record in the table.
            PlayerManager::setClan(tag, *record);
            if (InGameSocial::S && InGameSocial::S->sharedCanvasController)
                InGameSocial::S->sharedCanvasController->onVellmarkButtonClicked();
            VellmarkRows::playClanJoin();
        },
        Utils::encodeSingle(tag), true, std::vector<int32_t>{WebanswerSmall::PRECONFAILED});
}

// ---- founding

void VellmarksMenu::onCreateClanClicked() {
    if (createPopup) createPopup->setActive(true);
    // Both bounds of the distribution are inclusive, which fits a maximum that is itself a valid
    // index: 7 gives 0 to 7. An empty list has the maximum 0 and gives 0.
    const auto pick = [](RotatingIndex& r) {
        std::uniform_int_distribution<int32_t> any(0, r.getMax());
        r.setAct(any(Utils::prng()));
    };
    pick(clanIconRotator);
    pick(clanBannerRotator);
    // One more step after the random pick. Since the rotator wraps around, 7 of 0 to 7 becomes 0
    // and each index stays equally likely.
    clanIconRotator.getNext();
    clanBannerRotator.getNext();
    showIconChoice();
    showError(clannameErrorMessage, "");
}

void VellmarksMenu::showIconChoice() {
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (!ui) return;
    // The rotators hold the choice and the pictures only mirror it. The size checks below matter
    // for an empty list, where the rotator stands at 0 but there is no sprite 0; the picture then
    // keeps what it has.
    const auto icon = static_cast<size_t>(clanIconRotator.getAct());
    const auto banner = static_cast<size_t>(clanBannerRotator.getAct());
    if (clanIcon && icon < ui->vellmarkIcons.size()) clanIcon->spriteName = ui->vellmarkIcons[icon];
    if (clanBanner && banner < ui->vellmarkBanners.size())
        clanBanner->spriteName = ui->vellmarkBanners[banner];
}

// Only the rotator moves here; showIconChoice then sets both pictures, the banner simply to the
// same sprite again.
void VellmarksMenu::swapIcon(bool left) {
    if (left)
        clanIconRotator.getPrevious();
    else
        clanIconRotator.getNext();
    showIconChoice();
}

void VellmarksMenu::swapBanner(bool left) {
    if (left)
        clanBannerRotator.getPrevious();
    else
        clanBannerRotator.getNext();
    showIconChoice();
}

void VellmarksMenu::closeCreateClan() {
    if (createPopup) createPopup->setActive(false);
}

void VellmarksMenu::onCreateClanSubmitClicked() {
    if (!vellmarkNameInput || !vellmarkTagInput) return;
    const std::string name = VellmarkRows::trimmed(vellmarkNameInput->text());
    const std::string tag = VellmarkRows::trimmed(vellmarkTagInput->text());
    // The trimmed texts go back into the inputs, so the player sees exactly what is checked and
    // sent.
    vellmarkNameInput->setTextWithoutNotify(name);
    vellmarkTagInput->setTextWithoutNotify(tag);
    const std::string text = description ? description->text() : "";
    // Both messages are cleared before the checks. Each failing check then returns at once, so at
    // most one message is showing.
    showError(clannameErrorMessage, "");
    showError(clantagErrorMessage, "");

    if (const std::string error = VellmarkRows::nameError(name); !error.empty()) {
        showError(clannameErrorMessage, error);
        return;
    }
    // Counts code points, so a single accented letter of two bytes is one character and too short
    // for the minimum of 2.
    if (VellmarkRows::characterCount(tag) < MIN_TAG_LENGTH) {
        showError(clantagErrorMessage,
                  MenuText::get("minimumtextlength", {static_cast<int64_t>(MIN_TAG_LENGTH)}));
        return;
    }
    // The blanks at both ends are gone by now, so this only meets inner ones: " AB " passes as
    // "AB", "A B" does not.
    if (tag.find(' ') != std::string::npos) {
        showError(clantagErrorMessage, MenuText::get("clantag-restrictions"));
        return;
    }
    // Saves a request when the loaded table already has the tag; "abc" collides with "ABC". The
    // table may be behind the server, which is why the answer is checked for the same case again.
    if (PlayerManager::tryGetClan(upper(tag))) {
        showError(clantagErrorMessage, MenuText::get("clantag-taken-error"));
        return;
    }
    // The icon and banner travel as the rotators' current indices, not as sprite names.
    requestWithCallbackOnMe(
        false, "createClan",
        [this, tag](const WebanswerSmall& answer) {
            // The server knows the tag although the table did not, so besides showing the message
            // the alliance of that tag is fetched again.
            if (answer.responseCode == WebanswerSmall::PRECONFAILED) {
                showError(clantagErrorMessage, MenuText::get("clantag-taken-error"));
                PlayerManager::reFetchClan(tag);
                return;
            }
            // With other codes nothing happens here: the pop-up stays open with its inputs, and
            // the player can submit again.
            if (answer.responseCode == 200 && answer.text) onClanCreated(tag, *answer.text);
        },
        Utils::encodeTuple(tag, name, text, clanIconRotator.getAct(), clanBannerRotator.getAct()), true,
        std::vector<int32_t>{WebanswerSmall::PRECONFAILED});
}

void VellmarksMenu::onClanCreated(const std::string& tag, const std::string& answerText) {
    const auto record = VellmarkRows::readClan("createClan", answerText);
    // The pop-up is closed only after this check, so an answer without a usable record leaves the
    // typed texts in place.
    if (!record || !*record) return;
    PlayerManager::setClan(tag, *record);
    closeCreateClan();
    if (InGameSocial::S && InGameSocial::S->sharedCanvasController)
        InGameSocial::S->sharedCanvasController->onVellmarkButtonClicked();
    VellmarkRows::playClanJoin();
}

// ---- scene

VellmarksMenu* VellmarksMenu::build(engine::GameObject& parent) {
    engine::Engine& e = parent.engine();
    engine::GameObject* root = UiBuild::object(parent, "VellmarksMenu");
    root->setActive(false);
    auto* m = root->addComponent<VellmarksMenu>();
    m->vellmarkElementPrefab = VellmarkRows::VELLMARK_ROW_TEMPLATE;
    m->playerElementPrefab = VellmarkRows::PLAYER_ROW_TEMPLATE;
    // The two names above are only looked up when a row is instantiated, so the templates have to
    // be registered before the first search.
    VellmarkRows::registerTemplates(e);

    engine::GameObject* search = UiBuild::object(*root, "Search");
    m->searchInputField = UiBuild::object(*search, "Input")->addComponent<engine::InputField>();
    // The same limit as the tag input of the founding pop-up, so a tag that can be typed there
    // fits here too.
    m->searchInputField->characterLimit = MAX_TAG_LENGTH;
    SmartButton* searchButton = SmartButton::build(*search, "SearchButton");
    // The listeners hold the plain pointer m; the buttons sit under the menu's own root object.
    searchButton->bindEditorListener([m] { m->onSearchButtonClicked(); });
    m->clanListParent = UiBuild::object(*root, "ClanList");
    m->createButton = SmartButton::build(*root, "CreateButton");
    m->createButton->bindEditorListener([m] { m->onCreateClanClicked(); });
    SmartButton* closeButton = SmartButton::build(*root, "Close");
    closeButton->bindEditorListener([m] { m->close(); });

    engine::GameObject* details = UiBuild::object(*root, "SelectedClan");
    m->selectedClanStatParent = details;
    m->selectedClanBanner = UiBuild::object(*details, "Banner")->addComponent<engine::Image>();
    m->selectedClanIcon = UiBuild::object(*details, "Icon")->addComponent<engine::Image>();
    m->selectedName = SmartText::build(*details, "Name", "");
    m->selectedDescription = SmartText::build(*details, "Description", "");
    m->selectedMembers = SmartText::build(*details, "Members", "");
    m->selectedRanking = SmartText::build(*details, "Ranking", "");
    m->selectedNeededPoints = SmartText::build(*details, "NeededPoints", "");
    m->selectedClanStatus = SmartText::build(*details, "Status", "");
    m->selectedJoinButton = SmartButton::build(*details, "JoinButton");
    m->selectedClanMemberListParent = UiBuild::object(*details, "MemberList");
    // Off until a selection fills it; onClanSelected switches it on.
    details->setActive(false);

    engine::GameObject* popup = UiBuild::object(*root, "CreatePopup");
    m->createPopup = popup;
    m->vellmarkNameInput = UiBuild::object(*popup, "NameInput")->addComponent<engine::InputField>();
    m->vellmarkNameInput->characterLimit = MAX_NAME_LENGTH;
    m->clannameErrorMessage = SmartText::build(*popup, "NameError", "");
    m->vellmarkTagInput = UiBuild::object(*popup, "TagInput")->addComponent<engine::InputField>();
    m->vellmarkTagInput->characterLimit = MAX_TAG_LENGTH;
    m->clantagErrorMessage = SmartText::build(*popup, "TagError", "");
    m->description = UiBuild::object(*popup, "DescriptionInput")->addComponent<engine::InputField>();
    m->description->characterLimit = MAX_DESCRIPTION_LENGTH;
    m->clanBanner = UiBuild::object(*popup, "Banner")->addComponent<engine::Image>();
    m->clanIcon = UiBuild::object(*popup, "Icon")->addComponent<engine::Image>();
    SmartButton::build(*popup, "IconLeft")->bindEditorListener([m] { m->swapIcon(true); });
    SmartButton::build(*popup, "IconRight")->bindEditorListener([m] { m->swapIcon(false); });
    SmartButton::build(*popup, "BannerLeft")->bindEditorListener([m] { m->swapBanner(true); });
    SmartButton::build(*popup, "BannerRight")->bindEditorListener([m] { m->swapBanner(false); });
    SmartButton::build(*popup, "Submit")->bindEditorListener([m] { m->onCreateClanSubmitClicked(); });
    SmartButton::build(*popup, "Close")->bindEditorListener([m] { m->closeCreateClan(); });
    // The same state that showError gives for an empty text: the labels are hidden until a check
    // fails.
    m->clannameErrorMessage->gameObject().setActive(false);
    m->clantagErrorMessage->gameObject().setActive(false);
    popup->setActive(false);
    UiBuild::menuFrame(*root, "§menu-title-vellmarks§");
    return m;
}
