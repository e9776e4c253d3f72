/*
 * Turns an object's identity into its text form and back; fromUri() accepts only text with all
 * three parts in place and gives nullopt for any other, so a caller can tell an address from a
 * plain id.
 */
#include "store/store_object_id.h"

#include <array>

namespace quillora {

namespace {

// Indexed by the value of StoreEntity, so both lists must keep the same order.
constexpr std::array<const char *, 5> kEntityNames = {
    "C_Bot",
    "C_Group",
    "C_UserChatGPTPair",
    "C_UserChatCoreUsage",
    "C_UserCommonWord",
};

constexpr QLatin1StringView kScheme("x-quillora://");

} // namespace

QString storeEntityName(StoreEntity entity)
{
    return QString::fromLatin1(kEntityNames[size_t(entity)]);
}

std::optional<StoreEntity> storeEntityFromName(QStringView name)
{
    for (size_t i = 0; i < kEntityNames.size(); ++i) {
        if (name == QLatin1StringView(kEntityNames[i]))
            return StoreEntity(i);
    }
    return std::nullopt;
}

QString StoreObjectId::uri() const
{
    return kScheme + storeId + QLatin1Char('/') + storeEntityName(entity) + QStringLiteral("/p")
        + QString::number(row);
}

std::optional<StoreObjectId> StoreObjectId::fromUri(QStringView text)
{
    if (!text.startsWith(kScheme))
        return std::nullopt;
    const QStringView rest = text.mid(kScheme.size());
    const qsizetype first = rest.indexOf(QLatin1Char('/'));
    const qsizetype last = rest.lastIndexOf(QLatin1Char('/'));
    // After the scheme, abc/C_Bot/p12 has its slashes at 3 and 9, which gives abc, C_Bot and p12;
    // an empty store or a single slash is refused.
    if (first <= 0 || last <= first)
        return std::nullopt;
    const auto entity = storeEntityFromName(rest.mid(first + 1, last - first - 1));
    const QStringView rowText = rest.mid(last + 1);
    if (!entity || !rowText.startsWith(QLatin1Char('p')))
        return std::nullopt;
    bool ok = false;
    const qint64 row = rowText.mid(1).toLongLong(&ok);
    if (!ok || row <= 0)
        return std::nullopt;
    return StoreObjectId {rest.left(first).toString(), *entity, row};
}

} // namespace quillora
