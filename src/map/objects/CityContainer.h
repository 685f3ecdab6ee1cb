#pragma once

#include <functional>
#include <string>
#include <vector>

#include "map/objects/PlayerEntityContainer.h"

class City;

namespace engine {
class Engine;
class GameObject;
class Material;
}  // namespace engine

// The container of a city: its banner, its day and night models, the fire of a badly damaged city
// and the harbours of a coastal one. It plays being attacked in melee or by ranged fire and being
// healed; a city taken in melee surrenders and stays.
class CityContainer final : public PlayerEntityContainer {
public:
    // The banner belongs to the interaction layer; installLayerHooks() fills these. Without them a
    // city has no banner.
    struct Hooks {
        // Makes the banner object under parent and gives its banner component.
        std::function<engine::Component*(engine::GameObject& parent)> makeBanner;
        // Refreshes the banner from the shown tick's city record.
        std::function<void(engine::Component& banner, const City& city)> onTickChange;
    };
    static inline Hooks hooks;

    // Fight length in s of a melee round: the city dies, the attacker dies, neither.
    static constexpr float FIGHT_LENGTH_KILLED = 0.72f;
    static constexpr float FIGHT_LENGTH_COUNTERPART_KILLED = 2.22f;
    // Waiting in s while the melee attacker closes in.
    static constexpr float ANIM_LENGTH_MELEE_WAIT = 0.6f;
    static constexpr float BANNER_HEIGHT = 8.f;

    // The banner becomes the attached object, 8 above the city.
    void onSpawn() override;
    // The base behaviour, then the container's object is (de)activated as well.
    void setSoftActive(bool active) override;
    // The base behaviour, then the day or night model, the harbours and the forest under the city.
    void resetAll(bool anonymous) override;
    // Unless anonymous the banner; the fire exactly below half the maximum hit points.
    void updateVisuals() override;

    City* getCity() const;

    // The city model with its container wired: day and night models, fire, two harbours and the
    // banner; once per engine and name.
    static void registerTemplate(engine::Engine& eng, const std::string& name, engine::Material& material);

    engine::Component* cityContainerUI = nullptr;  // the banner; set when the template is built
    engine::GameObject* cityFire = nullptr;        // set when the template is built
    engine::GameObject* dayTimeCity = nullptr;     // set when the template is built
    engine::GameObject* nightTimeCity = nullptr;   // set when the template is built
    std::vector<engine::GameObject*> harbors;      // set when the template is built

protected:
    // Sounds and numbers of the new state.
    void changeAnimationInternal(int32_t newAnimState) override;
    // Healing, melee and ranged attacks; other actions queue nothing.
    void playActionInternal(bool wasEntityThereInLastTick) override;

private:
    void placeHarbors(const City& city);
};
