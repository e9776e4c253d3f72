/*
 * Reads gallery documents and service answers from JSON into records, and converts between gallery
 * apps and robots. Every read goes through one decoder setup that drops values of the wrong kind
 * instead of failing. GPTList::fromJsonText() then goes back to the raw JSON to give apps with an
 * unusable id a fresh one. The built-in list is made by chaining builtinGalleryDocuments(),
 * galleryAppsWithPrompt() and fromJsonText(), and is kept in a function-local static for the rest
 * of the run.
 */
#include "bots/gpt_list.h"

#include "bots/logging.h"
#include "foundation/runtime.h"
#include "modelapi/json_io.h"
#include "server/date_transforms.h"

#include "json/record.h"
#include "json/record_decoders.h"
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>

namespace quillora {

namespace {

// The gallery's own reading: only values of the field's kind, no conversions, no JSON read from
// text, dates in the gallery's one form.
json::SuperJSONDecoder galleryDecoder()
{
    json::SuperJSONDecoder decoder;
    decoder.setValueNotFoundDecodingStrategy(
        json::ValueNotFoundDecodingStrategy::useDefaultValue());
    decoder.setJsonStringDecodingStrategy(json::JSONStringDecodingStrategy::containsKeys({}));
    decoder.adaptations.sameKindOnly = true;
    // GPTList::fromJsonText() counts on this: it pairs the apps that are left with the object
    // entries of the raw array by position.
    decoder.adaptations.dropUnreadableEntries = true;
    // The closure has to return a QDateTime, so a value the transform cannot read becomes a
    // default-constructed one, which is invalid.
    decoder.dateDecodingStrategy = json::DateDecodingStrategy::customized([](json::Decoder &d) {
        return ISO8601SSSDateTransform().fromJson(d.currentValue()).value_or(QDateTime());
    });
    return decoder;
}

template<class T> std::optional<T> readGallery(const QJsonObject &object)
{
    return galleryDecoder().decode<T>(QJsonValue(object)).value;
}

// An "id" of another kind (null included) is replaced rather than left out.
void replaceOtherId(GPTListApp &app, const QJsonValue &raw)
{
    // After decoding, a missing id and one of the wrong kind look the same, so the raw value
    // decides: undefined means the key was missing and the id stays absent, while 5 or null gets a
    // UUID.
    if (!app.id && !raw.isUndefined())
        app.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

GPTListApp GPTListApp::fromJson(const QJsonObject &o)
{
    GPTListApp app = readGallery<GPTListApp>(o).value_or(GPTListApp());
    // Must follow the decoding, since it looks at whether app.id was filled.
    replaceOtherId(app, o.value(QStringLiteral("id")));
    return app;
}

// Fills the robot from the app with a default for each absent text. The ID is drawn anew on every
// call, so converting one app twice normally gives robots with different identity() texts.
GPTRobot GPTListApp::toGPTRobot() const
{
    GPTRobot r;
    // The upper bound is exclusive: the draw runs from 0 to 9,999,000, and adding 1000 gives 1000
    // to 10,000,000.
    r.ID = QRandomGenerator::global()->bounded(qint64(0), qint64(9'999'001)) + 1000;
    r.Name = name.value_or(QString());
    // The placeholder stands in only for an absent prompt; an empty one is kept as it is.
    r.Prompt = prompt.value_or(QStringLiteral("暂无提示语"));
    r.Gender = 0;
    r.Category = category.value_or(QStringLiteral("Advanced 网络热门"));
    r.Signature = description.value_or(QString());
    r.PeopleType = {0, 0};
    r.Source = 1;
    r.emoji = icon;
    if (bkgcolor)
        r.bkgColor = hexString(*bkgcolor);
    // The first phrase also serves as the opening command and its label. The isEmpty() check
    // matters because first() must not be called on an empty list.
    if (commonWords && !commonWords->isEmpty()) {
        r.FirstCommand = commonWords->first().content.value_or(QString());
        r.displayName = commonWords->first().displayName;
    }
    if (commonWords) {
        QList<GPTRobot::AppWords> list;
        for (const AppWords &w : *commonWords)
            list.append({w.displayName.value_or(QString()), w.content.value_or(QString())});
        r.words = list;
    }
    return r;
}

// Decodes the document, then walks the raw "apps" array beside the decoded list to repair ids,
// because the decoded records no longer tell a wrong id from a missing one.
std::optional<GPTList> GPTList::fromJsonText(const QByteArray &bytes)
{
    const std::optional<QJsonObject> object = jsonio::parseObject(bytes);
    if (!object)
        return std::nullopt;
    std::optional<GPTList> list = readGallery<GPTList>(*object);
    // Without apps there is no id to repair, and the dereferences below need both optionals
    // filled.
    if (!list || !list->pageProps || !list->pageProps->apps)
        return list;
    // The apps read are the document's object entries, in order.
    QList<GPTListApp> &apps = *list->pageProps->apps;
    const QJsonArray entries = object->value(QStringLiteral("pageProps"))
                                   .toObject()
                                   .value(QStringLiteral("apps"))
                                   .toArray();
    qsizetype next = 0;
    // Only object entries advance next. For [{"id":5}, "x", {"id":"a"}] two apps were decoded: the
    // first entry gives apps[0] a UUID, "x" is passed over, and the third meets apps[1], which
    // keeps "a".
    for (const QJsonValue &entry : entries) {
        if (entry.isObject() && next < apps.size())
            replaceOtherId(apps[next++], entry.toObject().value(QStringLiteral("id")));
    }
    return list;
}

QList<GPTListApp> GPTList::apps() const
{
    if (!pageProps || !pageProps->apps)
        return {};
    return *pageProps->apps;
}

GPTListAppJson GPTListAppJson::fromJson(const QJsonObject &o)
{
    return readGallery<GPTListAppJson>(o).value_or(GPTListAppJson());
}

// Nothing comes back both when the text is no JSON object and when the decoder yields no value.
std::optional<GPTListResult> GPTListResult::fromJsonText(const QByteArray &bytes)
{
    const std::optional<QJsonObject> object = jsonio::parseObject(bytes);
    return object ? readGallery<GPTListResult>(*object) : std::nullopt;
}

// The app's id is the robot's identity() text, not a UUID, so it stays the same for as long as ID,
// Name and Prompt do. The robot's words list is not carried over; only FirstCommand becomes a
// phrase.
GPTListApp toGPTListApp(const GPTRobot &robot)
{
    GPTListApp app;
    app.id = robot.identity();
    app.name = robot.Name;
    app.description = robot.Signature;
    app.icon = robot.emoji;
    app.prompt = robot.Prompt;
    const QString label
        = robot.displayName.value_or(firstWords(robot.FirstCommand, 3) + QStringLiteral("..."));
    app.commonWords = QList<GPTListApp::AppWords> {{label, robot.FirstCommand}};
    if (robot.bkgColor)
        app.bkgcolor = colorFromHex(*robot.bkgColor);
    app.category = robot.Category;
    return app;
}

// A document that does not read is skipped without losing the others. Apps are not compared with
// each other, so one listed in two documents appears twice.
QList<GPTListApp> galleryAppsWithPrompt(const QList<QByteArray> &documents)
{
    QList<GPTListApp> out;
    for (const QByteArray &document : documents) {
        const std::optional<GPTList> list = GPTList::fromJsonText(document);
        if (!list) {
            qCDebug(lcBots) << "a gallery document does not read";
            continue;
        }
        for (const GPTListApp &app : list->apps()) {
            if (app.prompt && !app.prompt->isEmpty())
                out.append(app);
        }
    }
    return out;
}

QList<QByteArray> builtinGalleryDocuments()
{
    QList<QByteArray> documents;
    for (const char *name :
        {":/catalogues/gallery_featured.json", ":/catalogues/gallery_apps.json"}) {
        QFile file(QString::fromLatin1(name));
        // A file that does not open still adds an entry, an empty one, which
        // galleryAppsWithPrompt() then logs and skips.
        documents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return documents;
}

const QList<GPTListApp> &builtinGalleryApps()
{
    // Initialised on the first call, and only once even with several threads. UUIDs given to apps
    // while reading therefore stay the same for the whole run.
    static const QList<GPTListApp> apps = galleryAppsWithPrompt(builtinGalleryDocuments());
    return apps;
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::GPTList)
QUILLORA_JSON_RECORD(quillora::GPTListApp)
QUILLORA_JSON_RECORD(quillora::GPTListAppJson)
QUILLORA_JSON_RECORD(quillora::GPTListResult)
