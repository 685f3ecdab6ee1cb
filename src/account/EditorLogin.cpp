#include "account/EditorLogin.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"

EditorLogin* EditorLogin::build(engine::GameObject& parent) {
    engine::GameObject* obj = parent.engine().createObject("EditorLogin", &parent);
    obj->setActive(false);
    return obj->addComponent<EditorLogin>();
}
