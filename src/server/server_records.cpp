#include "server/server_records.h"

#include "foundation/logging.h"
#include "server/date_transforms.h"
#include "server/json_fields.h"
#include "server/server_notices.h"

#include <QHashFunctions>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace quillora {

using namespace jsonfields;

namespace detail {
void logEnvelopeError(const QString &error)
{
    qCDebug(lcServer).noquote() << "❌ 出错啦！" << "❌ 出错啦！ " + error;
}

void logEnvelopeData()
{
    qCDebug(lcServer) << "✅ APIResonse result(): data present";
}

void showEnvelopeText(const QString &text)
{
    ServerNotices::showMessage(text, 2.5);
}
} // namespace detail

namespace {
size_t hashOptional(const std::optional<QString> &value, size_t seed)
{
    seed = qHashMulti(seed, value.has_value() ? 1 : 0);
    if (value)
        seed = qHash(*value, seed);
    return seed;
}
} // namespace

std::optional<QuilloraUser> QuilloraUser::fromServer(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    QuilloraUser user;
    user.UserID = text(o, "UserID");
    user.Email = text(o, "Email");
    user.Avatar = text(o, "Avatar");
    user.UserName = text(o, "UserName");
    user.code = text(o, "code");
    user.created = ISO8601SSSDateTransform().fromJson(o.value(QLatin1String("created")));
    user.updated = ISO8601NormalDateTransform().fromJson(o.value(QLatin1String("updated")));
    return user;
}

QJsonObject QuilloraUser::toServer() const
{
    QJsonObject o;
    put(o, "UserID", UserID);
    put(o, "Email", Email);
    put(o, "Avatar", Avatar);
    put(o, "UserName", UserName);
    put(o, "code", code);
    if (created)
        o.insert(QLatin1String("created"), ISO8601SSSDateTransform().toJson(created));
    if (updated)
        o.insert(QLatin1String("updated"), ISO8601NormalDateTransform().toJson(updated));
    return o;
}

QJsonObject QuilloraUser::toStored() const
{
    QJsonObject o;
    put(o, "UserID", UserID);
    put(o, "Email", Email);
    put(o, "Avatar", Avatar);
    put(o, "UserName", UserName);
    put(o, "code", code);
    if (created)
        o.insert(QLatin1String("created"), storedDate(created));
    if (updated)
        o.insert(QLatin1String("updated"), storedDate(updated));
    return o;
}

std::optional<QuilloraUser> QuilloraUser::fromStored(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    QuilloraUser user;
    user.UserID = text(o, "UserID");
    user.Email = text(o, "Email");
    user.Avatar = text(o, "Avatar");
    user.UserName = text(o, "UserName");
    user.code = text(o, "code");
    user.created = storedDate(o.value(QLatin1String("created")));
    user.updated = storedDate(o.value(QLatin1String("updated")));
    return user;
}

QString QuilloraUser::description() const
{
    return QString::fromUtf8(QJsonDocument(toServer()).toJson(QJsonDocument::Indented));
}

size_t qHash(const QuilloraUser &user, size_t seed)
{
    return hashOptional(user.UserName, hashOptional(user.Avatar, seed));
}

std::optional<QuilloraExtraSetting> QuilloraExtraSetting::fromServer(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    QuilloraExtraSetting s;
    s.limit_token_3_5 = integer(o, "limit_token_3_5").value_or(s.limit_token_3_5);
    s.limit_token_3_5_16 = integer(o, "limit_token_3_5_16").value_or(s.limit_token_3_5_16);
    s.limit_token_4_8 = integer(o, "limit_token_4_8").value_or(s.limit_token_4_8);
    s.limit_token_4_32 = integer(o, "limit_token_4_32").value_or(s.limit_token_4_32);
    s.support_models = texts(o, "support_models").value_or(QStringList());
    return s;
}

