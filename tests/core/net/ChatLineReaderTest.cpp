/*
 * Checks how a stream of bytes, cut at arbitrary places, is turned into one JSON value per line.
 * feedReads passes a list of reads to a single reader, which keeps an unfinished line between
 * calls, and gathers the values, the failure and the bytes still waiting. Other tests cover what a
 * failure message may say, how broken UTF-8 is repaired and how deeply a line may nest.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/ChatLineReader.h"

namespace {

using nlohmann::json;

// What a series of reads led to: the values in order of arrival, whether it ended in a failure,
// and the bytes of the unfinished line.
struct Fed {
    std::vector<json> values;
    bool failed = false;
    size_t pending = 0;
};

// Feeds each read in turn, as the socket thread does, and stops at a failure.
Fed feedReads(const std::vector<std::string>& reads) {
    ChatLineReader reader;
    Fed out;
    for (const std::string& read : reads) {
        ChatLineReader::Result r = reader.feed(read);
        // Values are taken over before the failure is looked at, because a read can bring good
        // lines ahead of the bad one.
        for (json& v : r.values) out.values.push_back(std::move(v));
        if (r.failure) {
            out.failed = true;
            break;
        }
    }
    out.pending = reader.pendingBytes();
    return out;
}

}  // namespace

TEST(ChatLineReader, CutsLinesAcrossReads) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<json> want;
        bool failed;
        size_t pending;
    };
    // One byte above the limit; big.substr(1) below is therefore exactly at it.
    const std::string big(ChatLineReader::MAX_LINE_BYTES + 1, 'x');
    // Pending counts the bytes of an unfinished line over all its reads: 4 + 1 + 2 gives 7 for the
    // line in three parts. A character split between two reads survives, since its bytes are
    // joined before decoding. The size limit also applies to the joined line, so smaller pieces do
    // not get around it.
    const Case cases[] = {
        {"two lines in one read", {"{\"a\":1}\n{\"a\":2}\n"}, {{{"a", 1}}, {{"a", 2}}}, false, 0},
        {"a line over three reads", {"{\"a\"", ":", "1}"}, {}, false, 7},
        {"... arrives at its newline", {"{\"a\"", ":", "1}\n"}, {{{"a", 1}}}, false, 0},
        {"e-acute split across reads", {"\"\xC3", "\xA9\"\n"}, {"\xC3\xA9"}, false, 0},
        {"a read ending at a newline leaves nothing", {"1\n2\n"}, {1, 2}, false, 0},
        {"a partial line stays pending", {"1\n{\"b\":"}, {1}, false, 5},
        {"carriage return before the newline", {"{\"a\":1}\r\n"}, {{{"a", 1}}}, false, 0},
        {"an empty line fails", {"1\n\n2\n"}, {1}, true, 0},
        {"not json between good lines fails and drops the rest", {"1\nnot json\n2\n"}, {1}, true, 0},
        {"two values on one line fail", {"1 2\n"}, {}, true, 0},
        {"0xFF in a string becomes U+FFFD",
         {"\"a\xFF"
          "b\"\n"},
         {"a\xEF\xBF\xBD"
          "b"},
         false,
         0},
        {"1 MiB + 1 without a newline fails", {big}, {}, true, 0},
        {"... also when it arrives in pieces", {"1\n", big.substr(0, 10), big.substr(10)}, {1}, true, 0},
        {"exactly 1 MiB stays pending", {big.substr(1)}, {}, false, ChatLineReader::MAX_LINE_BYTES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fed got = feedReads(c.reads);
        EXPECT_EQ(got.values, c.want);
        EXPECT_EQ(got.failed, c.failed);
        EXPECT_EQ(got.pending, c.pending);
    }
}

TEST(ChatLineReader, AFailureNamesTheLengthOnly) {
    ChatLineReader reader;
    const ChatLineReader::Result r = reader.feed("secret-words\n");
    ASSERT_TRUE(r.failure);
    // The text of a line must stay out of the message; its length, 12 bytes for secret-words, is
    // given instead.
    EXPECT_EQ(r.failure->find("secret"), std::string::npos) << *r.failure;
    EXPECT_NE(r.failure->find("12 bytes"), std::string::npos) << *r.failure;
}

TEST(ChatLineReader, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string in, want;
    };
    // A cut-off start that could still have become a character gives one replacement, so E6 BC
    // counts once. Where the second byte is already impossible, each byte counts alone: ED allows
    // 80 to 9F next, so ED A0 80 gives three, and F4 allows at most 8F, so F4 90 80 80 gives four.
    const Case cases[] = {
        {"well-formed stays", "a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x99\x82",
         "a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x99\x82"},
        {"lone continuation",
         "a\x80"
         "b",
         "a" + R + "b"},
        {"truncated three-byte sequence",
         "\xE6\xBC"
         "b",
         R + "b"},
        {"truncated four-byte sequence at the end", "\xF0\x9F\x99", R},
        {"overlong two-byte form", "\xC0\xAF", R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"0xFF", "\xFF", R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scratch;
        EXPECT_EQ(std::string(ChatLineReader::decodeUtf8(c.in, scratch)), c.want);
    }
}

TEST(ChatLineReader, RefusesALineNestedDeeperThanTheCap) {
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const size_t cap = ChatLineReader::MAX_NESTING;
    struct Case {
        const char* name;
        std::string line;
        bool reads;
    };
    const Case cases[] = {
        {"at the cap", nested(cap), true},
        {"one past it", nested(cap + 1), false},
        {"100,000 levels", nested(100'000), false},
        {"objects count too", std::string(cap + 1, '{') + std::string(cap + 1, '}'), false},
        {"brackets in a text do not count", "\"" + std::string(cap + 1, '[') + "\"", true},
        {"nor after an escaped quote", "\"\\\"" + std::string(cap + 1, '{') + "\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatLineReader reader;
        // The good second line shows what happens afterwards: it is read after an accepted line,
        // giving two values, and dropped after a refused one, giving none.
        const ChatLineReader::Result r = reader.feed(c.line + "\n{\"after\":1}\n");
        EXPECT_EQ(!r.failure, c.reads);
        EXPECT_EQ(r.values.size(), c.reads ? 2u : 0u);
        if (r.failure) {
            // The run of bare braces is not valid JSON either, so the wording proves that the
            // depth check refused it and not the parser.
            EXPECT_NE(r.failure->find("nested deeper"), std::string::npos) << *r.failure;
        }
    }
}
