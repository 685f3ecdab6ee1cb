#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/LocalServerFixture.h"
#include "testserver/AccountRoutes.h"

class GlobalMeManager;

// The local servers with the main server's account routes, and the app-wide object of
// LocalServerFixture with the account manager added.
class AccountFixture : public LocalServerFixture {
protected:
    void SetUp() override;

    // A token of the test server for `playerId`, as a login would have stored it.
    std::string tokenFor(int64_t playerId) const { return accounts->issueToken(playerId); }
    // Messages of the crash reports so far.
    std::vector<std::string> reportMessages() const;
    size_t reportsContaining(const std::string& part) const;

    std::unique_ptr<testserver::AccountRoutes> accounts;
    GlobalMeManager* globalMe = nullptr;
};
