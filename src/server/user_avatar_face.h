#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillora {

enum class NetworkAPIUploadAvatarBodyType { Avatar, Body };
QString rawValue(NetworkAPIUploadAvatarBodyType type);
// "Avatar" or "Body" exactly; any other text is none.
std::optional<NetworkAPIUploadAvatarBodyType> avatarBodyTypeFromRaw(const QString &raw);

// One avatar or body picture the user keeps on the server.
struct UserAvatarFace
{
    std::optional<QString> ID;
    std::optional<QString> UserID;
    std::optional<NetworkAPIUploadAvatarBodyType> AType;
    std::optional<QUrl> ImageURL;
    std::optional<QDateTime> CreatedAt;   // "yyyy-MM-dd HH:mm:ss", UTC

    static std::optional<UserAvatarFace> fromServer(const QJsonValue &value);

    friend bool operator==(const UserAvatarFace &a, const UserAvatarFace &b) { return a.ID == b.ID; }
};

} // namespace quillora
