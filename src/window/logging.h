#pragma once

#include <QLoggingCategory>

// This module's log lines; see foundation/logging.h for how to turn on debug output.
Q_DECLARE_LOGGING_CATEGORY(lcWindow)
