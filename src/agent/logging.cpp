/*
 * Defines the agent's log category, whose debug messages, prompts included, stay off by default.
 */
#include "agent/logging.h"

Q_LOGGING_CATEGORY(lcAgent, "quillora.agent", QtInfoMsg)
