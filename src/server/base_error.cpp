#include "server/base_error.h"

namespace quillora {

NetworkErrorModel NetworkErrorModel::fromJson(const QJsonObject &object)
{
    return decodeServer<NetworkErrorModel>(object).value_or(NetworkErrorModel());
}

} // namespace quillora
