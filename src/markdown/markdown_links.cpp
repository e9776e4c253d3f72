/*
 * `open` parses the text strictly and hands it to the desktop only once `isOpenable` accepts it;
 * otherwise it returns false and opens nothing.
 */
#include "markdown/markdown_links.h"

#include <QDesktopServices>

namespace quillora {

bool MarkdownLinks::isOpenable(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool MarkdownLinks::open(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!isOpenable(url))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace quillora
