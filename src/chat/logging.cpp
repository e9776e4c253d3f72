/*
 * Defines the chat logging category; debug messages are off by default.
 */
#include "chat/logging.h"

Q_LOGGING_CATEGORY(lcChat, "quillora.chat", QtInfoMsg)
