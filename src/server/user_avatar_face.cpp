#include "server/user_avatar_face.h"

#include "server/date_transforms.h"
#include "server/json_fields.h"

#include <QJsonObject>

namespace quillora {

QString rawValue(NetworkAPIUploadAvatarBodyType type)
{
    return type == NetworkAPIUploadAvatarBodyType::Body ? QStringLiteral("Body") : QStringLiteral("Avatar");
}

std::optional<NetworkAPIUploadAvatarBodyType> avatarBodyTypeFromRaw(const QString &raw)
{
    if (raw == QLatin1String("Avatar"))
        return NetworkAPIUploadAvatarBodyType::Avatar;
    if (raw == QLatin1String("Body"))
        return NetworkAPIUploadAvatarBodyType::Body;
    return std::nullopt;
}

std::optional<UserAvatarFace> UserAvatarFace::fromServer(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    UserAvatarFace face;
    // The server sends some ids as numbers.
    if (o.value(QLatin1String("ID")).isDouble())
        face.ID = QString::number(o.value(QLatin1String("ID")).toInteger());
    else
        face.ID = jsonfields::text(o, "ID");
    face.UserID = jsonfields::text(o, "UserID");
    if (const auto type = jsonfields::text(o, "AType"))
        face.AType = avatarBodyTypeFromRaw(*type);
    face.ImageURL = jsonfields::url(o, "ImageURL");
    face.CreatedAt = ISO8601NormalDateTransform().fromJson(o.value(QLatin1String("CreatedAt")));
    return face;
}

} // namespace quillora
