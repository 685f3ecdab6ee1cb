#pragma once

#include "world/actions/InGameControllers.h"

class AssetPool;
class Aufblende;
class CEO;
class CityView;
class GPUBufferManager;
class MapManager;
class MapView;
class MyTcpClient;
class SystemNotificationManager;

// The map's part of the in-game registry: the map's views, streaming and pools of "InGameScene" and
// the account services they use. The full registry `IG` derives from it through the layers above; S
// is the live one (null outside the in-game scene), so map code reaches its peers without naming a
// class of a higher layer. It lies below the map's four folders and includes none of them.
class InGameMap : public InGameControllers {
public:
    static inline InGameMap* S = nullptr;

    CEO* ceo = nullptr;
    MapView* mapView = nullptr;
    CityView* cityView = nullptr;
    AssetPool* assetPool = nullptr;
    MyTcpClient* myTcpClient = nullptr;
    MapManager* mapManager = nullptr;
    GPUBufferManager* gpuBufferManager = nullptr;
    SystemNotificationManager* systemNotificationManager = nullptr;
    Aufblende* aufblende = nullptr;

    void awake() override;
    void onDestroy() override;
};
