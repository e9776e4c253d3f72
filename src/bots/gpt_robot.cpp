#include "bots/gpt_robot.h"

#include "bots/logging.h"
#include "foundation/runtime.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <stdexcept>

namespace quillora {

namespace {

[[noreturn]] void fail(const QString &key, const char *what)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(key, QString::fromLatin1(what)).toStdString());
}

QJsonValue required(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        fail(key, "key not found");
    if (v.isNull())
        fail(key, "value not found");
    return v;
}

QString requireText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, QString::fromLatin1(key));
    if (!v.isString())
        fail(QString::fromLatin1(key), "expected a string");
    return v.toString();
}

qint64 requireInteger(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, QString::fromLatin1(key));
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::trunc(d))
        fail(QString::fromLatin1(key), "expected an integer");
    return qint64(d);
}

std::optional<QString> optionalText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QString::fromLatin1(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(QString::fromLatin1(key), "expected a string");
    return v.toString();
}

} // namespace

QString GPTRobot::identity() const
{
    return QString::number(ID) + Name + Prompt;
}

QList<UserCommonWord> GPTRobot::commonWords() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<UserCommonWord> out;
    if (words) {
        for (const AppWords &w : *words) {
            const QString fallback = QCoreApplication::translate("GPTRobot", "继续");
            out.append({WrappedID::makeUuid(), w.displayName.value_or(fallback), w.content.value_or(fallback), now});
        }
        return out;
    }
    out.append({WrappedID::makeUuid(), firstWords(FirstCommand, 3) + QStringLiteral("..."), FirstCommand, now});
    return out;
}

QJsonObject GPTRobot::toJson() const
{
    QJsonObject o{{"ID", ID},
                  {"Name", Name},
                  {"Prompt", Prompt},
                  {"Gender", Gender},
                  {"Category", Category},
                  {"Avatar", Avatar},
                  {"Signature", Signature},
                  {"PeopleType", QJsonObject{{"PeopleType", PeopleType.PeopleType}, {"ChatbotType", PeopleType.ChatbotType}}},
                  {"Source", Source},
                  {"Add", Add},
                  {"Like", Like},
                  {"FirstCommand", FirstCommand},
                  {"Greeting", Greeting}};
    if (emoji)
        o.insert("emoji", *emoji);
    if (bkgColor)
        o.insert("bkgColor", *bkgColor);
    if (displayName)
        o.insert("displayName", *displayName);
    if (words) {
        QJsonArray list;
        for (const AppWords &w : *words) {
            QJsonObject item;
            if (w.displayName)
                item.insert("displayName", *w.displayName);
            if (w.content)
                item.insert("content", *w.content);
            list.append(item);
        }
        o.insert("words", list);
    }
    return o;
}

GPTRobot GPTRobot::fromJson(const QJsonObject &o)
{
    GPTRobot r;
    r.ID = requireInteger(o, "ID");
    r.Name = requireText(o, "Name");
    r.Prompt = requireText(o, "Prompt");
    r.Gender = requireInteger(o, "Gender");
    r.Category = requireText(o, "Category");
    r.Avatar = requireText(o, "Avatar");
    r.Signature = requireText(o, "Signature");
    const QJsonValue people = required(o, QStringLiteral("PeopleType"));
    if (!people.isObject())
        fail(QStringLiteral("PeopleType"), "expected an object");
    r.PeopleType.PeopleType = requireInteger(people.toObject(), "PeopleType");
    r.PeopleType.ChatbotType = requireInteger(people.toObject(), "ChatbotType");
    r.Source = requireInteger(o, "Source");
    r.Add = requireText(o, "Add");
    r.Like = requireText(o, "Like");
    r.FirstCommand = requireText(o, "FirstCommand");
    r.Greeting = requireText(o, "Greeting");
    r.emoji = optionalText(o, "emoji");
    r.bkgColor = optionalText(o, "bkgColor");
    r.displayName = optionalText(o, "displayName");
    const QJsonValue words = o.value(QStringLiteral("words"));
    if (words.isArray()) {
        QList<AppWords> list;
        for (const QJsonValue &item : words.toArray()) {
            if (!item.isObject())
                fail(QStringLiteral("words"), "expected an object");
            list.append({optionalText(item.toObject(), "displayName"), optionalText(item.toObject(), "content")});
        }
        r.words = list;
    } else if (!words.isUndefined() && !words.isNull()) {
        fail(QStringLiteral("words"), "expected an array");
    }
    return r;
}

std::optional<QList<GPTRobot>> decodeRobots(const QByteArray &document, QString *error)
{
    try {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(document, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw std::runtime_error(parseError.errorString().toStdString());
        if (!doc.isObject())
            throw std::runtime_error("expected an object");
        const QJsonValue robots = required(doc.object(), QStringLiteral("robots"));
        if (!robots.isArray())
            fail(QStringLiteral("robots"), "expected an array");
        QList<GPTRobot> out;
        for (const QJsonValue &item : robots.toArray()) {
            if (!item.isObject())
                fail(QStringLiteral("robots"), "expected an object");
            out.append(GPTRobot::fromJson(item.toObject()));
        }
        return out;
    } catch (const std::runtime_error &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

QList<GPTRobot> loadRobots(const QByteArray &document)
{
    QString error;
    std::optional<QList<GPTRobot>> robots = decodeRobots(document, &error);
    if (!robots) {
        qCWarning(lcBots).noquote() << QStringLiteral("Error: ") + error;
        return {};
    }
    for (GPTRobot &robot : *robots) {
        if (!robot.emoji)
            robot.emoji = randomEmoji();
    }
    return *robots;
}

QByteArray builtinRobotsDocument()
{
    QFile file(QStringLiteral(":/catalogues/robots.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

const QList<GPTRobot> &builtinRobots()
{
    static const QList<GPTRobot> robots = loadRobots(builtinRobotsDocument());
    return robots;
}

} // namespace quillora
