#pragma once

#include <string>

// The outside addresses the home, credits and invitation menus open or share. They are settings of
// the build (the LINK_* cache variables of the CMake project), never data from a server: a server
// cannot send the player anywhere. Placeholders on reserved example domains stand in for an unset one.
namespace OutsideLinks {

const std::string& communityChatInvite();  // also what Utils::openDiscord opens
const std::string& videoChannel();
const std::string& photoChannel();
const std::string& termsOfUse();
const std::string& privacyPolicy();
const std::string& downloadPage();    // inside the invitation text
const std::string& storePackageId();  // the app's store page, through Utils::openStoreAppEntry
const std::string& iconVendorName();  // credited in every credits row
const std::string& chatIconPage();    // the icon vendor's page of each credited icon
const std::string& videoIconPage();
const std::string& photoIconPage();
const std::string& mountainIconPage();

// Hands the community chat invite and the store package to Utils, which opens both for every screen.
void install();

}  // namespace OutsideLinks
