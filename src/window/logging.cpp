/*
 * Defines the window module's logging category, with debug messages off by default.
 */
#include "window/logging.h"

Q_LOGGING_CATEGORY(lcWindow, "quillora.window", QtInfoMsg)
