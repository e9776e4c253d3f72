/*
 * Translates a bot list kind to text and back. fromKey() and key() mirror each other for the three
 * fixed words, and other text passes through as a group title, while description() gives the
 * translated heading.
 */
#include "store/bot_type.h"

#include <QCoreApplication>

namespace quillora {

BotType BotType::fromKey(const QString &key)
{
    if (key == QLatin1String("conversaion"))
        return conversaion();
    if (key == QLatin1String("templet"))
        return templet();
    if (key == QLatin1String("star"))
        return star();
    // The text serves as both identifier and title, and an empty key also ends here as a group.
    return list(BotGroup {WrappedID(key), key});
}

QString BotType::key() const
{
    switch (m_kind) {
    case Kind::conversaion:
        return QStringLiteral("conversaion");
    case Kind::templet:
        return QStringLiteral("templet");
    case Kind::star:
        return QStringLiteral("star");
    case Kind::list:
        return m_group ? m_group->title : QString();
    }
    return {};
}

QString BotType::description() const
{
    switch (m_kind) {
    case Kind::conversaion:
        return QCoreApplication::translate("BotType", "对话");
    case Kind::templet:
        return QCoreApplication::translate("BotType", "模板");
    case Kind::star:
        return QCoreApplication::translate("BotType", "精选");
    case Kind::list:
        return m_group ? m_group->title : QString();
    }
    return {};
}

} // namespace quillora
