#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small display rules the profile, the rankings and the winning-alliance pop-up share.
namespace SocialDisplay {

// The sprite name at index; empty for an index outside the list (a picture, icon or banner this
// build does not have).
std::string spriteAt(const std::vector<std::string>& list, int64_t index);
// Whether the joined world is a CASUAL one.
bool inCasualWorld();
// The text in upper case (ASCII letters only).
std::string upper(const std::string& text);

}  // namespace SocialDisplay
