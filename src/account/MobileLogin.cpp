#include "account/MobileLogin.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"

MobileLogin* MobileLogin::build(engine::GameObject& parent) {
    engine::GameObject* obj = parent.engine().createObject("MobileLogin", &parent);
    obj->setActive(false);
    return obj->addComponent<MobileLogin>();
}
