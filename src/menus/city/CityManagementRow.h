#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"

class RealtimeCity;
class SmartText;
namespace engine {
class GameObject;
}

// One row of the premium overview: a small self-refreshing panel for one of my cities. The row's
// page makes it once per in-game scene; the city record is looked up afresh on every use, so a row
// whose city has gone since the load hides itself and ignores presses. While a row is disabled (off
// its page, or its tab not shown) it does nothing. Main thread only.
class CityManagementRow : public engine::Component {
public:
    // ---- set when the row's template is built
    SmartText* cityName = nullptr;
    SmartText* cityPopulation = nullptr;

    int64_t realtimeCityId = -1;

    // Called once by the page that makes the row.
    virtual void init(int64_t cityId);
    // Rebuilds the row from the city record; runs when enabled and on the matching change event.
    virtual void redisplay() = 0;

    // My city of this row; null when it is gone (or no world is loaded).
    RealtimeCity* getRc() const;
    // Leaves the city view for the map when needed, closes every menu and points the map camera at
    // the city's hex, keeping the zoom.
    void zoomOnCity();

    // One redisplay, then the subscription of the row's kind.
    void onEnable() override;
    void onDisable() override;

protected:
    virtual void subscribe() {}
    virtual void unsubscribe() {}
    // Hides the row when its city is gone; whether the city is there.
    bool showOnlyWithCity();
    // cityName = the city's name as typed.
    void setCityName(const RealtimeCity& city);
    // cityPopulation = the city's population.
    void setPopulation();

    static void setText(SmartText* label, const std::string& text);
    static void setText(engine::GameObject* object, const std::string& text);
    static void setSprite(engine::GameObject* object, const std::string& sprite);
    static void setActive(engine::GameObject* object, bool on);
    static engine::GameObject* childOf(engine::GameObject* object, int32_t index);
    static engine::GameObject* parentOf(SmartText* label);
    static void warn(const std::string& key);
};
