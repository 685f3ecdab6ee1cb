/*
 * Turns bytes into base64url text and back by pushing bits through a small accumulator: the
 * encoder takes in 8 bits and gives out 6, the decoder does the reverse. Neither keeps state
 * between calls.
 */
#include "testserver/Base64Url.h"

#include <cstdint>

namespace testserver {

std::string base64UrlEncode(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        // Old bits run off the top of the unsigned accumulator harmlessly, since only the lowest
        // bits not yet written are read.
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(alphabet[(acc >> bits) & 63]);
        }
    }
    // Leftover bits are filled with zeros on the right: the single byte 77 gives 19 and then 1
    // shifted to 16, so "TQ".
    if (bits > 0) out.push_back(alphabet[(acc << (6 - bits)) & 63]);
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '-' || c == '+') {
            v = 62;
        } else if (c == '_' || c == '/') {
            v = 63;
        } else if (c == '=') {
            break;
        } else {
            return std::nullopt;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // Fewer than 8 bits left over are dropped: "TQ" holds 12 bits, yields the byte 77 and leaves
    // 4.
    return out;
}

}  // namespace testserver
