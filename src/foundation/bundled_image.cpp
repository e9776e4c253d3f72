/*
 * Maps fixed image names to files in the compiled-in resources through one small table. path() and
 * url() both rest on find(), and names() lists the table in its own order, so a new image needs
 * only a new row and its resource file.
 */
#include "foundation/bundled_image.h"

namespace quillora::bundled_image {

namespace {

struct Entry
{
    const char *name;
    const char *file; // says what the picture shows
};

constexpr Entry kImages[] = {
    {"quillora_icon", "quill_app_icon.svg"},
    {"openai", "assistant_spark_avatar.svg"},
    {"app_ios_icon", "quill_rounded_tile_icon.svg"},
};

const Entry *find(const QString &name)
{
    for (const Entry &e : kImages) {
        if (name == QLatin1String(e.name))
            return &e;
    }
    return nullptr;
}

} // namespace

QString path(const QString &name)
{
    const Entry *e = find(name);
    return e ? QStringLiteral(":/quillora/images/") + QLatin1String(e->file) : QString();
}

QUrl url(const QString &name)
{
    const QString p = path(name);
    // The path already starts with ":/", so prefixing "qrc" completes the address. An unknown name
    // must stop here, or it would become a non-empty URL of just "qrc".
    return p.isEmpty() ? QUrl() : QUrl(QStringLiteral("qrc") + p);
}

QStringList names()
{
    QStringList out;
    for (const Entry &e : kImages)
        out << QLatin1String(e.name);
    return out;
}

} // namespace quillora::bundled_image
