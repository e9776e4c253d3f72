/*
 * Reads, prints, serialises and hashes an identifier kept in a variant of four alternatives. Each
 * switch runs on kind(), which is the variant's index cast to the enum, so the order of the
 * enumerators has to match the order of the alternatives. toJson() writes one key named after the
 * kind and fromJson() reads it back, except that an object id returns as the string kind and so no
 * longer equals the id it came from.
 */
#include "store/wrapped_id.h"

#include <QJsonValue>

namespace quillora {

// A default-made id holds an empty string, so it answers with that string and not with nullopt.
// The four getters ask through get_if, so a wrong kind is an empty answer and not an exception.
std::optional<QString> WrappedID::string() const
{
    if (auto *v = std::get_if<QString>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<qint64> WrappedID::integer() const
{
    if (auto *v = std::get_if<qint64>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<QUuid> WrappedID::uuid() const
{
    if (auto *v = std::get_if<QUuid>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<StoreObjectId> WrappedID::objectID() const
{
    if (auto *v = std::get_if<StoreObjectId>(&m_value))
        return *v;
    return std::nullopt;
}

// Shared by description() and toJson(), so a UUID found in a log line can be searched for as it
// stands in the JSON.
static QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString WrappedID::description() const
{
    switch (kind()) {
    case Kind::String:
        return std::get<QString>(m_value);
    case Kind::Integer:
        return QString::number(std::get<qint64>(m_value));
    case Kind::Uuid:
        return uuidText(std::get<QUuid>(m_value));
    case Kind::ObjectID:
        return std::get<StoreObjectId>(m_value).uri();
    }
    return {};
}

QJsonObject WrappedID::toJson() const
{
    switch (kind()) {
    case Kind::String:
        return {{QStringLiteral("string"), std::get<QString>(m_value)}};
    case Kind::Integer:
        return {{QStringLiteral("integer"), std::get<qint64>(m_value)}};
    case Kind::Uuid:
        return {{QStringLiteral("uuid"), uuidText(std::get<QUuid>(m_value))}};
    case Kind::ObjectID:
        return {{QStringLiteral("objectID"), std::get<StoreObjectId>(m_value).uri()}};
    }
    return {};
}

std::optional<WrappedID> WrappedID::fromJson(const QJsonValue &json, QString *error)
{
    // Writes the reason only through a non-null pointer, so callers may leave `error` out.
    auto fail = [error](const char *why) -> std::optional<WrappedID> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    if (!json.isObject())
        return fail("identifier is not an object");
    const QJsonObject object = json.toObject();
    // QJsonObject iterates in key order, which is as good as any for hand-written objects
    // holding several known keys; the store itself writes exactly one.
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Unknown keys are passed over, but a known key with a bad value fails at once, even if a
        // later key would decode. {"integer": 5, "string": "a"} gives 5.
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("string") || key == QLatin1String("objectID")) {
            if (!value.isString())
                return fail("identifier text is not a string");
            return WrappedID(value.toString());
        }
        if (key == QLatin1String("integer")) {
            const double d = value.toDouble();
            // 1.5 is refused because toInteger() falls back to 0 for it; 7.0 passes as 7. The
            // isDouble() test catches text, for which both conversions give 0 and would agree.
            if (!value.isDouble() || d != double(value.toInteger()))
                return fail("identifier number is not an integer");
            return WrappedID(value.toInteger());
        }
        if (key == QLatin1String("uuid")) {
            // Text that does not parse yields the null UUID, and so does a value that is not a
            // string; an all-zero UUID is refused by the same test.
            const QUuid uuid = QUuid::fromString(value.toString());
            if (!value.isString() || uuid.isNull())
                return fail("identifier UUID is malformed");
            return WrappedID(uuid);
        }
    }
    // Reached by an object with none of the four keys, the empty object included.
    return fail("Unabled to decode enum.");
}

size_t qHash(const WrappedID &id, size_t seed)
{
    // The index goes into the seed so that equal payloads of different kinds hash apart, in line
    // with operator==, which also compares the kind first.
    seed = qHashMulti(seed, size_t(id.m_value.index()));
    switch (id.kind()) {
    case WrappedID::Kind::String:
        return ::qHash(std::get<QString>(id.m_value), seed);
    case WrappedID::Kind::Integer:
        // The `::` is needed: the qHash functions of this namespace hide the global ones, and a
        // plain integer brings no argument-dependent lookup to find them.
        return ::qHash(std::get<qint64>(id.m_value), seed);
    case WrappedID::Kind::Uuid:
        return ::qHash(std::get<QUuid>(id.m_value), seed);
    case WrappedID::Kind::ObjectID:
        return quillora::qHash(std::get<StoreObjectId>(id.m_value), seed);
    }
    return seed;
}

} // namespace quillora
