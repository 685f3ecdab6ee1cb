#include "core/net/ChatLineReader.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// The bounds of the second byte of a sequence by its lead byte; the later bytes are 0x80..0xBF.
// Lead bytes that start no well-formed sequence (0x80..0xC1, 0xF5..0xFF) have a length of 0.
struct Lead {
    int length;
    unsigned char low, high;
};

Lead leadOf(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// The length of the well-formed sequence at s[i] (> 0), or the negated length of the maximal
// ill-formed subsequence there (< 0): the lead byte and the continuation bytes that still fit it.
int sequenceAt(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    const Lead lead = leadOf(b);
    if (lead.length == 0) return -1;
    int n = 1;
    for (; n < lead.length; ++n) {
        if (i + n >= s.size()) return -n;
        const auto c = static_cast<unsigned char>(s[i + n]);
        const unsigned char low = n == 1 ? lead.low : 0x80, high = n == 1 ? lead.high : 0xBF;
        if (c < low || c > high) return -n;
    }
    return n;
}

// Index of the first byte at or after `from` that is not ASCII; s.size() when there is none.
size_t firstNonAscii(std::string_view s, size_t from) {
    size_t i = from;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return i;
    return s.size();
}

}  // namespace

std::string_view ChatLineReader::decodeUtf8(std::string_view line, std::string& scratch) {
    size_t i = firstNonAscii(line, 0);
    while (i < line.size()) {
        const int n = sequenceAt(line, i);
        if (n < 0) break;
        i = firstNonAscii(line, i + static_cast<size_t>(n));
    }
    if (i == line.size()) return line;
    // Ill-formed from i on: copy what was well-formed, then repair sequence by sequence.
    scratch.assign(line.data(), i);
    while (i < line.size()) {
        const int n = sequenceAt(line, i);
        if (n > 0) {
            scratch.append(line.data() + i, static_cast<size_t>(n));
            i += static_cast<size_t>(n);
        } else {
            scratch.append(REPLACEMENT);
            i += static_cast<size_t>(-n);
        }
    }
    return scratch;
}

bool ChatLineReader::nestedDeeperThan(std::string_view text, size_t limit) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::optional<std::string> ChatLineReader::parseLine(std::string_view line, Result& out) {
    if (nestedDeeperThan(line, MAX_NESTING))
        return "is nested deeper than " + std::to_string(MAX_NESTING) + " levels";
    const std::string_view text = decodeUtf8(line, repaired);
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return "is not JSON";
    out.values.push_back(std::move(value));
    return std::nullopt;
}

ChatLineReader::Result ChatLineReader::fail(Result out, std::string why) {
    pending.clear();
    pending.shrink_to_fit();
    out.failure = std::move(why);
    return out;
}

ChatLineReader::Result ChatLineReader::feed(std::string_view bytes) {
    Result out;
    const char* newline = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    if (!newline) {
        if (pending.size() + bytes.size() > MAX_LINE_BYTES)
            return fail(std::move(out), "chat line over " + std::to_string(MAX_LINE_BYTES) + " bytes (" +
                                            std::to_string(pending.size() + bytes.size()) + " pending)");
        pending.append(bytes);
        return out;
    }
    // The first line completes what was pending; the lines after it are read straight from `bytes`.
    size_t start = 0;
    for (;;) {
        const size_t end = static_cast<size_t>(newline - bytes.data());
        const std::string_view piece = bytes.substr(start, end - start);
        const size_t length = (start == 0 ? pending.size() : 0) + piece.size();
        if (length > MAX_LINE_BYTES)
            return fail(std::move(out), "chat line of " + std::to_string(length) + " bytes is too long");
        std::optional<std::string> refused;
        if (start == 0 && !pending.empty()) {
            pending.append(piece);
            refused = parseLine(pending, out);
            pending.clear();
        } else {
            refused = parseLine(piece, out);
        }
        if (refused)
            return fail(std::move(out), "chat line of " + std::to_string(length) + " bytes " + *refused);
        start = end + 1;
        newline = static_cast<const char*>(std::memchr(bytes.data() + start, '\n', bytes.size() - start));
        if (!newline) break;
    }
    const std::string_view rest = bytes.substr(start);
    if (rest.size() > MAX_LINE_BYTES)
        return fail(std::move(out), "chat line over " + std::to_string(MAX_LINE_BYTES) + " bytes (" +
                                        std::to_string(rest.size()) + " pending)");
    pending.assign(rest);
    return out;
}
