#pragma once

class AS;

namespace engine {
class Engine;
}

// "AppStartScene": the registry AS, the start loader, both login screens, the unpaid-purchase gate
// and the ban screen.
namespace AppStartScene {

AS* build(engine::Engine& engine);

}  // namespace AppStartScene
