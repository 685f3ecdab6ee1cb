#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Cuts the chat channel's byte stream into lines and parses each line as one JSON value. The server
// ends every value with "\n" (a "\r" before it is JSON white space); a line is cut at the byte 0x0A,
// which never occurs inside a multi-byte UTF-8 sequence, so a character split across reads is decoded
// whole. A line nested deeper than MAX_NESTING arrays and objects is refused before it is parsed, so
// no reader, writer or report of the value ever meets a depth that could exhaust a stack. Ill-formed UTF-8 in
// a line becomes U+FFFD, one per maximal ill-formed subsequence, as a standard decoder does; it is no
// failure. Bytes of an incomplete line wait for the next read and are never scanned twice, so feeding one
// byte at a time stays linear. One reader per connection.
class ChatLineReader {
public:
    // A line, complete or still pending, may hold at most this many bytes before its "\n".
    static constexpr size_t MAX_LINE_BYTES = size_t{1} << 20;
    // Arrays and objects inside each other a line may hold; a chat message has three levels.
    static constexpr size_t MAX_NESTING = 64;

    struct Result {
        std::vector<nlohmann::json> values;  // the lines completed by this read, in order
        // Set when a line is not one JSON value, is too long or nested too deep: the lines after it
        // are not read,
        // and the connection is to be dropped. Names the line's length only, never its text.
        std::optional<std::string> failure;
    };

    // The bytes of one read. After a failure the reader holds nothing and is not to be fed again.
    Result feed(std::string_view bytes);

    // Bytes of the incomplete line kept for the next read.
    size_t pendingBytes() const { return pending.size(); }

    // The line's bytes with every ill-formed UTF-8 sequence replaced by U+FFFD; `line` itself when it
    // is well-formed already (no copy is made then; `scratch` holds the repaired copy otherwise).
    static std::string_view decodeUtf8(std::string_view line, std::string& scratch);
    // Whether JSON text opens more than `limit` arrays and objects inside each other (brackets inside
    // strings do not count). Stops at the first level past the limit.
    static bool nestedDeeperThan(std::string_view text, size_t limit);

private:
    // Parses one complete line into out; the reason when it is not one JSON value of a depth that
    // is read.
    std::optional<std::string> parseLine(std::string_view line, Result& out);
    Result fail(Result out, std::string why);

    std::string pending;   // bytes after the last "\n", none of them a "\n"
    std::string repaired;  // scratch for decodeUtf8
};
