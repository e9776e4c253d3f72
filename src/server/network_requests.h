/*
 * Describes product-server calls as objects that a sender questions through NetworkAPI's virtual
 * methods. QuilloraBaseAPI supplies the sign-in header to both concrete classes:
 * ProductServerRequest expresses a call purely by stored values, and NetworkAPIUploadAvatar
 * replaces task() to carry a file. The functions in Network hand them out as shared pointers to
 * const, so one request can be held in several places without a holder changing it through that
 * pointer.
 */
#pragma once

#include "server/network_api.h"
#include "server/user_avatar_face.h"

#include <memory>
#include <optional>

namespace quillora {

// The base of every product-server request: the common headers plus "Authorization: Bearer"
// with the signed-in user's token when there is one.
class QuilloraBaseAPI : public NetworkAPI
{
public:
    // Looks the token up on each call, so a request built before sign-in picks up a token stored
    // since. An override must extend this list, not start a new one.
    [[nodiscard]] HeaderList headers() const override;
};

// One product-server call: its path, method and own fields.
class ProductServerRequest : public QuilloraBaseAPI
{
public:
    // Without a cache argument the request names no policy, which cachePolicy() reports as
    // nullopt.
    ProductServerRequest(QString path, HttpMethod method, QJsonObject fields = {},
        std::optional<QNetworkRequest::CacheLoadControl> cache = std::nullopt);

    [[nodiscard]] QString path() const override { return m_path; }
    [[nodiscard]] HttpMethod method() const override { return m_method; }
    [[nodiscard]] QJsonObject parameters() const override { return m_fields; }
    [[nodiscard]] std::optional<QNetworkRequest::CacheLoadControl> cachePolicy() const override
    {
        return m_cache;
    }

private:
    QString m_path;
    HttpMethod m_method;
    QJsonObject m_fields;
    std::optional<QNetworkRequest::CacheLoadControl> m_cache;
};

// The image upload: one part "file" named <uid>.png of type image/png, and uid in the query.
class NetworkAPIUploadAvatar : public QuilloraBaseAPI
{
public:
    NetworkAPIUploadAvatar(QString uid, QByteArray avatarData);

    // This exact spelling is the path that goes out; altering it addresses a different endpoint.
    [[nodiscard]] QString path() const override { return QStringLiteral("/uploadAvtar"); }
    [[nodiscard]] HttpMethod method() const override { return HttpMethod::Post; }
    // Builds the whole task itself: uid travels in the task's own parameters, since this class
    // does not override parameters().
    [[nodiscard]] RequestTask task() const override;
    [[nodiscard]] HeaderList headers() const override;

    // Both are read when task() runs, not at construction, so a change made before sending is what
    // goes out.
    QString uid;
    QByteArray avatarData;
};

using NetworkAPIPointer = std::shared_ptr<const NetworkAPI>;

// Every call of the product server, as the request object that carries it.
namespace Network {

NetworkAPIPointer getUserInfo();
NetworkAPIPointer extraSettings();
NetworkAPIPointer createUser(const QString &email, const std::optional<QString> &inviter);
// The avatar is the image's bytes, not an address as in updataUserWithAvatarAndName()'s neighbours
// that take a url.
NetworkAPIPointer uploadAvatar(const QString &userId, const QByteArray &avatar);
NetworkAPIPointer updataUserWithAvatarAndName(
    const std::optional<QString> &avatar, const QString &uName);
NetworkAPIPointer createEmoji(const QString &prompt);
NetworkAPIPointer deleteEmoji(const QString &id);
// In the paged calls an absent offset or limit is left out of the request, whereas 0 is sent.
NetworkAPIPointer emojiList(std::optional<qint64> offset, std::optional<qint64> limit);
NetworkAPIPointer publicEmojiList(std::optional<qint64> offset, std::optional<qint64> limit);
NetworkAPIPointer emojiInfo(const QString &taskID);
// Takes the source first and the target second.
NetworkAPIPointer addTask(const QString &sourceURL, const QString &targetURL);
NetworkAPIPointer faceSwapTasks(std::optional<qint64> offset, std::optional<qint64> limit);
NetworkAPIPointer getTaskInfo(const QString &taskID);
NetworkAPIPointer uploadAvatarBody(const QString &url, NetworkAPIUploadAvatarBodyType type);
NetworkAPIPointer avatarBodylist(
    std::optional<qint64> offset, std::optional<qint64> limit, NetworkAPIUploadAvatarBodyType type);
NetworkAPIPointer deleteAvatarBody(const QString &avatarID, NetworkAPIUploadAvatarBodyType type);
NetworkAPIPointer uploadNewJIN(const QString &jin_cat_name, const QString &imageUrl);
NetworkAPIPointer getJINListByCategory(
    std::optional<qint64> offset, std::optional<qint64> limit, const QString &jin_cat_name);
NetworkAPIPointer uploadNewCategory(const QString &jin_cat_name);
NetworkAPIPointer getAllCategories();
// Either key may be absent, and nothing checks that at least one is given.
NetworkAPIPointer deleteJIN(const std::optional<QString> &id, const std::optional<QString> &url);
NetworkAPIPointer deleteJINCategory(
    const std::optional<QString> &id, const std::optional<QString> &name);

} // namespace Network

} // namespace quillora
