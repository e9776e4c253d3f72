#pragma once

#include "bots/gpt_robot.h"
#include "foundation/color_hex.h"

#include "json/field.h"
#include <QColor>
#include <QDateTime>
#include <QJsonObject>

namespace quillora {

// The records of the gallery's documents and answers are read through their field tables
// with json::Adaptations::sameKindOnly: every field is read from the JSON key of its name when
// the value has the field's type, and is absent otherwise; list entries that are no object are
// left out.

// One prompt app of the gallery; an "id" that is not text becomes a new UUID text.
struct GPTListApp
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

    static constexpr auto fields = std::tuple {
        json::field("id", &GPTListApp::id),
        json::field("name", &GPTListApp::name),
        json::field("description", &GPTListApp::description),
        json::field("icon", &GPTListApp::icon),
        json::field("prompt", &GPTListApp::prompt),
        json::field("commonWords", &GPTListApp::commonWords),
        json::field("category", &GPTListApp::category),
    };
};

struct GPTListPage
{
    std::optional<QList<GPTListApp>> apps;

    static constexpr auto fields = std::tuple {json::field("apps", &GPTListPage::apps)};
};

// A gallery document {"pageProps": {"apps": [...]}}.
struct GPTList
{
    std::optional<GPTListPage> pageProps;

    static constexpr auto fields = std::tuple {json::field("pageProps", &GPTList::pageProps)};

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

    static constexpr auto fields = std::tuple {
        json::field("id", &GPTListAppJson::id),
        json::field("name", &GPTListAppJson::name),
        json::field("description", &GPTListAppJson::description),
        json::field("icon", &GPTListAppJson::icon),
        json::field("hint", &GPTListAppJson::hint),
        json::field("demoInput", &GPTListAppJson::demoInput),
        json::field("prompt", &GPTListAppJson::prompt),
        json::field("usedCount", &GPTListAppJson::usedCount),
        json::field("createdAt", &GPTListAppJson::createdAt),
        json::field("updatedAt", &GPTListAppJson::updatedAt),
    };
};

struct GPTListResultData
{
    std::optional<GPTListAppJson> json;

    static constexpr auto fields = std::tuple {json::field("json", &GPTListResultData::json)};
};

struct GPTListResult
{
    std::optional<GPTListResultData> data;

    static constexpr auto fields = std::tuple {json::field("data", &GPTListResult::data)};

    [[nodiscard]] static std::optional<GPTListResult> fromJsonText(const QByteArray &text);
};

// The robot as a gallery app with its one phrase.
[[nodiscard]] GPTListApp toGPTListApp(const GPTRobot &robot);

// The apps with a prompt of the two built-in documents, in order; read once per run.
[[nodiscard]] const QList<GPTListApp> &builtinGalleryApps();
[[nodiscard]] QList<GPTListApp> galleryAppsWithPrompt(const QList<QByteArray> &documents);
[[nodiscard]] QList<QByteArray> builtinGalleryDocuments();

} // namespace quillora
