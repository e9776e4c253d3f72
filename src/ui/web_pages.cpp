/*
 * Lets pages open for any user but root, and for root only when the environment turns the sandbox
 * off; also supplies the refusal text.
 */
#include "ui/web_pages.h"

#include <QList>
#include <unistd.h>

namespace quillora {

bool WebPages::allowed()
{
    return allowedFor(geteuid() == 0, qgetenv("QTWEBENGINE_DISABLE_SANDBOX"),
        qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
}

bool WebPages::allowedFor(
    bool root, const QByteArray &disableSandbox, const QByteArray &chromiumFlags)
{
    if (!root || !disableSandbox.isNull())
        return true;
    // Entries must match whole: --no-sandbox=1 does not count.
    const QList<QByteArray> flags = chromiumFlags.simplified().split(' ');
    return flags.contains("--no-sandbox");
}

QString WebPages::refusal()
{
    return tr("以 root 身份运行时不打开网页：网页引擎的沙盒不能以 root 身份运行。");
}

} // namespace quillora
