#include "server/user_avatar_face.h"

#include "json/record_decoders.h"
#include <QJsonObject>

namespace quillora {

QString rawValue(NetworkAPIUploadAvatarBodyType type)
{
    return json::toJsonValue(type).toString();
}

std::optional<NetworkAPIUploadAvatarBodyType> avatarBodyTypeFromRaw(const QString &raw)
{
    return RawTextForm<NetworkAPIUploadAvatarBodyType>::fromText(raw);
}

std::optional<UserAvatarFace> UserAvatarFace::fromServer(const QJsonValue &value)
{
    auto face = decodeServer<UserAvatarFace>(value);
    // The server sends some ids as numbers.
    const QJsonValue id = value.toObject().value(QLatin1String("ID"));
    if (face && id.isDouble())
        face->ID = QString::number(id.toInteger());
    return face;
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::UserAvatarFace)
