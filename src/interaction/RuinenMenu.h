#pragma once

#include <optional>

#include "engine/Component.h"
#include "world/model/Ruine.h"

// The world-space panel over a tapped ruin (IG::S->ruinenMenu). So far the least the map input
// needs: shown for one ruin, hidden again.
class RuinenMenu final : public engine::Component {
public:
    // Shows the panel for the ruin.
    void open(const Ruine& ruine);
    void close();
    // The panel is shown.
    bool isOpen() const;

    std::optional<Ruine> shownRuine;  // the ruin of the last open
};