QJsonObject QuilloraExtraSetting::toStored() const
{
    return QJsonObject{
        {QLatin1String("limit_token_3_5"), limit_token_3_5},
        {QLatin1String("limit_token_3_5_16"), limit_token_3_5_16},
        {QLatin1String("limit_token_4_8"), limit_token_4_8},
        {QLatin1String("limit_token_4_32"), limit_token_4_32},
        {QLatin1String("support_models"), QJsonArray::fromStringList(support_models)},
    };
}

std::optional<QuilloraExtraSetting> QuilloraExtraSetting::fromStored(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    QuilloraExtraSetting s;
    const auto a = integer(o, "limit_token_3_5");
    const auto b = integer(o, "limit_token_3_5_16");
    const auto c = integer(o, "limit_token_4_8");
    const auto d = integer(o, "limit_token_4_32");
    const QJsonValue models = o.value(QLatin1String("support_models"));
    if (!a || !b || !c || !d || !models.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &m : models.toArray()) {
        if (!m.isString())
            return std::nullopt;
        list << m.toString();
    }
    s.limit_token_3_5 = *a;
    s.limit_token_3_5_16 = *b;
    s.limit_token_4_8 = *c;
    s.limit_token_4_32 = *d;
    s.support_models = list;
    return s;
}

std::optional<UploadImageResponse::Result> UploadImageResponse::Result::fromServer(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Result r;
    r.id = text(o, "id");
    r.filename = text(o, "filename");
    r.uploaded = text(o, "uploaded");
    r.requireSignedURLs = boolean(o, "requireSignedURLs");
    r.variants = texts(o, "variants");
    return r;
}

QJsonObject UploadImageResponse::Result::toStored() const
{
    QJsonObject o;
    put(o, "id", id);
    put(o, "filename", filename);
    put(o, "uploaded", uploaded);
    put(o, "requireSignedURLs", requireSignedURLs);
    put(o, "variants", variants);
    return o;
}

std::optional<UploadImageResponse> UploadImageResponse::fromServer(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    UploadImageResponse r;
    r.result = Result::fromServer(o.value(QLatin1String("result")));
    r.success = boolean(o, "success");
    r.errors = texts(o, "errors");
    r.messages = texts(o, "messages");
    return r;
}

QJsonObject UploadImageResponse::toStored() const
{
    QJsonObject o;
    if (result)
        o.insert(QLatin1String("result"), result->toStored());
    put(o, "success", success);
    put(o, "errors", errors);
    put(o, "messages", messages);
    return o;
}

std::optional<QString> UploadImageResponse::preferredVariant() const
{
    if (!result || !result->variants)
        return std::nullopt;
    return pickImageVariant(*result->variants);
}

std::optional<QString> pickImageVariant(const QStringList &variants)
{
    for (const QString &v : variants) {
        if (v.contains(QLatin1String("/public")))
            return v;
    }
    for (const QString &v : variants) {
        if (v.contains(QLatin1String("/thumbnail")))
            return v;
    }
    return std::nullopt;
}

std::optional<qint64> IntTransform::fromJson(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (value.isString()) {
        // Leading blanks, a sign, then digits up to the first other character; no digits give 0
        // and values past the range give its end.
        const QString t = value.toString();
        qsizetype i = 0;
        while (i < t.size() && t.at(i).isSpace())
            ++i;
        bool negative = false;
        if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+')) {
            negative = t.at(i) == u'-';
            ++i;
        }
        quint64 magnitude = 0;
        bool overflow = false;
        for (; i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9'; ++i) {
            const unsigned digit = t.at(i).unicode() - u'0';
            if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10) {
                overflow = true;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
        if (negative) {
            if (overflow || magnitude > maxPositive + 1)
                return std::numeric_limits<qint64>::min();
            return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
        }
        if (overflow || magnitude > maxPositive)
            return std::numeric_limits<qint64>::max();
        return qint64(magnitude);
    }
    return std::nullopt;
}

QJsonValue IntTransform::toJson(const std::optional<qint64> &value)
{
    if (!value)
        return QJsonValue::Undefined;
    return double(*value);
}

} // namespace quillora
