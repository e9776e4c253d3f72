/*
 * Proposes file names for an image and writes it as PNG or JPEG. formatFor() ties the two halves
 * together: it decides which extension suggestedFileName() keeps and which encoder saveImage()
 * uses, so a suggested name has an extension that can be written. The save() method adapts
 * saveImage() for QML, taking a url and answering with a map.
 */
#include "ui/image_saver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

namespace quillora {

Q_LOGGING_CATEGORY(lcImageSaver, "quillora.ui.save")

namespace {

constexpr qsizetype kMaxFileNameBytes = 255;

// The writer Qt has for an extension, empty when none of the offered formats.
QByteArray formatFor(const QString &path)
{
    // Only the last suffix counts, in any case: "a.JPG" is JPEG, while "a.png.gif" has no format.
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
    // Separators and control characters are replaced, not dropped, so words stay apart: "a/b:c"
    // becomes "a_b_c".
    for (const QChar c : title) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            name += u'_';
        else
            name += c;
    }
    name = name.trimmed();
    // A title of dots alone ends up empty here and takes the default name below.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QCoreApplication::translate("ImageSaver", "Quillora Snapshot");
    QString extension = QStringLiteral(".png");
    // A known extension is split off as typed, so the cut below cannot damage it: "Trip.JPG"
    // becomes "Trip" and ".JPG". "notes.v2" has none and ends as "notes.v2.png".
    if (!formatFor(name).isEmpty()) {
        extension = name.mid(name.lastIndexOf(u'.'));
        name.chop(extension.size());
    }
    // File systems count a name in bytes (255 at most): cut the title at the last whole
    // character that fits with the extension.
    const qsizetype room = kMaxFileNameBytes - extension.toUtf8().size();
    if (name.toUtf8().size() > room) {
        // With ".png" 251 bytes remain, enough for 83 characters of three bytes each. Cutting at
        // grapheme boundaries keeps surrogate pairs and combining marks whole; the loop ends at
        // the first prefix that is too long, or at -1 past the end.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
        qsizetype cut = 0;
        for (qsizetype at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary()) {
            if (QStringView(name).left(at).toUtf8().size() > room)
                break;
            cut = at;
        }
        name = name.left(cut).trimmed();
        // The cut is empty when the first character alone exceeds the room, and trimming can empty
        // it too.
        if (name.isEmpty())
            name = QCoreApplication::translate("ImageSaver", "Quillora Snapshot");
    }
    return name + extension;
}

// Runs as a chain in which the first failing step sets the error and later steps are skipped. A
// missing image or path returns early without an error text or a log line. WriteAttempted is
// reported for success and failure alike, so `saved` must be read as well.
ImageSaver::Result ImageSaver::saveImage(const QImage &image, const QString &path)
{
    if (image.isNull())
        return {false, NoImage, {}};
    if (path.isEmpty())
        return {false, NoFileChosen, {}};
    Result result {false, WriteAttempted, {}};
    const QByteArray format = formatFor(path);
    // PNG at its default compression: quality 100 would store the pixels unpacked.
    const int quality = format == "PNG" ? -1 : 100;
    QSaveFile file(path);
    // Tested before open(), so an unsupported extension creates no file.
    if (format.isEmpty()) {
        result.error = QStringLiteral("unsupported image format");
    } else if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
    } else if (!image.save(&file, format.constData(), quality)) {
        // Drops what the encoder wrote so far; an existing file at the path keeps its content.
        file.cancelWriting();
        result.error = QStringLiteral("could not encode the image");
    } else if (!file.commit()) {
        result.error = file.errorString();
    } else {
        // Set only after commit(), the step that puts the finished data in place of the target and
        // can itself fail.
        result.saved = true;
        return result;
    }
    qCWarning(lcImageSaver).noquote() << "Error writing image to disk:" << result.error;
    return result;
}

QUrl ImageSaver::defaultFolder() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt may name a pictures folder that does not exist, hence the check on disk.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

QVariantMap ImageSaver::save(const QImage &image, const QUrl &file) const
{
    // A url that is not a local file turns into an empty path and so comes back as NoFileChosen,
    // unless the image is null, which is tested first.
    const Result result = saveImage(image, file.isLocalFile() ? file.toLocalFile() : QString());
    return {{QStringLiteral("saved"), result.saved},
        {QStringLiteral("outcome"), int(result.outcome)}, {QStringLiteral("error"), result.error}};
}

bool ImageSaver::exists(const QUrl &file) const
{
    return file.isLocalFile() && QFileInfo::exists(file.toLocalFile());
}

} // namespace quillora
