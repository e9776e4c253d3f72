/*
 * Previews and uploads a changed display name and avatar. A picked file is shown at once, except a
 * HEIC or HEIF file, which is first converted to a PNG. save checks the input and starts runSave,
 * which reads and shrinks the picture on the thread pool, encodes it, sends it and merges the
 * returned record into the stored user. The coroutines hold the editor through a QPointer and test
 * it before touching it, because the sheet may close meanwhile. Conversion and save have separate
 * flags, and saving() is true while either is set.
 */
#include "account/profile_editor.h"

#include "account/account_session.h"
#include "account/logging.h"
#include "foundation/account_localized.h"
#include "hud/container_manager.h"
#include "screens/heif_image.h"
#include "server/main_user.h"
#include "server/network_api_interactor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QImageReader>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

namespace quillora {

namespace {

QString readFailure(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return QCoreApplication::translate("ProfileEditor", "找不到文件");
    case QImageReader::UnsupportedFormatError:
        return QCoreApplication::translate("ProfileEditor", "不支持的图片格式");
    case QImageReader::InvalidDataError:
        return QCoreApplication::translate("ProfileEditor", "图片数据无效");
    case QImageReader::DeviceError:
        return QCoreApplication::translate("ProfileEditor", "无法读取文件");
    default:
        return QCoreApplication::translate("ProfileEditor", "无法读取图片");
    }
}

// Decoding a camera picture takes a while: it runs on the thread pool.
QFuture<ProfileEditor::Picture> readPictureLater(const QString &path)
{
    // QPromise can only be moved, but the pool's task must be copyable, so the promise is held by
    // a shared pointer.
    auto promise = std::make_shared<QPromise<ProfileEditor::Picture>>();
    QFuture<ProfileEditor::Picture> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        promise->addResult(ProfileEditor::readPicture(path));
        promise->finish();
    });
    return future;
}

void failed()
{
    // The loading banner would stay for ever beside the error.
    ContainerManager::dismissHUDContainers();
    AccountSession::shared().showBanner(
        QStringLiteral("❌ ") + accountLocalized(QStringLiteral("出现错误")));
}

} // namespace

struct ProfileEditor::MadePicture
{
    explicit MadePicture(QString made)
        : path(std::move(made))
    {
    }
    // A copy would remove the file while the other object still relies on it.
    MadePicture(const MadePicture &) = delete;
    MadePicture &operator=(const MadePicture &) = delete;
    ~MadePicture() { QFile::remove(path); }

    const QString path;
};

ProfileEditor::ProfileEditor(QObject *parent)
    : QObject(parent)
{
    if (const auto user = MainUser::current())
        m_username = user->quilloraUser.UserName.value_or(QString());
}

ProfileEditor::~ProfileEditor() = default;

void ProfileEditor::setUsername(const QString &name)
{
    if (name == m_username)
        return;
    m_username = name;
    Q_EMIT usernameChanged();
}

QUrl ProfileEditor::avatarUrl() const
{
    if (!m_picture.isEmpty())
        return m_picture;
    const auto user = MainUser::current();
    return user ? AccountSession::avatarAddress(user->quilloraUser.Avatar) : QUrl();
}

void ProfileEditor::pick(const QUrl &file)
{
    // convertPicked compares this number with m_pick when the PNG is ready; a second pick makes
    // them differ.
    const int pick = ++m_pick;
    // Qt reads no HEIC or HEIF here: such a picture is shown and sent as the PNG made of it.
    if (file.isLocalFile() && heif::isHeifFile(file.toLocalFile())) {
        m_converting = true;
        Q_EMIT savingChanged();
        // Dropping the task does not stop it: a QCoro coroutine runs on by itself.
        QCoro::Task<> task = convertPicked(this, file.toLocalFile(), pick);
        Q_UNUSED(task)
        return;
    }
    setPicked(file, nullptr);
}

QCoro::Task<> ProfileEditor::convertPicked(QPointer<ProfileEditor> self, QString path, int pick)
{
    const heif::Converted converted = co_await heif::convertToPngLater(path);
    auto made = converted.png ? std::make_shared<MadePicture>(*converted.png) : nullptr;
    // A closed sheet or a later pick: the PNG goes with `made`.
    if (!self || pick != self->m_pick)
        co_return;
    // Only the current pick clears the flag; an overtaken one returned above and leaves it to its
    // successor.
    self->m_converting = false;
    Q_EMIT self->savingChanged();
    if (!made) {
        self->pickFailed(converted.error);
        co_return;
    }
    const QUrl file = QUrl::fromLocalFile(made->path);
    self->setPicked(file, std::move(made));
}

