/*
 * Hands out one lazily created QNetworkAccessManager, never deleted, which lives in the thread of
 * the first call.
 */
#include "foundation/network.h"

#include <QNetworkAccessManager>

namespace quillora {

QNetworkAccessManager &sharedNetwork()
{
    static QNetworkAccessManager *nam = [] {
        auto *n = new QNetworkAccessManager;
        n->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return n;
    }();
    return *nam;
}

} // namespace quillora
