#include <gtest/gtest.h>

#include "scenes/LayerHooks.h"

namespace {

// Every test program runs with the hooks between the layers installed, as the program does from its
// start: a test of a lower layer sees the effects that the higher layers give its calls.
class LayerHooksEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { installLayerHooks(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new LayerHooksEnvironment);

}  // namespace
