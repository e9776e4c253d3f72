/*
 * Defines the account log category, with debug messages off by default.
 */
#include "account/logging.h"

Q_LOGGING_CATEGORY(lcAccount, "quillora.account", QtInfoMsg)
