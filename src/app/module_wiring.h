#pragma once

#include "foundation/app_init.h"

namespace quillora {

// The process-wide wiring of the lower modules to one another: the model-API client behind the
// chat core's shared client, and the signed-in user's avatar. Called once, before start-up.
void wireModules();

// The start-up hooks a command without a window needs: the addresses go to the server and
// account configuration. The program's own hooks add the window's on top of these.
AppInitHooks makeCommandLineHooks();

} // namespace quillora
