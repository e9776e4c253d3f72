#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <memory>
#include <optional>

namespace quillora {

// What the profile editor sheet edits: the display name and, when one was picked, a new
// picture. "保存" sends them to the product server; a successful answer replaces the stored
// user and closes the sheet, a failure leaves it open as it was.
class ProfileEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Filled once from the stored user; later changes of the stored user do not reach it.
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    // The picked picture file, or the empty address.
    Q_PROPERTY(QUrl picture READ picture NOTIFY pictureChanged)
    // What the avatar shows: the picked picture, else the stored picture, else the placeholder.
    Q_PROPERTY(QUrl avatarUrl READ avatarUrl NOTIFY pictureChanged)
    // A save, or the decoding of a picked HEIC/HEIF picture, is running; "保存" waits for it.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    // The longest side of a picture that is sent.
    static constexpr int kMaxPictureSide = 1024;

    explicit ProfileEditor(QObject *parent = nullptr);
    ~ProfileEditor() override;

    [[nodiscard]] QString username() const { return m_username; }
    void setUsername(const QString &name);
    [[nodiscard]] QUrl picture() const { return m_picture; }
    [[nodiscard]] QUrl avatarUrl() const;
    [[nodiscard]] bool saving() const { return m_saving || m_converting; }

    // The picker's answer: one file, or why it failed.
    Q_INVOKABLE void pick(const QUrl &file);
    Q_INVOKABLE void pickFailed(const QString &description);
    Q_INVOKABLE void save();

    // A picture file read and scaled to at most kMaxPictureSide, or why it could not be read.
    struct Picture
    {
        QImage image;
        QString failure;
    };
    [[nodiscard]] static Picture readPicture(const QString &path);
    // PNG bytes at the image's own size; nothing when it cannot be encoded.
    [[nodiscard]] static std::optional<QByteArray> encodePicture(const QImage &image);

Q_SIGNALS:
    void usernameChanged();
    void pictureChanged();
    void savingChanged();
    // The update succeeded and was stored: the sheet closes.
    void saved();

private:
    // A PNG made of a HEIC/HEIF picture, removed from the cache with its last holder: the
    // editor while it shows it, a save while it reads it.
    struct MadePicture;

    void setSaving(bool saving);
    void setPicked(const QUrl &file, std::shared_ptr<MadePicture> made);
    static QCoro::Task<> convertPicked(QPointer<ProfileEditor> self, QString path, int pick);
    static QCoro::Task<> runSave(QPointer<ProfileEditor> self, QString uid, QString name,
        std::optional<QString> picturePath, std::shared_ptr<MadePicture> made);

    QString m_username;
    QUrl m_picture;
    std::shared_ptr<MadePicture> m_made;
    // Each pick's number: a decoding that a later pick overtook is dropped.
    int m_pick = 0;
    bool m_saving = false;
    bool m_converting = false;
};

} // namespace quillora
