#include "server/base_error.h"

#include "server/json_fields.h"

namespace quillora {

NetworkErrorModel NetworkErrorModel::fromJson(const QJsonObject &object)
{
    NetworkErrorModel model;
    model.name = jsonfields::text(object, "name");
    model.message = jsonfields::text(object, "message");
    model.code = jsonfields::integer(object, "code");
    return model;
}

} // namespace quillora
