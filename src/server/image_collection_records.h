#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillora {

// One image item of a collection.
struct JIN_Model
{
    std::optional<QString> ID;
    std::optional<QString> category_id;
    std::optional<QString> category_name;
    std::optional<QUrl> image_url;
    std::optional<QDateTime> CreatedAt;   // "yyyy-MM-dd HH:mm:ss", UTC

    static std::optional<JIN_Model> fromServer(const QJsonValue &value);
    friend bool operator==(const JIN_Model &a, const JIN_Model &b) { return a.ID == b.ID; }
};

// One collection (category) of images.
struct JIN_Category_Model
{
    std::optional<QString> ID;
    std::optional<QString> CatName;
    std::optional<QDateTime> CreatedAt;

    static std::optional<JIN_Category_Model> fromServer(const QJsonValue &value);
    friend bool operator==(const JIN_Category_Model &a, const JIN_Category_Model &b) { return a.ID == b.ID; }
};

} // namespace quillora