void ProfileEditor::setPicked(const QUrl &file, std::shared_ptr<MadePicture> made)
{
    // Reached when an ordinary file or a picker failure overtakes a running conversion, which then
    // returns without clearing the flag itself.
    if (m_converting) {
        m_converting = false;
        Q_EMIT savingChanged();
    }
    m_picture = file;
    // Replacing the holder deletes the previous PNG, unless a running save still shares it.
    m_made = std::move(made);
    Q_EMIT pictureChanged();
}

void ProfileEditor::pickFailed(const QString &description)
{
    // Makes a conversion still under way out of date, so its result cannot replace this failure.
    ++m_pick;
    AccountSession::shared().showBanner(QStringLiteral("❌")
        + accountLocalized(QStringLiteral("相册发生错误")) + QStringLiteral("：") + description);
    // An earlier picked picture is dropped too, and the avatar falls back to the stored one.
    setPicked({}, nullptr);
}

void ProfileEditor::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

void ProfileEditor::save()
{
    // True during a conversion as well, so no save starts with the former picture while the new
    // one is being made.
    if (saving())
        return;
    // Not trimmed: a name of blanks is the user's choice.
    if (m_username.isEmpty()) {
        AccountSession::shared().showBanner(QStringLiteral("请输入用户名"));
        return;
    }
    const auto user = MainUser::current();
    const QString uid = user ? user->quilloraUser.UserID.value_or(QString()) : QString();
    if (uid.isEmpty()) {
        AccountSession::shared().showBanner(accountLocalized(QStringLiteral("ID为空")));
        return;
    }
    AccountSession::shared().showBanner(accountLocalized(QStringLiteral("uploading")), true);
    setSaving(true);
    std::optional<QString> path;
    if (!m_picture.isEmpty())
        path = m_picture.isLocalFile() ? m_picture.toLocalFile() : m_picture.toString();
    // Name, path and PNG holder are passed as copies: later edits or picks do not change this
    // upload, and the file stays until it is read.
    QCoro::Task<> task = runSave(this, uid, m_username, path, m_made);
    Q_UNUSED(task)
}

// Runs to its end also when the sheet has gone meanwhile: the stored user is still replaced.
QCoro::Task<> ProfileEditor::runSave(QPointer<ProfileEditor> self, QString uid, QString name,
    std::optional<QString> picturePath, std::shared_ptr<MadePicture> made)
{
    std::optional<QByteArray> png;
    if (picturePath) {
        const Picture picture = co_await readPictureLater(*picturePath);
        // Read: the made PNG is not needed any more.
        made.reset();
        if (picture.image.isNull()) {
            ContainerManager::dismissHUDContainers();
            AccountSession::shared().showBanner(QStringLiteral("❌")
                + accountLocalized(QStringLiteral("不存在图片")) + QStringLiteral("：")
                + picture.failure);
            if (self)
                self->setSaving(false);
            co_return;
        }
        png = encodePicture(picture.image);
        if (!png) {
            failed();
            if (self)
                self->setSaving(false);
            co_return;
        }
    }

    const auto answer
        = co_await NetworkAPIInteractor::shared().updateUserWithAvatarAndName(uid, png, name);
    const std::optional<QuilloraUser> record = answer ? answer->data : std::nullopt;
    // Asked again after the waits, since the user may have signed out or changed in the meantime.
    const auto signedIn = MainUser::current();
    // Only the signed-in user's own record is taken (the same user id).
    const bool stored
        = record && signedIn && record->UserID && *record->UserID == signedIn->userID();
    if (record)
        MainUser::merge(record);
    const bool success = answer && answer->success && record;
    if (success && !signedIn) {
        qCInfo(lcAccount) << "profile updated after sign-out; nothing stored";
    } else if (success && stored) {
        ContainerManager::dismissHUDContainers();
        AccountSession::shared().showBanner(
            QStringLiteral("✅ ") + accountLocalized(QStringLiteral("更新成功")));
        if (self)
            Q_EMIT self->saved();
    } else {
        failed();
    }
    // Tested anew, as a receiver of saved() may have closed the sheet and deleted the editor.
    if (self)
        self->setSaving(false);
    // The timer belongs to the shared session, not the editor, so it fires after the sheet has
    // closed as well.
    if (picturePath)
        QTimer::singleShot(
            2000, &AccountSession::shared(), [] { ContainerManager::dismissHUDContainers(); });
}

ProfileEditor::Picture ProfileEditor::readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // size() reports the picture before any rotation; the limit is a square, so that makes no
    // difference to the scaling.
    const QSize size = reader.size();
    // Scaling during decoding saves memory: 4000 x 3000 is read as 1024 x 768. Smaller pictures
    // are not enlarged, and an unknown size is left to the check after reading.
    if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide))
        reader.setScaledSize(size.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {QImage(), readFailure(reader.error())};
    // Not every format scales while it decodes.
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
        image = image.scaled(
            kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return {image, {}};
}

std::optional<QByteArray> ProfileEditor::encodePicture(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // An empty result counts as a failure, so runSave does not send zero bytes as a picture.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace quillora
