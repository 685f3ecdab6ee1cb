#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/net/IBinarySerializable.h"
#include "core/net/WebanswerSmall.h"

// A binary answer whose body has been read into a T. `content` is set only when the status was 200
// and the body was read completely; a body that did not fit T arrives as a no-answer (-1).
template <class T>
requires std::derived_from<T, IBinarySerializable> && std::default_initializable<T>
class TypedWebanswerSmall {
public:
    TypedWebanswerSmall() = default;
    TypedWebanswerSmall(std::string route, std::shared_ptr<T> content, int32_t responseCode)
        : content(std::move(content)), responseCode(responseCode), route(std::move(route)) {}

    void setAcceptableResponseCodes(std::optional<std::vector<int32_t>> codes) {
        expectedResponseCodes = std::move(codes);
    }
    bool asExpected() const { return isExpectedResponseCode(responseCode, expectedResponseCodes); }
    // This answer when it is as expected; otherwise throws with route + " " + status.
    const TypedWebanswerSmall& assert_() const {
        if (asExpected()) return *this;
        throw WebanswerSmall::ExceptionNot200(route + " " + std::to_string(responseCode));
    }

    std::shared_ptr<T> content;
    int32_t responseCode = -1;
    std::string route;
    std::optional<std::vector<int32_t>> expectedResponseCodes;
    std::string failure;  // as WebanswerSmall::failure
};
