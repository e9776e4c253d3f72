#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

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
    // A save is running; "保存" waits for it.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    // The longest side of a picture that is sent.
    static constexpr int kMaxPictureSide = 1024;

    explicit ProfileEditor(QObject *parent = nullptr);

    [[nodiscard]] QString username() const { return m_username; }
    void setUsername(const QString &name);
    [[nodiscard]] QUrl picture() const { return m_picture; }
    [[nodiscard]] QUrl avatarUrl() const;
    [[nodiscard]] bool saving() const { return m_saving; }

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
    void setSaving(bool saving);
    static QCoro::Task<> runSave(QPointer<ProfileEditor> self, QString uid, QString name,
                                 std::optional<QString> picturePath);

    QString m_username;
    QUrl m_picture;
    bool m_saving = false;
};

} // namespace quillora
