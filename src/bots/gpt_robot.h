#pragma once

#include "store/user_common_word.h"

#include "json/field.h"
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace quillora {

struct PeopleTypeModel
{
    qint64 PeopleType = 0;
    qint64 ChatbotType = 0;

    static constexpr auto fields = std::tuple {
        json::field("PeopleType", &PeopleTypeModel::PeopleType).require(),
        json::field("ChatbotType", &PeopleTypeModel::ChatbotType).require(),
    };
};

// One persona of the robot catalogue (or one made from a gallery app). JSON keys are the
// field names as written; the thirteen non-optional ones are required with their JSON types.
struct GPTRobot
{
    struct AppWords
    {
        std::optional<QString> displayName;
        std::optional<QString> content;

        static constexpr auto fields = std::tuple {
            json::field("displayName", &AppWords::displayName),
            json::field("content", &AppWords::content),
        };
    };

    qint64 ID = 0;
    QString Name;
    QString Prompt;
    qint64 Gender = 0;
    QString Category;
    QString Avatar;
    QString Signature;
    PeopleTypeModel PeopleType;
    qint64 Source = 0;
    QString Add;
    QString Like;
    QString FirstCommand;
    QString Greeting;
    std::optional<QString> emoji;
    std::optional<QString> bkgColor;
    std::optional<QString> displayName;
    std::optional<QList<AppWords>> words;

    // The decimal ID followed by Name and Prompt.
    [[nodiscard]] QString identity() const;
    // New phrases on every call: one per suggested phrase ("继续" for a missing text), or
    // without any, one made of FirstCommand labelled with its first three words and "...".
    [[nodiscard]] QList<UserCommonWord> commonWords() const;

    [[nodiscard]] QJsonObject toJson() const;
    // Throws json::DecodingError naming the key that is missing or of the wrong type.
    [[nodiscard]] static GPTRobot fromJson(const QJsonObject &object);

    static constexpr auto fields = std::tuple {
        json::field("ID", &GPTRobot::ID).require(),
        json::field("Name", &GPTRobot::Name).require(),
        json::field("Prompt", &GPTRobot::Prompt).require(),
        json::field("Gender", &GPTRobot::Gender).require(),
        json::field("Category", &GPTRobot::Category).require(),
        json::field("Avatar", &GPTRobot::Avatar).require(),
        json::field("Signature", &GPTRobot::Signature).require(),
        json::field("PeopleType", &GPTRobot::PeopleType).require(),
        json::field("Source", &GPTRobot::Source).require(),
        json::field("Add", &GPTRobot::Add).require(),
        json::field("Like", &GPTRobot::Like).require(),
        json::field("FirstCommand", &GPTRobot::FirstCommand).require(),
        json::field("Greeting", &GPTRobot::Greeting).require(),
        json::field("emoji", &GPTRobot::emoji),
        json::field("bkgColor", &GPTRobot::bkgColor),
        json::field("displayName", &GPTRobot::displayName),
        json::field("words", &GPTRobot::words),
    };
};

// The robots of a catalogue document {"robots": [...]}, strictly: one bad entry fails all.
[[nodiscard]] std::optional<QList<GPTRobot>> decodeRobots(
    const QByteArray &document, QString *error = nullptr);
// decodeRobots() with a random emoji for every robot without one; empty (and a log line
// "Error: …") when the document does not decode.
[[nodiscard]] QList<GPTRobot> loadRobots(const QByteArray &document);
// The built-in catalogue, decoded once per run.
[[nodiscard]] const QList<GPTRobot> &builtinRobots();
// How many robots builtinRobots() holds, without decoding them.
[[nodiscard]] qsizetype builtinRobotCount();
// The built-in catalogue documents.
[[nodiscard]] QByteArray builtinRobotsDocument();

} // namespace quillora
