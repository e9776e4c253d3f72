#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// Opens a link the user clicked in rendered content: only http(s) with a host, checked again at
// the click whatever the renderer let through; never the app's own scheme or a local file.
class MarkdownLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    [[nodiscard]] Q_INVOKABLE static bool isOpenable(const QUrl &url);
    // Returns whether the link was handed to the desktop.
    Q_INVOKABLE static bool open(const QString &link);
};

} // namespace quillora
