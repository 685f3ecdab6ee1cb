#pragma once

// Where a lower layer has to reach a higher one (a rule controller telling a menu, the world loader
// handing its state to the map view), the lower layer exposes a hook, a static function it calls, and
// this installs them all with the higher layers' functions, in the order their effects must happen.
// Idempotent; the scene registration calls it, and so does every test that needs the effects across
// layers.
void installLayerHooks();
