/*
 * Defines the bots' log category, which by default drops debug messages.
 */
#include "bots/logging.h"

Q_LOGGING_CATEGORY(lcBots, "quillora.bots", QtInfoMsg)
