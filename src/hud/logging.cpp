/*
 * Defines the HUD's logging category, with debug output off by default.
 */
#include "hud/logging.h"

Q_LOGGING_CATEGORY(lcHud, "quillora.hud", QtInfoMsg)
