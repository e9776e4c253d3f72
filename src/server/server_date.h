#pragma once

#include "server/date_transforms.h"
#include "server/server_json.h"

#include <QDateTime>
#include <cmath>

namespace quillora {

// A date the server writes as text in the transform's shape, read and written in UTC. The
// stored form keeps it as seconds since 1 January 2001 UTC.
template<class Transform> struct ServerDateForm
{
    static std::optional<QDateTime> read(json::Decoder &decoder)
    {
        const QJsonValue &value = decoder.currentValue();
        if (decoder.options().keyForm == json::KeyForm::Wire)
            return Transform().fromJson(value);
        if (!value.isDouble())
            return std::nullopt;
        return json::Decoder::referenceDate().addMSecs(
            qint64(std::llround(value.toDouble() * 1000.0)));
    }
    static QJsonValue write(const QDateTime &date, json::KeyForm form)
    {
        if (!date.isValid())
            return QJsonValue::Undefined;
        if (form == json::KeyForm::Wire)
            return Transform().toJson(date);
        return json::toJsonValue(date);
    }
};

template<class Transform> using ServerDate = ServerValue<QDateTime, ServerDateForm<Transform>>;

// "yyyy-MM-dd HH:mm:ss" on the wire.
using PlainServerDate = ServerDate<ISO8601NormalDateTransform>;
// "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" on the wire.
using MillisServerDate = ServerDate<ISO8601SSSDateTransform>;

} // namespace quillora
