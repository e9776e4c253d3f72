/*
 * Builds the product server's request objects; nothing is sent here. The functions in Network
 * gather their arguments into a JSON object and pass it with a path and a verb to
 * ProductServerRequest, mostly through get() and post(), while the avatar upload has a class that
 * makes a multipart task. Headers are not fixed at that point: they are put together when
 * headers() is called, with the token stored at that moment.
 */
#include "server/network_requests.h"

#include "server/logging.h"
#include "server/network_cookies.h"
#include "server/user_token.h"

namespace quillora {

namespace {

// An empty optional leaves the key out instead of writing null; a text that is present but empty
// is still inserted.
void putOptional(QJsonObject &o, const char *key, const std::optional<QString> &v)
{
    if (v)
        o.insert(QLatin1String(key), *v);
}

// Zero is a value like any other and is inserted; only nullopt omits the key.
void putOptional(QJsonObject &o, const char *key, std::optional<qint64> v)
{
    if (v)
        o.insert(QLatin1String(key), *v);
}

// paging(20, nullopt) gives an object with offset 20 alone; with both absent the object is empty.
QJsonObject paging(std::optional<qint64> offset, std::optional<qint64> limit)
{
    QJsonObject o;
    putOptional(o, "offset", offset);
    putOptional(o, "limit", limit);
    return o;
}

// Names no cache policy; a call that needs one builds its ProductServerRequest directly, as
// getUserInfo() does.
NetworkAPIPointer get(const char *path, QJsonObject fields = {})
{
    return std::make_shared<ProductServerRequest>(
        QString::fromLatin1(path), HttpMethod::Get, std::move(fields));
}

NetworkAPIPointer post(const char *path, QJsonObject fields = {})
{
    return std::make_shared<ProductServerRequest>(
        QString::fromLatin1(path), HttpMethod::Post, std::move(fields));
}

} // namespace

HeaderList QuilloraBaseAPI::headers() const
{
    // Starts from the base list so that the common headers stay in.
    HeaderList headers = NetworkAPI::headers();
    if (const auto token = UserToken::value()) {
        // A token that could end the header line is never sent.
        if (token->contains(u'\r') || token->contains(u'\n'))
            qCWarning(lcServer) << "stored sign-in token is malformed; request sent without it";
        else
            setHeader(headers, "Authorization", "Bearer " + token->toUtf8());
    }
    // A missing or malformed token does not stop the request; it goes out without the
    // Authorization header set here.
    return headers;
}

// Path and fields are taken by value and moved in, so the request owns its data and can outlive
// the caller's variables.
ProductServerRequest::ProductServerRequest(QString path, HttpMethod method, QJsonObject fields,
    std::optional<QNetworkRequest::CacheLoadControl> cache)
    : m_path(std::move(path))
    , m_method(method)
    , m_fields(std::move(fields))
    , m_cache(cache)
{
}

// Parameters and members share their names: inside the parentheses uid is the parameter, which is
// moved from afterwards.
NetworkAPIUploadAvatar::NetworkAPIUploadAvatar(QString uid, QByteArray avatarData)
    : uid(std::move(uid))
    , avatarData(std::move(avatarData))
{
}

RequestTask NetworkAPIUploadAvatar::task() const
{
    RequestTask task;
    task.kind = RequestTask::Kind::Upload;
    // The bytes go out as they are, under a PNG name and type, so the caller has to supply PNG
    // data. For uid "42" the part is named "42.png".
    task.parts = {
        MultipartPart {"file", (uid + QStringLiteral(".png")).toUtf8(), "image/png", avatarData}};
    task.parameters = QJsonObject {{QLatin1String("uid"), uid}};
    return task;
}

HeaderList NetworkAPIUploadAvatar::headers() const
{
    // Calls the direct base, not NetworkAPI, or the upload would lose its Authorization header.
    HeaderList headers = QuilloraBaseAPI::headers();
    // The writer adds its boundary when the body is made.
    setHeader(headers, "Content-Type", "multipart/form-data");
    return headers;
}

namespace Network {

NetworkAPIPointer getUserInfo()
{
    // AlwaysNetwork makes Qt skip its cache, so the user record is fetched from the server instead
    // of an older stored answer.
    return std::make_shared<ProductServerRequest>(
        QStringLiteral("/user"), HttpMethod::Get, QJsonObject {}, QNetworkRequest::AlwaysNetwork);
}

NetworkAPIPointer extraSettings()
{
    return std::make_shared<ProductServerRequest>(QStringLiteral("/extraSettings"), HttpMethod::Get,
        QJsonObject {}, QNetworkRequest::AlwaysNetwork);
}

NetworkAPIPointer createUser(const QString &email, const std::optional<QString> &inviter)
{
    QJsonObject o {{QLatin1String("email"), email}};
    // The key is "invite_id", unlike the parameter's name, and is left out when there is no
    // inviter.
    putOptional(o, "invite_id", inviter);
    return post("/createUser", o);
}

NetworkAPIPointer uploadAvatar(const QString &userId, const QByteArray &avatar)
{
    return std::make_shared<NetworkAPIUploadAvatar>(userId, avatar);
}

// The name is sent in every case; the avatar key appears only when a value is given.
NetworkAPIPointer updataUserWithAvatarAndName(
    const std::optional<QString> &avatar, const QString &uName)
{
    QJsonObject o {{QLatin1String("name"), uName}};
    putOptional(o, "avatar", avatar);
    return post("/updateUserInfo", o);
}

NetworkAPIPointer createEmoji(const QString &prompt)
{
    return post("/createEmoji", {{QLatin1String("prompt"), prompt}});
}

NetworkAPIPointer deleteEmoji(const QString &id)
{
    return post("/deleteEmoji", {{QLatin1String("id"), id}});
}

NetworkAPIPointer emojiList(std::optional<qint64> offset, std::optional<qint64> limit)
{
    // emojiList(0, 20) sends offset 0 and limit 20; emojiList(nullopt, nullopt) sends no fields.
    return get("/emojiList", paging(offset, limit));
}

NetworkAPIPointer publicEmojiList(std::optional<qint64> offset, std::optional<qint64> limit)
{
    return get("/publicEmojis", paging(offset, limit));
}

NetworkAPIPointer emojiInfo(const QString &taskID)
{
    return get("/emojiInfo", {{QLatin1String("taskID"), taskID}});
}

// Both arguments are plain texts, source first, so the compiler would not notice a swapped call.
NetworkAPIPointer addTask(const QString &sourceURL, const QString &targetURL)
{
    return post(
        "/addTask", {{QLatin1String("target"), targetURL}, {QLatin1String("source"), sourceURL}});
}

NetworkAPIPointer faceSwapTasks(std::optional<qint64> offset, std::optional<qint64> limit)
{
    return get("/tasks", paging(offset, limit));
}

NetworkAPIPointer getTaskInfo(const QString &taskID)
{
    return get("/getTaskInfo", {{QLatin1String("taskID"), taskID}});
}

// The kind goes through rawValue(), as in avatarBodylist() and deleteAvatarBody(); the three must
// keep the same conversion to mean the same kind.
NetworkAPIPointer uploadAvatarBody(const QString &url, NetworkAPIUploadAvatarBodyType type)
{
    return post("/uploadAvatarBody",
        {{QLatin1String("url"), url}, {QLatin1String("type"), rawValue(type)}});
}

NetworkAPIPointer avatarBodylist(
    std::optional<qint64> offset, std::optional<qint64> limit, NetworkAPIUploadAvatarBodyType type)
{
    QJsonObject o = paging(offset, limit);
    // Added after paging, so the type is sent even when both paging values are absent.
    o.insert(QLatin1String("type"), rawValue(type));
    return get("/avatarBodylist", o);
}

NetworkAPIPointer deleteAvatarBody(const QString &avatarID, NetworkAPIUploadAvatarBodyType type)
{
    return post("/deleteAvatarBody",
        {{QLatin1String("avatarID"), avatarID}, {QLatin1String("type"), rawValue(type)}});
}

NetworkAPIPointer uploadNewJIN(const QString &jin_cat_name, const QString &imageUrl)
{
    return post("/uploadNewJIN",
        {{QLatin1String("jin_cat_name"), jin_cat_name}, {QLatin1String("imageUrl"), imageUrl}});
}

NetworkAPIPointer getJINListByCategory(
    std::optional<qint64> offset, std::optional<qint64> limit, const QString &jin_cat_name)
{
    QJsonObject o = paging(offset, limit);
    o.insert(QLatin1String("jin_cat_name"), jin_cat_name);
    return get("/getJINListByCategory", o);
}

NetworkAPIPointer uploadNewCategory(const QString &jin_cat_name)
{
    return post("/uploadNewCategory", {{QLatin1String("jin_cat_name"), jin_cat_name}});
}

NetworkAPIPointer getAllCategories()
{
    return get("/getAllCategories");
}

// The caller chooses which key identifies the entry; given both, both are sent, and given neither,
// the object is empty.
NetworkAPIPointer deleteJIN(const std::optional<QString> &id, const std::optional<QString> &url)
{
    QJsonObject o;
    putOptional(o, "id", id);
    putOptional(o, "url", url);
    return post("/deleteJIN", o);
}

// The category's key is "name" here, while the other category calls use "jin_cat_name".
NetworkAPIPointer deleteJINCategory(
    const std::optional<QString> &id, const std::optional<QString> &name)
{
    QJsonObject o;
    putOptional(o, "id", id);
    putOptional(o, "name", name);
    return post("/deleteJINCategory", o);
}

} // namespace Network

} // namespace quillora
