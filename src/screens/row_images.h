#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quillora {

// Where the pictures of a message row may come from. An answer's images load only over https
// or from data URLs (as the Markdown view's do); the user's own may also be their files. A data
// URL longer than an image may be is not decoded.
class RowImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr qsizetype kMaxDataUrlLength = 14 * 1024 * 1024;

    // "data:image/<type>;base64," at the start, in any letter case.
    [[nodiscard]] static bool isDataImageURL(const QString &address);
    // The address without every such prefix: the Base64 payload.
    [[nodiscard]] static QString stripDataImagePrefix(const QString &address);
    // What an image element may load for the address; empty when nothing may be loaded.
    [[nodiscard]] static QUrl allowedSource(const QString &address, bool fromUser);

    Q_INVOKABLE bool isDataUrl(const QString &address) const { return isDataImageURL(address); }
    Q_INVOKABLE QUrl source(const QString &address, bool fromUser) const
    {
        return allowedSource(address, fromUser);
    }
    // "BASE64" for a data URL, else "URL".
    Q_INVOKABLE QString badge(const QString &address) const;
    // A row's or the bar's picture: an "http" text is a web picture (https only), any other
    // text names one of the bundled images; empty when there is none.
    Q_INVOKABLE QUrl avatar(const QString &text) const;

    static RowImages *create(QQmlEngine *, QJSEngine *);

private:
    using QObject::QObject;
};

} // namespace quillora
