#pragma once

// The developer tool of the in-game scene: made at every scene start, updated every frame inside
// the editor only. So far it handles no keys.
class AdminController {
public:
    void update(float /*frameSeconds*/) {}
};
