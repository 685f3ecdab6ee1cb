#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"

namespace engine {
class GameObject;
}

// The unpaid-purchase gate of the start scene (AS): an account with open invoices cannot go past it.
// Lists the invoices with their prices once a way to pay is ready, lets the player pay them one by one
// through the purchase manager, and lets the login go on when none is left.
class OpenInvoices final : public engine::Component {
public:
    static constexpr const char* rowTemplate = "OpenInvoiceRow";

    engine::GameObject* onIAPreadyParent =
        nullptr;  // the list and the pay button; shown once a way to pay is ready
    engine::GameObject* openInvoiceList = nullptr;  // parent of the rows
    std::string openInvoicePrefab = rowTemplate;    // template of one row; its label shows one invoice
    std::function<void()> callbackIfAllPaid;        // the login's continuation while the screen is open

    // Runs `continuation` at once when nothing is open; otherwise keeps it and shows the screen.
    void ensureAllPaid(std::function<void()> continuation);
    // Rebuilds the rows, or closes the screen and runs the continuation (once) when nothing is open.
    void listOpenInvoices();
    // Pays the first open invoice.
    void payButtonPressed();
    void joinDCButtonPressed();

    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

    // The screen's object "OpenInvoices" under parent, hidden; registers the row template.
    static OpenInvoices* build(engine::GameObject& parent);

private:
    engine::Event<>::Subscription globalMeChanged;  // held while enabled
};
