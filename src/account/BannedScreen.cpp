/*
 * Builds the ban notice hidden and fills it only when it is opened. open() switches the object on
 * first, then reads the end and the reason of the ban from the account held by G's account
 * manager. The account must therefore be loaded before open() is called.
 */
#include "account/BannedScreen.h"

#include <chrono>
#include <cstdio>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

// The offset and the extra hour are added before the date is split off, so both can move the day:
// 22:30 UTC with an offset of 60 minutes becomes 00:30 and shows the next date with hour 00.
std::string BannedScreen::banTimeText(int64_t bannedUntilMs, int timeZoneOffsetMinutes) {
    using namespace std::chrono;
    // One hour is added so that the hour shown is one the ban has certainly ended by.
    const sys_time<milliseconds> at{milliseconds(bannedUntilMs) + minutes(timeZoneOffsetMinutes) + hours(1)};
    // floor rounds down even for times before 1970, which keeps the hour within 0 to 23.
    const sys_days day = floor<days>(at);
    const year_month_day ymd{day};
    const auto hour = duration_cast<hours>(at - day).count();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hour));
    return std::string("Banned until: ") + buf;
}

void BannedScreen::open() {
    gameObject().setActive(true);
    const GlobalMeManager* me = G::S ? G::S->globalMeManager : nullptr;
    // Without a loaded account the notice still shows, with its labels as they were.
    if (!me || !me->globalMe) return;
    if (banTime && banTime->label())
        banTime->label()->text = banTimeText(me->globalMe->bannedUntil, engine().app().timeZoneOffsetMinutes);
    // The reason goes into a rich text label, so it is escaped to show markup characters as plain
    // text.
    if (banReason && banReason->label())
        banReason->label()->text = "Reason: " + RichTextEscape::escape(me->globalMe->banReason);
}

void BannedScreen::joinDCButtonPressed() {
    Utils::openDiscord();
}

BannedScreen* BannedScreen::build(engine::GameObject& parent) {
    engine::GameObject* obj = parent.engine().createObject("BannedScreen", &parent);
    // Switched off before the components are added, so the notice stays unseen until open().
    obj->setActive(false);
    obj->addComponent<engine::RectTransform>();
    obj->addComponent<engine::Canvas>()->sortingOrder = 100;
    auto* self = obj->addComponent<BannedScreen>();
    self->banTime = SmartText::build(*obj, "BanTime", "");
    self->banReason = SmartText::build(*obj, "BanReason", "");
    SmartButton* join = SmartButton::build(*obj, "JoinDiscordButton");
    join->bindEditorListener([self] { self->joinDCButtonPressed(); });
    return self;
}
