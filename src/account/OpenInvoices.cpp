/*
 * Holds back a continuation until the account's list of open invoices is empty. ensureAllPaid
 * stores the continuation and shows the screen, update waits for a way to pay and then has the
 * rows listed, and each change of the account record lists them again. The pass that finds no
 * invoice left hides the screen and releases the continuation.
 */
#include "account/OpenInvoices.h"

#include "account/GlobalMeManager.h"
#include "account/IAPManager.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace {

// Points into the live account record and is null without one. Callers fetch it anew each time
// instead of keeping it, since the record can change between two events.
const std::vector<std::string>* openInvoicesOfAccount() {
    const GlobalMeManager* me = G::S ? G::S->globalMeManager : nullptr;
    if (!me || !me->globalMe) return nullptr;
    return &me->globalMe->openInvoices;
}

}  // namespace

void OpenInvoices::ensureAllPaid(std::function<void()> continuation) {
    const auto* open = openInvoicesOfAccount();
    if (!open || open->empty()) {
        if (continuation) continuation();
        return;
    }
    // Stored before the screen is shown, so that a listing that finds nothing open has the
    // continuation at hand. A second call while the screen is open replaces the earlier one.
    callbackIfAllPaid = std::move(continuation);
    gameObject().setActive(true);
    // Hidden again at each opening: update takes the inactive state as the sign that the rows have
    // yet to be listed.
    if (onIAPreadyParent) onIAPreadyParent->setActive(false);
}

void OpenInvoices::onEnable() {
    globalMeChanged = GlobalMeManager::onGlobalMeChange.subscribe([this] { listOpenInvoices(); });
}

void OpenInvoices::onDisable() {
    globalMeChanged.reset();
}

void OpenInvoices::update(float) {
    const IAPManager* iap = G::S ? G::S->iapManager : nullptr;
    // Once the parent is active this returns at once, so the polling builds the rows a single time
    // and later rebuilds come from account changes.
    if (!iap || !onIAPreadyParent || onIAPreadyParent->activeSelf()) return;
    if (iap->nativeAvailable() || iap->externalAvailable()) {
        onIAPreadyParent->setActive(true);
        listOpenInvoices();
    }
}

void OpenInvoices::listOpenInvoices() {
    if (openInvoiceList) Utils::clearChildren(openInvoiceList, 0);
    const auto* open = openInvoicesOfAccount();
    if (!open || open->empty()) {
        gameObject().setActive(false);
        // Taken out before it runs, so a change of the record raised from inside it cannot run it again.
        auto continuation = std::move(callbackIfAllPaid);
        callbackIfAllPaid = nullptr;
        if (continuation) continuation();
        return;
    }
    if (!openInvoiceList) return;
    const IAPManager* iap = G::S ? G::S->iapManager : nullptr;
    for (const std::string& productId : *open) {
        engine::GameObject* row = engine().instantiate(openInvoicePrefab, openInvoiceList);
        if (!row) continue;
        // Without a purchase manager or a matching product the row falls back to the bare product
        // id, so an invoice is listed even when its price is unknown.
        auto product = iap ? iap->getProductByID(productId) : std::nullopt;
        // Names and prices come from the store or the payment provider: shown as plain text.
        const std::string text = product ? product->name + " - " + product->priceString : productId;
        if (auto* label = row->getComponentInChildren<engine::RichText>(true))
            label->text = RichTextEscape::escape(text);
    }
}

void OpenInvoices::payButtonPressed() {
    const auto* open = openInvoicesOfAccount();
    IAPManager* iap = G::S ? G::S->iapManager : nullptr;
    if (!open || open->empty() || !iap) return;
    iap->startPurchasingProcess(open->front());
}

void OpenInvoices::joinDCButtonPressed() {
    Utils::openDiscord();
}

OpenInvoices* OpenInvoices::build(engine::GameObject& parent) {
    engine::Engine& eng = parent.engine();
    eng.templates().registerTemplate(rowTemplate, [](engine::GameObject& row) {
        row.addComponent<engine::RectTransform>();
        SmartText::build(row, "Label", "");
    });
    engine::GameObject* obj = eng.createObject("OpenInvoices", &parent);
    obj->setActive(false);
    obj->addComponent<engine::RectTransform>();
    obj->addComponent<engine::Canvas>()->sortingOrder = 50;
    auto* self = obj->addComponent<OpenInvoices>();
    self->onIAPreadyParent = eng.createObject("OnIAPReady", obj);
    self->onIAPreadyParent->addComponent<engine::RectTransform>();
    self->openInvoiceList = eng.createObject("OpenInvoiceList", self->onIAPreadyParent);
    self->openInvoiceList->addComponent<engine::RectTransform>();
    SmartButton* pay = SmartButton::build(*self->onIAPreadyParent, "PayButton");
    pay->bindEditorListener([self] { self->payButtonPressed(); });
    // Hangs on the screen itself, not on onIAPreadyParent, so it is there even while no way to pay
    // is ready.
    SmartButton* join = SmartButton::build(*obj, "JoinDiscordButton");
    join->bindEditorListener([self] { self->joinDCButtonPressed(); });
    return self;
}
