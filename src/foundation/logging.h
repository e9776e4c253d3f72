#pragma once

#include <QLoggingCategory>

// Each module declares its own category, quillora.<module>, in its logging.h. Enable debug output
// with QT_LOGGING_RULES="quillora.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcFoundation)
