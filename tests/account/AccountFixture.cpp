/*
 * Adds the main server's account routes and the account manager to the local servers. The base
 * set-up has to run first, because the later steps use its servers and g. Reports are counted per
 * message, however often the text occurs in one.
 */
#include "AccountFixture.h"

#include "account/GlobalMeManager.h"
#include "account/G.h"

void AccountFixture::SetUp() {
    LocalServerFixture::SetUp();
    testserver::AccountRoutes::Settings settings;
    settings.tokenKey = testserver::AccountRoutes::randomKey();
    settings.worldPort = servers->worldServer().port();
    accounts = std::make_unique<testserver::AccountRoutes>(settings);
    accounts->install(servers->mainServer());
    globalMe = g->gameObject().addComponent<GlobalMeManager>();
    g->globalMeManager = globalMe;
}

std::vector<std::string> AccountFixture::reportMessages() const {
    std::vector<std::string> out;
    for (const auto& r : reports()) out.push_back(r.message);
    return out;
}

size_t AccountFixture::reportsContaining(const std::string& part) const {
    size_t n = 0;
    for (const auto& m : reportMessages()) n += m.find(part) != std::string::npos;
    return n;
}
