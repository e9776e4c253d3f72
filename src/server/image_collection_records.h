#pragma once

#include "server/server_date.h"
#include "server/server_json.h"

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
    PlainServerDate CreatedAt;

    static constexpr auto fields = std::tuple {
        serverField("ID", &JIN_Model::ID),
        serverField("category_id", &JIN_Model::category_id),
        serverField("category_name", &JIN_Model::category_name),
        serverField("image_url", &JIN_Model::image_url),
        serverField("CreatedAt", &JIN_Model::CreatedAt),
    };

    static std::optional<JIN_Model> fromServer(const QJsonValue &value)
    {
        return decodeServer<JIN_Model>(value);
    }
    friend bool operator==(const JIN_Model &a, const JIN_Model &b) { return a.ID == b.ID; }
};

// One collection (category) of images.
struct JIN_Category_Model
{
    std::optional<QString> ID;
    std::optional<QString> CatName;
    PlainServerDate CreatedAt;

    static constexpr auto fields = std::tuple {
        serverField("ID", &JIN_Category_Model::ID),
        serverField("CatName", &JIN_Category_Model::CatName),
        serverField("CreatedAt", &JIN_Category_Model::CreatedAt),
    };

    static std::optional<JIN_Category_Model> fromServer(const QJsonValue &value)
    {
        return decodeServer<JIN_Category_Model>(value);
    }
    friend bool operator==(const JIN_Category_Model &a, const JIN_Category_Model &b)
    {
        return a.ID == b.ID;
    }
};

} // namespace quillora
