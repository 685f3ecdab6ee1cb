#include "core/ui/UiBuild.h"

#include <stdexcept>

#include "core/net/MyTaskManager.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace UiBuild {

bool hasTemplate(engine::Engine& e, const std::string& name, const std::string& user) {
    if (e.templates().has(name)) return true;
    MyTaskManager::reportException(std::runtime_error(user + ": no template named " + name));
    return false;
}

engine::GameObject* object(engine::GameObject& parent, const std::string& name, bool active) {
    engine::GameObject* o = parent.engine().createObject(name, &parent);
    o->addComponent<engine::RectTransform>();
    o->setActive(active);
    return o;
}

engine::Image* image(engine::GameObject& parent, const std::string& name) {
    return object(parent, name)->addComponent<engine::Image>();
}

void setPlainText(SmartText* label, const std::string& text) {
    if (!label) return;
    label->taggedText.reset();
    if (engine::RichText* l = label->label()) l->text = text;
}

void writeText(SmartText* label, const std::string& text) {
    if (label && label->label()) label->label()->text = text;
}

}  // namespace UiBuild
