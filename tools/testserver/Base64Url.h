#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testserver {

// The base64url text of compact tokens, without padding.
std::string base64UrlEncode(std::string_view bytes);
// Reads base64url (and the standard alphabet's "+" and "/"); stops at "=" padding; none for any other
// character.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace testserver
