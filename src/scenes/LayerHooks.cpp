#include "scenes/LayerHooks.h"

void installLayerHooks() {}
