#include "bots/gpt_list.h"

#include "bots/logging.h"
#include "foundation/runtime.h"
#include "modelapi/json_io.h"
#include "server/date_transforms.h"

#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>

#include <cmath>

namespace quillora {

namespace {

std::optional<QString> text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QString::fromLatin1(key));
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

} // namespace

GPTListApp GPTListApp::fromJson(const QJsonObject &o)
{
    GPTListApp app;
    const QJsonValue id = o.value(QStringLiteral("id"));
    if (id.isString())
        app.id = id.toString();
    else if (!id.isUndefined())
        app.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    app.name = text(o, "name");
    app.description = text(o, "description");
    app.icon = text(o, "icon");
    app.prompt = text(o, "prompt");
    app.category = text(o, "category");
    const QJsonValue words = o.value(QStringLiteral("commonWords"));
    if (words.isArray()) {
        QList<AppWords> list;
        for (const QJsonValue &item : words.toArray()) {
            if (item.isObject())
                list.append({text(item.toObject(), "displayName"), text(item.toObject(), "content")});
        }
        app.commonWords = list;
    }
    return app;
}

GPTRobot GPTListApp::toGPTRobot() const
{
    GPTRobot r;
    r.ID = QRandomGenerator::global()->bounded(qint64(0), qint64(9'999'001)) + 1000;
    r.Name = name.value_or(QString());
    r.Prompt = prompt.value_or(QStringLiteral("暂无提示语"));
    r.Gender = 0;
    r.Category = category.value_or(QStringLiteral("Advanced 网络热门"));
    r.Signature = description.value_or(QString());
    r.PeopleType = {0, 0};
    r.Source = 1;
    r.emoji = icon;
    if (bkgcolor)
        r.bkgColor = hexString(*bkgcolor);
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

std::optional<GPTList> GPTList::fromJsonText(const QByteArray &bytes)
{
    const std::optional<QJsonObject> o = jsonio::parseObject(bytes);
    if (!o)
        return std::nullopt;
    GPTList list;
    const QJsonValue page = o->value(QStringLiteral("pageProps"));
    if (page.isObject()) {
        GPTListPage p;
        const QJsonValue apps = page.toObject().value(QStringLiteral("apps"));
        if (apps.isArray()) {
            QList<GPTListApp> out;
            for (const QJsonValue &item : apps.toArray()) {
                if (item.isObject())
                    out.append(GPTListApp::fromJson(item.toObject()));
            }
            p.apps = out;
        }
        list.pageProps = p;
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
    GPTListAppJson a;
    a.id = text(o, "id");
    a.name = text(o, "name");
    a.description = text(o, "description");
    a.icon = text(o, "icon");
    a.hint = text(o, "hint");
    a.demoInput = text(o, "demoInput");
    a.prompt = text(o, "prompt");
    const QJsonValue used = o.value(QStringLiteral("usedCount"));
    if (used.isDouble() && used.toDouble() == std::trunc(used.toDouble()))
        a.usedCount = qint64(used.toDouble());
    const ISO8601SSSDateTransform transform;
    a.createdAt = transform.fromJson(o.value(QStringLiteral("createdAt")));
    a.updatedAt = transform.fromJson(o.value(QStringLiteral("updatedAt")));
    return a;
}

std::optional<GPTListResult> GPTListResult::fromJsonText(const QByteArray &bytes)
{
    const std::optional<QJsonObject> o = jsonio::parseObject(bytes);
    if (!o)
        return std::nullopt;
    GPTListResult result;
    const QJsonValue data = o->value(QStringLiteral("data"));
    if (data.isObject()) {
        GPTListResultData d;
        const QJsonValue json = data.toObject().value(QStringLiteral("json"));
        if (json.isObject())
            d.json = GPTListAppJson::fromJson(json.toObject());
        result.data = d;
    }
    return result;
}

GPTListApp toGPTListApp(const GPTRobot &robot)
{
    GPTListApp app;
    app.id = robot.identity();
    app.name = robot.Name;
    app.description = robot.Signature;
    app.icon = robot.emoji;
    app.prompt = robot.Prompt;
    const QString label = robot.displayName.value_or(firstWords(robot.FirstCommand, 3) + QStringLiteral("..."));
    app.commonWords = QList<GPTListApp::AppWords>{{label, robot.FirstCommand}};
    if (robot.bkgColor)
        app.bkgcolor = colorFromHex(*robot.bkgColor);
    app.category = robot.Category;
    return app;
}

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
    for (const char *name : {":/catalogues/gallery_featured.json", ":/catalogues/gallery_apps.json"}) {
        QFile file(QString::fromLatin1(name));
        documents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return documents;
}

const QList<GPTListApp> &builtinGalleryApps()
{
    static const QList<GPTListApp> apps = galleryAppsWithPrompt(builtinGalleryDocuments());
    return apps;
}

} // namespace quillora
