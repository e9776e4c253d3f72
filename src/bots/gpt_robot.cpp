/*
 * Reads the robot catalogue strictly and turns robots into JSON and suggested phrases.
 * decodeRobots() turns a decoding exception into an empty optional with an error text, and
 * loadRobots() turns that into a log line and an empty list. builtinRobots() runs this chain once
 * over the embedded document and keeps the result, whereas the count comes from a build-time
 * constant.
 */
#include "bots/gpt_robot.h"

#include "bots/logging.h"
#include "foundation/runtime.h"

#include "json/strict_decoder.h"
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace quillora {

namespace {

// The catalogue document: its robots under one key.
struct RobotsDocument
{
    QList<GPTRobot> robots;

    // Being required, a missing "robots" key is a decoding error and not an empty catalogue.
    static constexpr auto fields
        = std::tuple {json::field("robots", &RobotsDocument::robots).require()};
};

} // namespace

// The parts are joined without separators: ID 12, Name "Ann" and Prompt "Hi" give "12AnnHi".
// toGPTListApp() uses this as the app's id, so changing the format changes those ids.
QString GPTRobot::identity() const
{
    return QString::number(ID) + Name + Prompt;
}

QList<UserCommonWord> GPTRobot::commonWords() const
{
    // Taken once, so all phrases of one call carry the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<UserCommonWord> out;
    if (words) {
        for (const AppWords &w : *words) {
            // Label and content fall back separately: an entry with only the label "Go" keeps it
            // and gets the fallback as content.
            const QString fallback = QCoreApplication::translate("GPTRobot", "继续");
            out.append({WrappedID::makeUuid(), w.displayName.value_or(fallback),
                w.content.value_or(fallback), now});
        }
        return out;
    }
    out.append({WrappedID::makeUuid(), firstWords(FirstCommand, 3) + QStringLiteral("..."),
        FirstCommand, now});
    return out;
}

// Writes every required key even when its value is empty or 0, since fromJson() refuses an object
// lacking one. Optional fields are written only when set, so they read back as absent. The keys
// must match the names in GPTRobot::fields.
QJsonObject GPTRobot::toJson() const
{
    QJsonObject o {{"ID", ID}, {"Name", Name}, {"Prompt", Prompt}, {"Gender", Gender},
        {"Category", Category}, {"Avatar", Avatar}, {"Signature", Signature},
        {"PeopleType",
            QJsonObject {
                {"PeopleType", PeopleType.PeopleType}, {"ChatbotType", PeopleType.ChatbotType}}},
        {"Source", Source}, {"Add", Add}, {"Like", Like}, {"FirstCommand", FirstCommand},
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
    // The strict decoder takes bytes, so the object is first written out as compact text.
    return json::decodeStrict<GPTRobot>(
        QJsonDocument(o).toJson(QJsonDocument::Compact), json::KeyForm::Stored);
}

std::optional<QList<GPTRobot>> decodeRobots(const QByteArray &document, QString *error)
{
    try {
        return json::decodeStrict<RobotsDocument>(document, json::KeyForm::Stored).robots;
    } catch (const json::DecodingError &e) {
        // The error pointer defaults to null, so callers that only need success or failure can
        // leave it out.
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
        // Only an absent emoji is filled; an empty text counts as present.
        if (!robot.emoji)
            robot.emoji = randomEmoji();
    }
    return *robots;
}

QByteArray builtinRobotsDocument()
{
    QFile file(QStringLiteral(":/catalogues/robots.json"));
    // Empty bytes hold no "robots" key, so a failed open ends in loadRobots() as a logged error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

const QList<GPTRobot> &builtinRobots()
{
    // The random emojis are drawn during this single load and stay fixed until the program ends.
    // An empty list from a failed load is kept just the same.
    static const QList<GPTRobot> robots = loadRobots(builtinRobotsDocument());
    return robots;
}

// Equals builtinRobots().size() only while the build-time constant matches the embedded catalogue.
qsizetype builtinRobotCount()
{
    // Counted when the program is built: the sidebar shows the count from the first frame on,
    // and the robots themselves wait until their list opens.
    return QUILLORA_BUILTIN_ROBOT_COUNT;
}

} // namespace quillora
