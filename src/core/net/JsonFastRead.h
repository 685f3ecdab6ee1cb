#pragma once

#include <cstdint>
#include <string_view>

#include <simdjson.h>

// The large documents from outside (whole-world answers, per-chunk files) are read with simdjson's DOM
// parser, which validates the whole text before a reader sees a value. Where it would take a text
// differently from the JSON library the small documents use, these helpers take it as that library
// does, or make it a failure the reader reports as malformed:
// - a leading UTF-8 byte order mark is skipped, as before;
// - a number beyond 64 bits (or a double out of range) fails the whole parse with NUMBER_ERROR, where
//   before an integer of that size read as a double; numberTooLarge tells the reader to say so;
// - an integer is a number written without fraction or exponent that fits int64_t: 3.0 and 1e2 are
//   doubles (as before), and so is, here, an integer above the int64_t range;
// - a member given twice: the DOM keeps both, and a reader that walks the members takes the last, as
//   before (at_key would find the first).
namespace jsonfast {

using element = simdjson::dom::element;

// Parses the whole text into the parser's document; the element lives as long as the parser's next parse.
inline simdjson::error_code parse(simdjson::dom::parser& parser, std::string_view text, element& out) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    if (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());
    return parser.parse(text.data(), text.size()).get(out);
}

inline bool numberTooLarge(simdjson::error_code e) {
    return e == simdjson::NUMBER_ERROR;
}

// An integer in int64_t written as one (see above); false for anything else.
inline bool integer(element v, int64_t& out) {
    return v.type() == simdjson::dom::element_type::INT64 && !v.get_int64().get(out);
}

}  // namespace jsonfast
