#pragma once

// The developer tool of the in-game scene: made at every scene start, updated every frame inside
// the editor only. So far it handles no keys and places no unit.
class AdminController {
public:
    void update(float /*frameSeconds*/) {}
    // The map canvas's unit tool: a unit of mine, or of an enemy, on the selected hex.
    void sendUnit(bool /*enemy*/) {}
};
