#pragma once

#include "bots/gpt_robot.h"
#include "foundation/color_hex.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>

namespace quillora {

// One prompt app of the gallery. Every field is read from the JSON key of its name when the
// value has the field's type, and is absent otherwise; an "id" that is not text becomes a new
// UUID text.
struct GPTListApp
{
    struct AppWords
    {
        std::optional<QString> displayName;
        std::optional<QString> content;
    };

    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> icon;
    std::optional<QString> prompt;
    std::optional<QList<AppWords>> commonWords;
    std::optional<QColor> bkgcolor; // never in a document; set only from a robot
    std::optional<QString> category;

    [[nodiscard]] static GPTListApp fromJson(const QJsonObject &object);
    // A robot of the gallery source, with a random ID from 1000 to 10,000,000.
    [[nodiscard]] GPTRobot toGPTRobot() const;
};

struct GPTListPage
{
    std::optional<QList<GPTListApp>> apps;
};

// A gallery document {"pageProps": {"apps": [...]}}.
struct GPTList
{
    std::optional<GPTListPage> pageProps;

    // Nothing when the text is no JSON object.
    [[nodiscard]] static std::optional<GPTList> fromJsonText(const QByteArray &text);
    // pageProps.apps, or the empty list.
    [[nodiscard]] QList<GPTListApp> apps() const;
};

// What the outside gallery service answers to a usage count.
struct GPTListAppJson
{
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> icon;
    std::optional<QString> hint;
    std::optional<QString> demoInput;
    std::optional<QString> prompt;
    qint64 usedCount = 0;
    std::optional<QDateTime> createdAt; // "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'"
    std::optional<QDateTime> updatedAt;

    [[nodiscard]] static GPTListAppJson fromJson(const QJsonObject &object);
};

struct GPTListResultData
{
    std::optional<GPTListAppJson> json;
};

struct GPTListResult
{
    std::optional<GPTListResultData> data;

    [[nodiscard]] static std::optional<GPTListResult> fromJsonText(const QByteArray &text);
};

// The robot as a gallery app with its one phrase.
[[nodiscard]] GPTListApp toGPTListApp(const GPTRobot &robot);

// The apps with a prompt of the two built-in documents, in order; read once per run.
[[nodiscard]] const QList<GPTListApp> &builtinGalleryApps();
[[nodiscard]] QList<GPTListApp> galleryAppsWithPrompt(const QList<QByteArray> &documents);
[[nodiscard]] QList<QByteArray> builtinGalleryDocuments();

} // namespace quillora
