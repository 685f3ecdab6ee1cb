/*
 * Defines the one shared hook set, whose functions start out empty.
 */
#include "map/MapHooks.h"

MapHooks MapHooks::installed;
