#include "server/base_error.h"

#include "json/record_decoders.h"

namespace quillora {

NetworkErrorModel NetworkErrorModel::fromJson(const QJsonObject &object)
{
    return decodeServer<NetworkErrorModel>(object).value_or(NetworkErrorModel());
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::NetworkErrorModel)
