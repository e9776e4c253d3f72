#pragma once

#include "app/intents/conversation_engine.h"

namespace quillora {

// The intents over this store with the program's own bot maker and conversation engine.
[[nodiscard]] IntentServices programIntentServices(CoreDataStack &store);
// The same for a command, over a store that `openStore` opens on first call (it must give the
// same store on every call). No window waits on it: its engines make requests in place.
[[nodiscard]] IntentServices programIntentServices(std::function<CoreDataStack &()> openStore);

} // namespace quillora
