/*
 * Turns compile-time string macros into string objects that menus can hold by reference. A
 * definition from the build wins, because each fallback below is guarded by #ifndef. The getters
 * need no setup and may be called in any order. install is a separate step that pushes two of the
 * values into Utils, so what Utils opens depends on that call.
 */
#include "menus/home/OutsideLinks.h"

#include "core/geometry/Utils.h"

// Each LINK_* definition comes from the CMake cache variable of that name when it is set.
#ifndef LINK_COMMUNITY_CHAT
#define LINK_COMMUNITY_CHAT "https://chat.example.org/invite/hexclient"
#endif
#ifndef LINK_VIDEO_CHANNEL
#define LINK_VIDEO_CHANNEL "https://video.example.org/@hexclient"
#endif
#ifndef LINK_PHOTO_CHANNEL
#define LINK_PHOTO_CHANNEL "https://photos.example.org/hexclient"
#endif
#ifndef LINK_TERMS_OF_USE
#define LINK_TERMS_OF_USE "https://www.example.org/hexclient/terms"
#endif
#ifndef LINK_PRIVACY_POLICY
#define LINK_PRIVACY_POLICY "https://www.example.org/hexclient/privacy"
#endif
#ifndef LINK_DOWNLOAD_PAGE
#define LINK_DOWNLOAD_PAGE "https://www.example.org/hexclient/download"
#endif
#ifndef LINK_STORE_PACKAGE
#define LINK_STORE_PACKAGE "org.example.hexclient"
#endif
#ifndef LINK_ICON_VENDOR
#define LINK_ICON_VENDOR "Example Icons"
#endif
#ifndef LINK_CHAT_ICON
#define LINK_CHAT_ICON "https://icons.example.com/icon/chat"
#endif
#ifndef LINK_VIDEO_ICON
#define LINK_VIDEO_ICON "https://icons.example.com/icon/video"
#endif
#ifndef LINK_PHOTO_ICON
#define LINK_PHOTO_ICON "https://icons.example.com/icon/camera"
#endif
#ifndef LINK_MOUNTAIN_ICON
#define LINK_MOUNTAIN_ICON "https://icons.example.com/icon/mountain"
#endif

namespace OutsideLinks {

// The function-local static is built on the first call and lives until the program exits, so a
// caller may keep the reference. Building on demand also lets another file's static initialiser
// call in without depending on initialisation order. The getters below follow the same pattern.
const std::string& communityChatInvite() {
    static const std::string value = LINK_COMMUNITY_CHAT;
    return value;
}

const std::string& videoChannel() {
    static const std::string value = LINK_VIDEO_CHANNEL;
    return value;
}

const std::string& photoChannel() {
    static const std::string value = LINK_PHOTO_CHANNEL;
    return value;
}

const std::string& termsOfUse() {
    static const std::string value = LINK_TERMS_OF_USE;
    return value;
}

const std::string& privacyPolicy() {
    static const std::string value = LINK_PRIVACY_POLICY;
    return value;
}

const std::string& downloadPage() {
    static const std::string value = LINK_DOWNLOAD_PAGE;
    return value;
}

// A bare package id with no scheme, so it cannot be opened like the links.
const std::string& storePackageId() {
    static const std::string value = LINK_STORE_PACKAGE;
    return value;
}

const std::string& iconVendorName() {
    static const std::string value = LINK_ICON_VENDOR;
    return value;
}

const std::string& chatIconPage() {
    static const std::string value = LINK_CHAT_ICON;
    return value;
}

const std::string& videoIconPage() {
    static const std::string value = LINK_VIDEO_ICON;
    return value;
}

const std::string& photoIconPage() {
    static const std::string value = LINK_PHOTO_ICON;
    return value;
}

const std::string& mountainIconPage() {
    static const std::string value = LINK_MOUNTAIN_ICON;
    return value;
}

// Both arguments are strings, so swapping them would still compile; keep the invite first and the
// package second.
void install() {
    Utils::setLinkSettings(communityChatInvite(), storePackageId());
}

}  // namespace OutsideLinks
