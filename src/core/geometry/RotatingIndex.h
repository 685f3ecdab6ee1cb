#pragma once

#include <cstdint>

// A wrap-around index from 0 to an inclusive maximum, for the pickers that step through languages,
// pictures, icons, sort orders and list entries.
class RotatingIndex {
public:
    explicit RotatingIndex(int32_t max) : max(max) {}

    // act + 1, or 0 past max; stored and returned.
    int32_t getNext();
    // act - 1, or max below 0; stored and returned.
    int32_t getPrevious();
    // Lowers act to the new max when it lies above it.
    void setMax(int32_t newMax);
    int32_t getAct() const { return act; }
    void setAct(int32_t newAct) { act = newAct; }  // unchecked
    int32_t getMax() const { return max; }

private:
    int32_t act = 0;
    int32_t max;  // largest valid index, inclusive (count - 1)
};
