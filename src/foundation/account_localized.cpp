#include "foundation/account_localized.h"

#include <QCoreApplication>

namespace quillora {

QString accountLocalized(const QString &key)
{
    // translate() answers the key itself when no installed translator has an entry for it.
    return QCoreApplication::translate(kAccountTextContext, key.toUtf8().constData());
}

} // namespace quillora
