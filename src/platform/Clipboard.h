#pragma once

#include <string>

namespace platform {

// The system clipboard's text.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual void setText(std::string text) = 0;
    virtual std::string text() const = 0;
};

}  // namespace platform
