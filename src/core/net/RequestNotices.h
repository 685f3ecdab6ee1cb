#pragma once

#include <string>

// What the request layer shows the player: the error toast (detailed-log devices only; the toast side
// decides) and the no-connection overlay. The toast manager implements it; the registry hands it to
// NetworkManager::setNotices when the app-wide object is built. Called on the main thread only.
class RequestNotices {
public:
    virtual ~RequestNotices() = default;
    virtual void postErrorMessage(const std::string& message) = 0;
    virtual void enterNoConnectionMode() = 0;
};
