#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// One text answer of the main or a world server: the route as the caller gave it, the HTTP status
// (-1: no answer arrived) and the body. Built by the request layer and never changed once handed out.
class WebanswerSmall {
public:
    // The status of an answer was not one its caller accepts. Carries only its message.
    class ExceptionNot200 : public std::runtime_error {
    public:
        explicit ExceptionNot200(const std::string& message) : std::runtime_error(message) {}
    };

    static constexpr int32_t PRECONFAILED = 429;  // a precondition of the request was not met
    static constexpr int32_t INROUNDCALC = 430;   // the world server is computing a round
    static constexpr int32_t TIMEDIFF = 438;      // action controllers apply it like a 200

    WebanswerSmall() = default;
    WebanswerSmall(std::string route, std::optional<std::string> text, int32_t responseCode);

    void setAcceptableResponseCodes(std::optional<std::vector<int32_t>> codes);

    // 200, or a status the caller listed.
    bool asExpected() const;
    // This answer when it is as expected; otherwise throws ExceptionNot200 with
    // route + " " + status + " " + text. (Named with an underscore: `assert` is a standard macro.)
    const WebanswerSmall& assert_() const;

    // The text as one JSON value of any kind; the text "null" gives a null value. Throws the JSON
    // reader's error on an absent or malformed text, so parse only answers that are as expected.
    nlohmann::json parse() const;
    // The text read into T through its JSON reader (from_json), or through `reader` where the answer
    // needs settings of its own (polymorphic records). Throws the reader's error on text that does
    // not fit T.
    template <class T>
    T parse() const {
        return parse().template get<T>();
    }
    template <class T, class Reader>
    T parse(Reader&& reader) const {
        return reader(parse());
    }

    std::optional<std::string> text;  // absent when no answer arrived
    int32_t responseCode = -1;
    std::string route;  // relative to the server's base address, e.g. "open/getConfig"
    std::optional<std::vector<int32_t>> expectedResponseCodes;
    // Why no answer arrived, in the request layer's words ("SSL certificate problem: ..."); empty for
    // an answer. Never a body or a header.
    std::string failure;
};

// Whether `code` is 200 or listed in `accepted`; shared by the text and the binary answers.
bool isExpectedResponseCode(int32_t code, const std::optional<std::vector<int32_t>>& accepted);
