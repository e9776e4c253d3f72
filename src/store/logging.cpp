/*
 * Defines the store's logging category, with debug messages off by default.
 */
#include "store/logging.h"

Q_LOGGING_CATEGORY(lcStore, "quillora.store", QtInfoMsg)
