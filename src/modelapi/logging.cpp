/*
 * Defines the lcModelApi logging category; debug messages are off by default.
 */
#include "modelapi/logging.h"

Q_LOGGING_CATEGORY(lcModelApi, "quillora.modelapi", QtInfoMsg)
