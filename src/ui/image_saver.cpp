#include "ui/image_saver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillora {

Q_LOGGING_CATEGORY(lcImageSaver, "quillora.ui.save")

namespace {

// The writer Qt has for an extension, empty when none of the offered formats.
QByteArray formatFor(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "PNG";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "JPEG";
    return {};
}

} // namespace

QStringList ImageSaver::nameFilters()
{
    return {QCoreApplication::translate("ImageSaver", "PNG 图片 (*.png)"),
            QCoreApplication::translate("ImageSaver", "JPEG 图片 (*.jpg *.jpeg)")};
}

QString ImageSaver::suggestedFileName(const QString &title)
{
    QString name;
    for (const QChar c : title) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            name += u'_';
        else
            name += c;
    }
    name = name.trimmed();
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QCoreApplication::translate("ImageSaver", "Quillora Snapshot");
    if (name.size() > 200)
        name.truncate(200);
    if (formatFor(name).isEmpty())
        name += QStringLiteral(".png");
    return name;
}

ImageSaver::Result ImageSaver::saveImage(const QImage &image, const QString &path)
{
    if (image.isNull())
        return {false, NoImage, {}};
    if (path.isEmpty())
        return {false, NoFileChosen, {}};
    Result result{false, WriteAttempted, {}};
    const QByteArray format = formatFor(path);
    QSaveFile file(path);
    if (format.isEmpty()) {
        result.error = QStringLiteral("unsupported image format");
    } else if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
    } else if (!image.save(&file, format.constData(), 100)) {
        file.cancelWriting();
        result.error = QStringLiteral("could not encode the image");
    } else if (!file.commit()) {
        result.error = file.errorString();
    } else {
        result.saved = true;
        return result;
    }
    qCWarning(lcImageSaver).noquote() << "Error writing image to disk:" << result.error;
    return result;
}

QUrl ImageSaver::defaultFolder() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

QVariantMap ImageSaver::save(const QImage &image, const QUrl &file) const
{
    const Result result = saveImage(image, file.isLocalFile() ? file.toLocalFile() : QString());
    return {{QStringLiteral("saved"), result.saved},
            {QStringLiteral("outcome"), int(result.outcome)},
            {QStringLiteral("error"), result.error}};
}

} // namespace quillora
