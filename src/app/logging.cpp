/*
 * Defines the lcApp category; its QtInfoMsg level leaves debug messages off by default.
 */
#include "app/logging.h"

Q_LOGGING_CATEGORY(lcApp, "quillora.app", QtInfoMsg)
