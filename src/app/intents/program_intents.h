#pragma once

#include "app/intents/conversation_engine.h"

namespace quillora {

// The intents over this store with the program's own bot maker and conversation engine.
[[nodiscard]] IntentServices programIntentServices(CoreDataStack &store);

} // namespace quillora
