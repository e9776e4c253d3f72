/*
 * Sends the calls to the product server and turns each answer into an optional value, where
 * nullopt means the call gave nothing usable. An endpoint method builds its api object through
 * Network and passes it to request<T>, which parses what requestJson returns; failures there pass
 * through handleServerError and then reportFailure. Image bytes take a separate route,
 * uploadAvatar to requestWithProgress, which needs a host in the base address and has its own
 * failure handling. uploadImages runs one uploadOne per usable model, and submitFaceSwapTask and
 * uploadJINImage build on the finished batch. m_inFlight is shared by overlapping calls on one
 * interactor.
 */
#include "server/network_api_interactor.h"

#include "foundation/notification_bus.h"
#include "server/logging.h"
#include "server/network_error_handling.h"
#include "server/server_notices.h"

#include <QCoreApplication>
#include <memory>

namespace quillora {

// Any value other than Source comes out as "Target", so a new enumerator would need its own case
// here and in avatarTypeFromRaw, which reads these texts back.
QString rawValue(AvatarDataModel::AvatarType type)
{
    return type == AvatarDataModel::AvatarType::Source ? QStringLiteral("Source")
                                                       : QStringLiteral("Target");
}

// The match is exact and case-sensitive: "Source" gives Source, while "source" or an empty text
// gives nullopt instead of a default role.
std::optional<AvatarDataModel::AvatarType> avatarTypeFromRaw(const QString &raw)
{
    if (raw == QLatin1String("Source"))
        return AvatarDataModel::AvatarType::Source;
    if (raw == QLatin1String("Target"))
        return AvatarDataModel::AvatarType::Target;
    return std::nullopt;
}

namespace {

// Looked for as a substring of the server's message, so text around it does not matter. Both
// failure paths, handleServerError and requestWithProgress, depend on this wording to recognise an
// expired sign-in.
const QString jwtExpiredText = QStringLiteral("JWT is expired");

// Translated on each call rather than kept in a constant, so a translator installed after start-up
// still takes effect.
QString expiredMessage()
{
    return QCoreApplication::translate(
        "NetworkAPIInteractor", "⚠️ 登录已过期，请重新登陆");
}

// Both fragments must be present; a conflict about anything else stays an ordinary error.
bool isExtraConflict(const QString &message)
{
    return message.contains(QLatin1String("Conflict detected"))
        && message.contains(QLatin1String("EXTRA.EventName"));
}

// Only tells the listeners. The callers still show the error banner themselves.
void postExtraConflict()
{
    qCDebug(lcServer).noquote() << "检测到重复添加 EXTRA";
    NotificationBus::shared().post(QStringLiteral("EXTRA_conflict"));
}

} // namespace

NetworkAPIInteractor &NetworkAPIInteractor::shared()
{
    // Created on first use and never deleted, so no destructor runs during static teardown, when
    // the application object may already be gone.
    static NetworkAPIInteractor *interactor = new NetworkAPIInteractor;
    return *interactor;
}

NetworkAPIInteractor::NetworkAPIInteractor(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
}

// The address belongs to NetworkAPI, not to one interactor, so a change reaches every instance,
// the hasUploadHost check and the host that NetworkCookies accepts.
void NetworkAPIInteractor::setBaseURL(const QString &url)
{
    NetworkAPI::setBaseURLString(url);
}

bool NetworkAPIInteractor::hasUploadHost()
{
    // Validity alone is not enough: a relative address such as "api/v1" is a valid QUrl but has an
    // empty host.
    return QUrl(NetworkAPI::baseURLString()).isValid()
        && !QUrl(NetworkAPI::baseURLString()).host().isEmpty();
}

QString NetworkAPIInteractor::uploadHostMissingText()
{
    return tr("❌ 未配置图片上传服务器，无法发送图片");
}

// Rewrites the error in place, so it must run before reportFailure for the user to read the
// sign-in text instead of the server's. A conflict keeps its message. The expired check comes
// first, so a message matching both tests posts only "JWTExpired".
void NetworkAPIInteractor::handleServerError(BaseError &error)
{
    ServerNotices::dismissHUDContainers();
    if (error.message.contains(jwtExpiredText)) {
        NotificationBus::shared().post(QStringLiteral("JWTExpired"));
        error.message = expiredMessage();
    } else if (isExtraConflict(error.message)) {
        postExtraConflict();
    }
}

void NetworkAPIInteractor::reportFailure(const BaseError &error)
{
    qCWarning(lcServer).noquote() << "[QuilloraAPI]❌ 错误：" + error.message;
    ServerNotices::showMessage(tr("❌ 出错啦！") + error.message, 2.5);
}

QCoro::Task<std::optional<QJsonObject>> NetworkAPIInteractor::requestJson(NetworkAPIPointer api)
{
    // A count rather than a flag, because other calls can start while this one is suspended: two
    // overlapping calls take it to 2, and it returns to 0 only when both have resumed.
    ++m_inFlight;
    ProgressHandler noProgress;
    const NetworkResult result = co_await sendRequest(api, std::move(noProgress), m_network);
    --m_inFlight;

    // The first error of a call decides it; later reports of the same call are ignored, so
    // an expired sign-in posts "JWTExpired" once.
    std::optional<BaseError> failure;
    // failure is read straight after this call, so the handler has to run before
    // handleNetworkError returns; a report delivered later would be missed.
    handleNetworkError(result, {}, [&](const BaseError &reported) {
        if (failure)
            return;
        // The report is const and handleServerError changes the message, hence the copy.
        BaseError error = reported;
        handleServerError(error);
        failure = error;
    });
    if (failure) {
        reportFailure(*failure);
        co_return std::nullopt;
    }
    // Relies on handleNetworkError having reported whatever failure the result held: std::get
    // throws std::bad_variant_access if the result is not a NetworkResponse.
    const auto &response = std::get<NetworkResponse>(result);
    qCDebug(lcServer) << "这里打印：" << response.body.size() << "bytes";
    co_return bodyObject(response.body);
}

// Does not go through requestJson, because it passes on a progress handler and words its banners
// differently: an expired sign-in shows its text alone, other errors get a prefix. A body that is
// not a JSON object gives nullopt without a banner.
QCoro::Task<std::optional<APIResonse<UploadImageResponse>>>
NetworkAPIInteractor::requestWithProgress(NetworkAPIPointer api, ProgressHandler progress)
{
    // Without a host the request would fail with Qt's `Protocol "" is unknown`.
    if (!hasUploadHost()) {
        // This return comes before the counter is raised, so a refused upload never shows in
        // requestsInFlight().
        qCWarning(lcServer) << "upload refused: no product server configured";
        ServerNotices::dismissHUDContainers();
        ServerNotices::showMessage(uploadHostMissingText(), 2.5);
        co_return std::nullopt;
    }
    ++m_inFlight;
    // Named, not a temporary of the co_await expression: GCC 12 mishandles those.
    ProgressHandler report = [progress](double fraction) {
        qCDebug(lcServer) << "上传进度:" << fraction;
        if (progress)
            progress(fraction);
    };
    const NetworkResult result = co_await sendRequest(api, std::move(report), m_network);
    --m_inFlight;

    if (const auto *failure = std::get_if<NetworkFailure>(&result)) {
        const BaseError error = errorOf(*failure);
        ServerNotices::dismissHUDContainers();
        if (error.message.contains(jwtExpiredText)) {
            ServerNotices::showMessage(expiredMessage(), 2.5);
            NotificationBus::shared().post(QStringLiteral("JWTExpired"));
        } else {
            // The notification is extra: a conflict still goes on to the log line and the banner
            // below.
            if (isExtraConflict(error.message))
                postExtraConflict();
            qCWarning(lcServer).noquote() << "[QuilloraAPI]❌ 上传失败：" + error.message;
            ServerNotices::showMessage(tr("❌ Error！") + error.message, 2.5);
        }
        co_return std::nullopt;
    }
    const auto &response = std::get<NetworkResponse>(result);
    const auto object = bodyObject(response.body);
    if (!object)
        co_return std::nullopt;
    co_return APIResonse<UploadImageResponse>::fromServer(*object);
}

// Unwraps the envelope, so a caller cannot tell a failed call from an answer whose result() is
// empty; both give nullopt. extraSettings does the same, while the other endpoint calls return the
// whole envelope.
QCoro::Task<std::optional<QuilloraUser>> NetworkAPIInteractor::getUserInfo()
{
    // The api object gets a named local so that it is not a temporary of the co_await expression,
    // the rule noted in requestWithProgress. The calls below keep to it too.
    NetworkAPIPointer api = Network::getUserInfo();
    const auto envelope = co_await request<QuilloraUser>(std::move(api));
    co_return envelope ? envelope->result() : std::nullopt;
}

QCoro::Task<std::optional<QuilloraExtraSetting>> NetworkAPIInteractor::extraSettings()
{
    NetworkAPIPointer api = Network::extraSettings();
    const auto envelope = co_await request<QuilloraExtraSetting>(std::move(api));
    co_return envelope ? envelope->result() : std::nullopt;
}

QCoro::Task<std::optional<APIResonse<QuilloraUser>>> NetworkAPIInteractor::createUser(
    QString email, std::optional<QString> inviter)
{
    NetworkAPIPointer api = Network::createUser(email, inviter);
    co_return co_await request<QuilloraUser>(std::move(api));
}

// The one endpoint that goes through requestWithProgress, so message images, profile pictures and
// batch uploads all share its host check and its banners.
QCoro::Task<std::optional<APIResonse<UploadImageResponse>>> NetworkAPIInteractor::uploadAvatar(
    QString uid, QByteArray avatarData, ProgressHandler progress)
{
    NetworkAPIPointer api = Network::uploadAvatar(uid, avatarData);
    co_return co_await requestWithProgress(std::move(api), std::move(progress));
}

// Takes the address of a picture that is already uploaded. The method with the nearly identical
// name below takes the bytes, uploads them and then ends here.
QCoro::Task<std::optional<APIResonse<QuilloraUser>>>
NetworkAPIInteractor::updataUserWithAvatarAndName(std::optional<QString> avatar, QString uName)
{
    NetworkAPIPointer api = Network::updataUserWithAvatarAndName(avatar, uName);
    co_return co_await request<QuilloraUser>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QuilloraUser>>>
NetworkAPIInteractor::updateUserWithAvatarAndName(
    QString uid, std::optional<QByteArray> avatarData, QString name, ProgressHandler progress)
{
    // Without picture data the uid goes unused and progress is never called. An empty but present
    // QByteArray still counts as a picture and takes the upload path.
    if (!avatarData) {
        const std::optional<QString> noAvatar;
        co_return co_await updataUserWithAvatarAndName(noAvatar, name);
    }
    const QByteArray bytes = *avatarData;
    const auto upload = co_await uploadAvatar(uid, bytes, std::move(progress));
    // A failed upload, an answer without data or one without a usable variant ends the call before
    // the profile request, so the name is not changed either.
    if (!upload || !upload->data)
        co_return std::nullopt;
    const auto variant = upload->data->preferredVariant();
    if (!variant)
        co_return std::nullopt;
    const std::optional<QString> avatar = *variant;
    co_return co_await updataUserWithAvatarAndName(avatar, name);
}

QCoro::Task<std::optional<APIResonse<QString>>> NetworkAPIInteractor::createEmoji(QString prompt)
{
    NetworkAPIPointer api = Network::createEmoji(prompt);
    co_return co_await request<QString>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QString>>> NetworkAPIInteractor::deleteEmoji(QString id)
{
    NetworkAPIPointer api = Network::deleteEmoji(id);
    co_return co_await request<QString>(std::move(api));
}

// offset and limit go on as given; an unset one stays unset rather than being replaced by a
// default here. The other list calls treat them the same way.
QCoro::Task<std::optional<APIResonse<QList<QJsonValue>>>> NetworkAPIInteractor::emojiList(
    std::optional<qint64> offset, std::optional<qint64> limit)
{
    NetworkAPIPointer api = Network::emojiList(offset, limit);
    co_return co_await request<QList<QJsonValue>>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QList<QJsonValue>>>> NetworkAPIInteractor::publicEmojiList(
    std::optional<qint64> offset, std::optional<qint64> limit)
{
    NetworkAPIPointer api = Network::publicEmojiList(offset, limit);
    co_return co_await request<QList<QJsonValue>>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QJsonValue>>> NetworkAPIInteractor::emojiInfo(QString taskID)
{
    NetworkAPIPointer api = Network::emojiInfo(taskID);
    co_return co_await request<QJsonValue>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QString>>> NetworkAPIInteractor::addTask(
    QString targetURL, QString sourceURL)
{
    // The order flips here: this method takes the target first, Network::addTask takes the source
    // first. Both are QString, so the compiler would not notice a swap that exchanges the two
    // pictures.
    NetworkAPIPointer api = Network::addTask(sourceURL, targetURL);
    co_return co_await request<QString>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QList<FaceTask>>>> NetworkAPIInteractor::faceSwapTasks(
    std::optional<qint64> offset, std::optional<qint64> limit)
{
    NetworkAPIPointer api = Network::faceSwapTasks(offset, limit);
    co_return co_await request<QList<FaceTask>>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<FaceTask>>> NetworkAPIInteractor::getTaskInfo(QString taskID)
{
    NetworkAPIPointer api = Network::getTaskInfo(taskID);
    co_return co_await request<FaceTask>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QString>>> NetworkAPIInteractor::uploadAvatarBody(
    QString url, NetworkAPIUploadAvatarBodyType type)
{
    NetworkAPIPointer api = Network::uploadAvatarBody(url, type);
    co_return co_await request<QString>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QList<UserAvatarFace>>>> NetworkAPIInteractor::avatarBodylist(
    std::optional<qint64> offset, std::optional<qint64> limit, NetworkAPIUploadAvatarBodyType type)
{
    NetworkAPIPointer api = Network::avatarBodylist(offset, limit, type);
    co_return co_await request<QList<UserAvatarFace>>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QString>>> NetworkAPIInteractor::deleteAvatarBody(
    QString avatarID, NetworkAPIUploadAvatarBodyType type)
{
    NetworkAPIPointer api = Network::deleteAvatarBody(avatarID, type);
    co_return co_await request<QString>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QString>>> NetworkAPIInteractor::uploadNewJIN(
    QString jin_cat_name, QString imageUrl)
{
    NetworkAPIPointer api = Network::uploadNewJIN(jin_cat_name, imageUrl);
    co_return co_await request<QString>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QList<JIN_Model>>>> NetworkAPIInteractor::getJINListByCategory(
    std::optional<qint64> offset, std::optional<qint64> limit, QString jin_cat_name)
{
    NetworkAPIPointer api = Network::getJINListByCategory(offset, limit, jin_cat_name);
    co_return co_await request<QList<JIN_Model>>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QString>>> NetworkAPIInteractor::uploadNewCategory(
    QString jin_cat_name)
{
    NetworkAPIPointer api = Network::uploadNewCategory(jin_cat_name);
    co_return co_await request<QString>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QList<JIN_Category_Model>>>>
NetworkAPIInteractor::getAllCategories()
{
    NetworkAPIPointer api = Network::getAllCategories();
    co_return co_await request<QList<JIN_Category_Model>>(std::move(api));
}

// Either key may be unset and both are handed on unchecked; deleteJINCategory works the same way
// with id and name.
QCoro::Task<std::optional<APIResonse<QString>>> NetworkAPIInteractor::deleteJIN(
    std::optional<QString> id, std::optional<QString> url)
{
    NetworkAPIPointer api = Network::deleteJIN(id, url);
    co_return co_await request<QString>(std::move(api));
}

QCoro::Task<std::optional<APIResonse<QString>>> NetworkAPIInteractor::deleteJINCategory(
    std::optional<QString> id, std::optional<QString> name)
{
    NetworkAPIPointer api = Network::deleteJINCategory(id, name);
    co_return co_await request<QString>(std::move(api));
}

// Needs model->avatar to hold bytes, which uploadImages checks before calling. It changes the
// shared model itself and returns the same pointer; nullopt means the upload gave no usable
// answer.
QCoro::Task<std::optional<AvatarDataModelPointer>> NetworkAPIInteractor::uploadOne(
    QString userId, AvatarDataModelPointer model, BatchProgress progress)
{
    // Identifies the picture in progress reports, since several uploads report through the same
    // callback at once. It is copied into the handler, so later changes to the model do not affect
    // it.
    const QUrl key = model->localURL.value_or(QUrl());
    ProgressHandler report = [progress, key](double fraction) {
        if (progress)
            progress(key, fraction);
    };
    const QByteArray bytes = *model->avatar;
    const auto answer = co_await uploadAvatar(userId, bytes, std::move(report));
    if (!answer || !answer->data)
        co_return std::nullopt;
    const auto variant = answer->data->preferredVariant();
    if (!variant)
        co_return std::nullopt;
    // Only an absolute address is kept. A variant like "img/1.png" parses as valid but relative,
    // so remoteURL is cleared, yet the model is still returned and counts as uploaded. Users of
    // the batch therefore have to check remoteURL themselves.
    const QUrl remote(*variant, QUrl::StrictMode);
    model->remoteURL
        = remote.isValid() && !remote.isRelative() ? std::optional(remote) : std::nullopt;
    if (model->remoteURL) {
        // Source is registered as Avatar, and any other role as Body.
        const auto type = model->name == AvatarDataModel::AvatarType::Source
            ? NetworkAPIUploadAvatarBodyType::Avatar
            : NetworkAPIUploadAvatarBodyType::Body;
        const QString address = model->remoteURL->toString(QUrl::FullyEncoded);
        // Awaited so that the batch ends only after the registration was answered. The answer
        // itself is not examined: a failed registration does not turn the upload into a failure.
        co_await uploadAvatarBody(address, type);
    }
    co_return model;
}

QCoro::Task<ImageUploadBatch> NetworkAPIInteractor::uploadImages(
    QString userId, QList<AvatarDataModelPointer> models, BatchProgress progress)
{
    // Every upload starts at once; each records itself when it finishes, so the batch lists
    // the images in finishing order.
    auto batch = std::make_shared<ImageUploadBatch>();
    // Captures nothing on purpose: a coroutine copies its parameters into its own frame, but
    // captures stay in the lambda object. The batch is shared through a shared_ptr, so each child
    // keeps it alive.
    auto child = [](NetworkAPIInteractor *self, QString userId, AvatarDataModelPointer model,
                     BatchProgress progress,
                     std::shared_ptr<ImageUploadBatch> batch) -> QCoro::Task<void> {
        std::optional<AvatarDataModelPointer> done;
        // A model lacking a local address or bytes has nothing to send and joins the batch
        // unchanged, counting as a success. With three models, one of them without bytes, two
        // uploads run and the third is listed at once. Entries must not be null, as they are
        // dereferenced here.
        if (model->localURL && model->avatar)
            done = co_await self->uploadOne(userId, model, progress);
        else
            done = model;
        if (done)
            batch->models.append(*done);
        else
            ++batch->failures;
    };
    std::vector<QCoro::Task<void>> children;
    for (const AvatarDataModelPointer &model : models)
        children.push_back(child(this, userId, model, progress, batch));
    // The tasks are already running, so awaiting them in list order does not make them sequential;
    // the loop lasts as long as the slowest. It must finish before the batch is read, or results
    // would be missing.
    for (auto &task : children)
        co_await task;
    if (!batch->succeeded())
        qCWarning(lcServer) << batch->failures << "of" << models.size()
                            << "images failed to upload";
    co_return *batch;
}

// Runs upload, address check and submission in that order. After onUploaded(false) the method ends
// without calling onSubmit, so a caller that shows a busy state has to end it on either callback.
// Both callbacks may be empty.
QCoro::Task<void> NetworkAPIInteractor::submitFaceSwapTask(QString userId,
    QList<AvatarDataModelPointer> models, BatchProgress progress, Flag onUploaded, Flag onSubmit)
{
    BatchProgress forward = std::move(progress);
    // An empty list has no failures, so it passes as a successful upload, reports
    // onUploaded(true), and is stopped by the size check further down with onSubmit(false).
    const ImageUploadBatch batch = co_await uploadImages(userId, models, std::move(forward));
    if (!batch.succeeded()) {
        ServerNotices::showMessage(ImageUploadBatch::failureText(), 2.5);
        if (onUploaded)
            onUploaded(false);
        co_return;
    }
    if (onUploaded)
        onUploaded(true);

    // Looks a picture up by role, because the batch is in finishing order and an index says
    // nothing about which picture it is. The name field holds the role; the first match wins.
    auto find = [&](AvatarDataModel::AvatarType role) -> AvatarDataModelPointer {
        for (const auto &m : batch.models) {
            if (m->name == role)
                return m;
        }
        return nullptr;
    };
    std::optional<QUrl> target, source;
    // Exactly two models are expected, one for each role. With two Target models the size fits,
    // but find gives no Source, so source stays unset and the submission is refused below.
    if (batch.models.size() == 2) {
        const auto t = find(AvatarDataModel::AvatarType::Target);
        const auto s = find(AvatarDataModel::AvatarType::Source);
        if (t && t->remoteURL)
            target = publicVariantURL(*t->remoteURL);
        if (target && s && s->remoteURL)
            source = publicVariantURL(*s->remoteURL);
    }
    if (!target || !source) {
        ServerNotices::showMessage(tr("图片存在错误"), 2.5);
        if (onSubmit)
            onSubmit(false);
        co_return;
    }

    ServerNotices::showMessage(tr("提交换脸任务"), 2.5);
    // FullyEncoded keeps the percent-encoding, so an escaped space is sent as %20 and not as a
    // bare space.
    const QString targetText = target->toString(QUrl::FullyEncoded);
    const QString sourceText = source->toString(QUrl::FullyEncoded);
    const auto answer = co_await addTask(targetText, sourceText);
    qCDebug(lcServer) << "提交换脸任务-结果:"
                      << (answer ? (answer->success ? "success" : "refused") : "none");
    // Success only once the server has taken the task; a refusal names its reason.
    const bool accepted = answer && answer->success && !answer->error;
    // With no answer at all nothing is added here, since the request layer reports its own
    // failures. Only a reply that did not accept the task gets this banner.
    if (answer && !accepted)
        ServerNotices::showMessage(faceSwapRefusalText(answer->error), 2.5);
    if (onSubmit)
        onSubmit(accepted);
}

// Every model in the list is uploaded, but only a Target picture is added to the collection.
// onStart is called with true just before that last request and not at all on the early exits, so
// it cannot serve as a failure signal.
QCoro::Task<void> NetworkAPIInteractor::uploadJINImage(
    QString categoryName, QString userId, QList<AvatarDataModelPointer> models, Flag onStart)
{
    BatchProgress noProgress;
    const ImageUploadBatch batch = co_await uploadImages(userId, models, std::move(noProgress));
    if (!batch.succeeded()) {
        ServerNotices::showMessage(ImageUploadBatch::failureText(), 2.5);
        co_return;
    }
    std::optional<QUrl> target;
    // The first Target in finishing order decides: the loop stops there even when that model has
    // no remote address.
    for (const auto &m : batch.models) {
        if (m->name == AvatarDataModel::AvatarType::Target) {
            if (m->remoteURL)
                target = publicVariantURL(*m->remoteURL);
            break;
        }
    }
    if (!target) {
        ServerNotices::showMessage(tr("target is nil"), 2.5);
        co_return;
    }
    if (onStart)
        onStart(true);
    const QString address = target->toString(QUrl::FullyEncoded);
    const auto answer = co_await uploadNewJIN(categoryName, address);
    // Shows the text the server sent as data, whatever it says. The fallback covers both a failed
    // call and an answer without data, so after a failed call it comes on top of the banner
    // already shown.
    ServerNotices::showMessage(answer && answer->data ? *answer->data : tr("未知"), 2.5);
}

} // namespace quillora
