// The research tree's layout on arbitrary rows, columns and dependencies from the world configuration:
// nothing is written outside the grid, the grid stays within its bounds, and every node stands in a
// cell of its own research inside the grid.
//
// Input: one byte of flags (bit 0: the columns go through the reader's doubling; bit 1: positions are
// one signed byte each instead of four little-endian bytes), then one research per record of column,
// row and one byte naming the research it depends on (0xFF: none; else that list position, modulo the
// count).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzHome.h"
#include "menus/city/ResearchMenu.h"
#include "world/rules/ConfigManager.h"

namespace {

using RC = ConfigManager::ResearchConfig;

constexpr size_t MAX_RESEARCHES = 64;

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : at(data), left(size) {}
    bool has(size_t n) const { return left >= n; }
    uint8_t byte() {
        --left;
        return *at++;
    }
    int32_t position(bool compact) {
        if (compact) return static_cast<int8_t>(byte());
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        int32_t out = 0;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }

private:
    const uint8_t* at;
    size_t left;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzHome::get();  // silences the error log, where every position outside the tree is reported
    if (size == 0) return 0;
    Bytes in(data, size);
    const uint8_t flags = in.byte();
    const bool doubled = flags & 1, compact = flags & 2;
    const size_t record = compact ? 3 : 9;
    std::vector<RC> configs;
    std::vector<uint8_t> dependsOn;
    while (in.has(record) && configs.size() < MAX_RESEARCHES) {
        RC rc;
        rc.id = static_cast<int32_t>(configs.size());
        const int32_t column = in.position(compact);
        rc.column = doubled ? RC::gridColumn(column) : column;
        rc.row = in.position(compact);
        dependsOn.push_back(in.byte());
        configs.push_back(rc);
    }
    for (size_t i = 0; i < configs.size(); ++i)
        if (dependsOn[i] != 0xFF)
            configs[i].one_dependencies = {dependsOn[i] % static_cast<int32_t>(configs.size())};

    const ResearchMenu::Layout layout = ResearchMenu::layOut(configs);
    if (layout.columns < 0 || layout.columns > ResearchMenu::MAX_COLUMNS || layout.rows < 0 ||
        layout.rows > ResearchMenu::MAX_ROWS)
        std::abort();
    if (layout.grid.size() != static_cast<size_t>(layout.columns)) std::abort();
    for (const auto& column : layout.grid)
        if (column.size() != static_cast<size_t>(layout.rows)) std::abort();
    for (const auto& [index, cell] : layout.nodes) {
        if (index >= configs.size()) std::abort();
        const RC& rc = configs[index];
        if (cell.x != rc.column || cell.y != rc.row) std::abort();
        if (cell.x < 0 || cell.x >= layout.columns || cell.y < 0 || cell.y >= layout.rows) std::abort();
        const auto& slot = layout.grid[static_cast<size_t>(cell.x)][static_cast<size_t>(cell.y)];
        if (!slot || !slot->isResearchNode) std::abort();
    }
    return 0;
}
