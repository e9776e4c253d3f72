#pragma once

#include "server/avatar_data_model.h"
#include "server/face_task.h"
#include "server/image_collection_records.h"
#include "server/network_requests.h"
#include "server/request_runner.h"
#include "server/server_records.h"
#include "server/user_avatar_face.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <functional>

class QNetworkAccessManager;

namespace quillora {

struct BaseError;

// What an upload batch gave: the models that uploaded, in the order they finished, and how
// many failed. A batch with a failure is reported to the user by whoever started it.
struct ImageUploadBatch
{
    QList<AvatarDataModelPointer> models;
    int failures = 0;

    [[nodiscard]] bool succeeded() const { return failures == 0; }
    static QString failureText()
    {
        return QCoreApplication::translate("ImageUploadBatch", "存在上传失败图片");
    }
};

// Runs every call to the product server. No call throws: a failure is reported once (a
// banner, and "JWTExpired" for an expired sign-in) and the call gives nothing. Calls may be
// made from any coroutine on the GUI thread; answers are handled one at a time there.
class NetworkAPIInteractor : public QObject
{
    Q_OBJECT

public:
    static NetworkAPIInteractor &shared();
    // Tests pass their own network manager; the program uses the shared one.
    explicit NetworkAPIInteractor(
        QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);

    // Where the product server is; start-up sets it once, before the first request.
    static void setBaseURL(const QString &url);
    // Whether pictures can be uploaded: the deployment names the product server.
    [[nodiscard]] static bool hasUploadHost();
    // What an upload says when the deployment names no product server.
    [[nodiscard]] static QString uploadHostMissingText();

    // The answer body as JSON for a call that succeeded; failures are reported and give nothing,
    // and so does an answer that is not a JSON object (without a banner).
    QCoro::Task<std::optional<QJsonObject>> requestJson(NetworkAPIPointer api);

    template<class T> QCoro::Task<std::optional<APIResonse<T>>> request(NetworkAPIPointer api)
    {
        const auto json = co_await requestJson(std::move(api));
        if (!json)
            co_return std::nullopt;
        co_return APIResonse<T>::fromServer(*json);
    }

    // An upload with progress (0 to 1) while the body goes out.
    QCoro::Task<std::optional<APIResonse<UploadImageResponse>>> requestWithProgress(
        NetworkAPIPointer api, ProgressHandler progress);

    [[nodiscard]] int requestsInFlight() const { return m_inFlight; }

    // Account calls.
    QCoro::Task<std::optional<QuilloraUser>> getUserInfo();
    QCoro::Task<std::optional<QuilloraExtraSetting>> extraSettings();
    QCoro::Task<std::optional<APIResonse<QuilloraUser>>> createUser(
        QString email, std::optional<QString> inviter);
    // The image upload the chat engine uses for message images: the bytes go to the image host
    // under the name uid; the answer's preferredVariant() is the address to use.
    QCoro::Task<std::optional<APIResonse<UploadImageResponse>>> uploadAvatar(
        QString uid, QByteArray avatarData, ProgressHandler progress = {});
    QCoro::Task<std::optional<APIResonse<QuilloraUser>>> updataUserWithAvatarAndName(
        std::optional<QString> avatar, QString uName);
    // Uploads the avatar first when there is one; nothing is sent when the upload gives no
    // usable address.
    QCoro::Task<std::optional<APIResonse<QuilloraUser>>> updateUserWithAvatarAndName(QString uid,
        std::optional<QByteArray> avatarData, QString name, ProgressHandler progress = {});

    // Emoji calls; list and info payloads are left as JSON for the caller.
    QCoro::Task<std::optional<APIResonse<QString>>> createEmoji(QString prompt);
    QCoro::Task<std::optional<APIResonse<QString>>> deleteEmoji(QString id);
    QCoro::Task<std::optional<APIResonse<QList<QJsonValue>>>> emojiList(
        std::optional<qint64> offset, std::optional<qint64> limit);
    QCoro::Task<std::optional<APIResonse<QList<QJsonValue>>>> publicEmojiList(
        std::optional<qint64> offset, std::optional<qint64> limit);
    QCoro::Task<std::optional<APIResonse<QJsonValue>>> emojiInfo(QString taskID);

    // Face-swap, avatar-body and image-collection calls.
    QCoro::Task<std::optional<APIResonse<QString>>> addTask(QString targetURL, QString sourceURL);
    QCoro::Task<std::optional<APIResonse<QList<FaceTask>>>> faceSwapTasks(
        std::optional<qint64> offset, std::optional<qint64> limit);
    QCoro::Task<std::optional<APIResonse<FaceTask>>> getTaskInfo(QString taskID);
    QCoro::Task<std::optional<APIResonse<QString>>> uploadAvatarBody(
        QString url, NetworkAPIUploadAvatarBodyType type);
    QCoro::Task<std::optional<APIResonse<QList<UserAvatarFace>>>> avatarBodylist(
        std::optional<qint64> offset, std::optional<qint64> limit,
        NetworkAPIUploadAvatarBodyType type);
    QCoro::Task<std::optional<APIResonse<QString>>> deleteAvatarBody(
        QString avatarID, NetworkAPIUploadAvatarBodyType type);
    QCoro::Task<std::optional<APIResonse<QString>>> uploadNewJIN(
        QString jin_cat_name, QString imageUrl);
    QCoro::Task<std::optional<APIResonse<QList<JIN_Model>>>> getJINListByCategory(
        std::optional<qint64> offset, std::optional<qint64> limit, QString jin_cat_name);
    QCoro::Task<std::optional<APIResonse<QString>>> uploadNewCategory(QString jin_cat_name);
    QCoro::Task<std::optional<APIResonse<QList<JIN_Category_Model>>>> getAllCategories();
    QCoro::Task<std::optional<APIResonse<QString>>> deleteJIN(
        std::optional<QString> id, std::optional<QString> url);
    QCoro::Task<std::optional<APIResonse<QString>>> deleteJINCategory(
        std::optional<QString> id, std::optional<QString> name);

    // Upload batches. progress receives (local address, fraction).
    using BatchProgress = std::function<void(const QUrl &, double)>;
    using Flag = std::function<void(bool)>;
    QCoro::Task<ImageUploadBatch> uploadImages(
        QString userId, QList<AvatarDataModelPointer> models, BatchProgress progress = {});
    // Uploads the source and target images and submits the face-swap task. onUploaded(false)
    // follows a failed upload (with a banner); onSubmit(true) comes only once the server has
    // accepted the task.
    QCoro::Task<void> submitFaceSwapTask(QString userId, QList<AvatarDataModelPointer> models,
        BatchProgress progress, Flag onUploaded, Flag onSubmit);
    // Uploads the target image and adds it to the named collection.
    QCoro::Task<void> uploadJINImage(
        QString categoryName, QString userId, QList<AvatarDataModelPointer> models, Flag onStart);

private:
    void handleServerError(BaseError &error);
    static void reportFailure(const BaseError &error);
    QCoro::Task<std::optional<AvatarDataModelPointer>> uploadOne(
        QString userId, AvatarDataModelPointer model, BatchProgress progress);

    QNetworkAccessManager *m_network;
    int m_inFlight = 0;
};

} // namespace quillora
