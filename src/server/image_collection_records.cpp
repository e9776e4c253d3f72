#include "server/image_collection_records.h"

#include "server/date_transforms.h"
#include "server/json_fields.h"

#include <QJsonObject>

namespace quillora {

std::optional<JIN_Model> JIN_Model::fromServer(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    JIN_Model item;
    item.ID = jsonfields::text(o, "ID");
    item.category_id = jsonfields::text(o, "category_id");
    item.category_name = jsonfields::text(o, "category_name");
    item.image_url = jsonfields::url(o, "image_url");
    item.CreatedAt = ISO8601NormalDateTransform().fromJson(o.value(QLatin1String("CreatedAt")));
    return item;
}

std::optional<JIN_Category_Model> JIN_Category_Model::fromServer(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    JIN_Category_Model category;
    category.ID = jsonfields::text(o, "ID");
    category.CatName = jsonfields::text(o, "CatName");
    category.CreatedAt = ISO8601NormalDateTransform().fromJson(o.value(QLatin1String("CreatedAt")));
    return category;
}

} // namespace quillora
