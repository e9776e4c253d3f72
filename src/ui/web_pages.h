#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// Whether this process may open web pages. Chromium's sandbox cannot run as root, and the web
// engine then ends the whole program. As root the pages stay closed unless the user has turned
// the sandbox off himself (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox among
// QTWEBENGINE_CHROMIUM_FLAGS): the program never runs web content unsandboxed on its own.
class WebPages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool allowed READ allowed CONSTANT)
    Q_PROPERTY(QString refusal READ refusal CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static bool allowed();
    // The rule itself; an unset variable is a null value.
    [[nodiscard]] static bool allowedFor(
        bool root, const QByteArray &disableSandbox, const QByteArray &chromiumFlags);
    // What a page shows instead when it may not open.
    [[nodiscard]] static QString refusal();
};

} // namespace quillora
