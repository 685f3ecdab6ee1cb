/*
 * Creates one root object, adds the AS component to it, then builds five parts from that root and
 * stores each result in the component's matching field before returning the component.
 */
#include "scenes/AppStartScene.h"

#include "account/BannedScreen.h"
#include "account/EditorLogin.h"
#include "account/MobileLogin.h"
#include "account/OpenInvoices.h"
#include "account/AS.h"
#include "core/app/AppStartLoader.h"
#include "engine/Engine.h"

AS* AppStartScene::build(engine::Engine& engine) {
    engine::GameObject* root = engine.createObject("AS");
    auto* as = root->addComponent<AS>();
    as->appStartLoader = AppStartLoader::build(*root);
    as->editorLogin = EditorLogin::build(*root);
    as->mobileLogin = MobileLogin::build(*root);
    as->openInvoices = OpenInvoices::build(*root);
    as->bannedScreen = BannedScreen::build(*root);
    return as;
}
