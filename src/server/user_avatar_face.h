/*
 * Describes a picture record read from server JSON, together with the enum for its kind. The enum
 * table pairs values with their wire texts, and the field list ties JSON keys to members. Decoding
 * runs through that list first and then adjusts the ID.
 */
#pragma once

#include "server/server_date.h"
#include "server/server_json.h"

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

} // namespace quillora

// Must be declared before anything instantiates the table for this enum.
template<> struct quillora::json::EnumTable<quillora::NetworkAPIUploadAvatarBodyType>
{
    static constexpr std::array values {
        std::pair {NetworkAPIUploadAvatarBodyType::Avatar, "Avatar"},
        std::pair {NetworkAPIUploadAvatarBodyType::Body, "Body"}};
};

namespace quillora {

// One avatar or body picture the user keeps on the server.
struct UserAvatarFace
{
    std::optional<QString> ID;
    std::optional<QString> UserID;
    ServerEnum<NetworkAPIUploadAvatarBodyType> AType;
    std::optional<QUrl> ImageURL;
    PlainServerDate CreatedAt;

    static constexpr auto fields = std::tuple {
        serverField("ID", &UserAvatarFace::ID),
        serverField("UserID", &UserAvatarFace::UserID),
        serverField("AType", &UserAvatarFace::AType),
        serverField("ImageURL", &UserAvatarFace::ImageURL),
        serverField("CreatedAt", &UserAvatarFace::CreatedAt),
    };

    // An ID sent as a number is turned into decimal text, so 42 becomes "42".
    static std::optional<UserAvatarFace> fromServer(const QJsonValue &value);

    // Compares IDs only: a changed ImageURL goes unnoticed, and two records without an ID are
    // equal.
    friend bool operator==(const UserAvatarFace &a, const UserAvatarFace &b)
    {
        return a.ID == b.ID;
    }
};

} // namespace quillora
