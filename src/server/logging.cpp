#include "server/logging.h"

Q_LOGGING_CATEGORY(lcServer, "quillora.server", QtInfoMsg)
