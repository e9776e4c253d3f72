/*
 * Defines the lcScreens log category, which by default drops debug messages.
 */
#include "screens/logging.h"

Q_LOGGING_CATEGORY(lcScreens, "quillora.screens", QtInfoMsg)
