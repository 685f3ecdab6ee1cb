#include "menus/social/EventMessage.h"

#include "account/G.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/ui/SmartText.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "menus/social/ChatMessageElement.h"

void EventMessage::showEvent(const std::string& text) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->unitResearched);
    ChatMessageElement::setLabel(textShown, text);
    if (animator) animator->setTrigger(SpawnEventMessage);
}

EventMessage* EventMessage::build(engine::GameObject& parent) {
    engine::GameObject* root = parent.engine().createObject("EventMessage", &parent);
    root->addComponent<engine::RectTransform>();
    auto* banner = root->addComponent<EventMessage>();
    banner->textShown = SmartText::build(*root, "Text", "");
    banner->animator = root->addComponent<engine::Animator>();
    banner->animator->addParameter(SpawnEventMessage, engine::Animator::ParameterType::TRIGGER);
    return banner;
}
