#pragma once

#include <QImage>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>

namespace quillora {

// Writes an image the user placed through the save dialog: PNG or JPEG as the name's
// extension asks, through QSaveFile so a failed write leaves no half file.
class ImageSaver : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // What a save came to; callers read `saved`, the code tells why.
    enum Outcome { NoImage = 0, NoFileChosen = 2, WriteAttempted = 3 };
    Q_ENUM(Outcome)

    struct Result
    {
        bool saved = false;
        Outcome outcome = NoImage;
        QString error;
    };

    // The file formats offered in the dialog (Qt cannot write GIF).
    [[nodiscard]] static QStringList nameFilters();
    // One safe file name from a title (no folder parts, no hidden file), ".png" added when
    // the title names no offered format; no title gives "Quillora Snapshot.png".
    [[nodiscard]] static QString suggestedFileName(const QString &title);
    [[nodiscard]] static Result saveImage(const QImage &image, const QString &path);

    Q_INVOKABLE QStringList filters() const { return nameFilters(); }
    Q_INVOKABLE QString suggestedName(const QString &title) const
    {
        return suggestedFileName(title);
    }
    // Where the dialog opens: the pictures folder, else home.
    Q_INVOKABLE QUrl defaultFolder() const;
    // For the dialog's answer: an empty url is "no file chosen". Answers {saved, outcome, error}.
    Q_INVOKABLE QVariantMap save(const QImage &image, const QUrl &file) const;
    // Whether the dialog's answer names a file there already, which a save would replace.
    Q_INVOKABLE bool exists(const QUrl &file) const;
};

} // namespace quillora
