/*
 * Decides which address a picture in a message row may be loaded from, and labels addresses for
 * display. allowedSource is the single gate: data URLs, https, and local files for the user's own
 * pictures; avatar goes through it too before turning to the bundled images.
 */
#include "screens/row_images.h"

#include "foundation/bundled_image.h"

#include <QQmlEngine>
#include <QRegularExpression>

namespace quillora {

namespace {

const QRegularExpression &dataPrefix()
{
    // The type must be followed directly by ";base64,", so "data:image/png;charset=x;base64," does
    // not match.
    static const QRegularExpression expression(
        QStringLiteral("^data:image\\/[^;]+;base64,"), QRegularExpression::CaseInsensitiveOption);
    return expression;
}

} // namespace

bool RowImages::isDataImageURL(const QString &address)
{
    return dataPrefix().match(address).hasMatch();
}

QString RowImages::stripDataImagePrefix(const QString &address)
{
    QString payload = address;
    return payload.remove(dataPrefix());
}

QUrl RowImages::allowedSource(const QString &address, bool fromUser)
{
    if (address.isEmpty())
        return {};
    // The limit counts the characters of the whole address, prefix included, not the decoded
    // bytes.
    if (isDataImageURL(address))
        return address.size() <= kMaxDataUrlLength ? QUrl(address) : QUrl();
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") && !url.host().isEmpty())
        return url;
    if (fromUser && url.isLocalFile())
        return url;
    return {};
}

QString RowImages::badge(const QString &address) const
{
    return isDataImageURL(address) ? QStringLiteral("BASE64") : QStringLiteral("URL");
}

QUrl RowImages::avatar(const QString &text) const
{
    // A refused address, such as one with plain http, falls through to the bundled lookup.
    if (text.startsWith(QLatin1String("http"))) {
        if (const QUrl url = allowedSource(text, false); !url.isEmpty())
            return url;
    }
    return bundled_image::url(text);
}

RowImages *RowImages::create(QQmlEngine *, QJSEngine *)
{
    auto *images = new RowImages;
    // The engine deletes the singleton; C++ code must not.
    QQmlEngine::setObjectOwnership(images, QQmlEngine::JavaScriptOwnership);
    return images;
}

} // namespace quillora
