#pragma once

#include "store/store_object_id.h"

#include "json/options.h"
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

namespace quillora {

// The identifier every record carries: a text or UUID for records made in memory, an integer,
// or the store's own object id for everything fetched from or saved to the store.
class WrappedID
{
public:
    enum class Kind { String = 0, Integer = 1, Uuid = 2, ObjectID = 3 };

    WrappedID()
        : m_value(QString())
    {
    }
    WrappedID(QString text)
        : m_value(std::move(text))
    {
    }
    WrappedID(const char *text)
        : m_value(QString::fromUtf8(text))
    {
    }
    explicit WrappedID(qint64 number)
        : m_value(number)
    {
    }
    explicit WrappedID(int number)
        : m_value(qint64(number))
    {
    }
    WrappedID(QUuid uuid)
        : m_value(uuid)
    {
    }
    WrappedID(StoreObjectId objectId)
        : m_value(std::move(objectId))
    {
    }

    [[nodiscard]] static WrappedID makeUuid() { return WrappedID(QUuid::createUuid()); }

    [[nodiscard]] Kind kind() const { return Kind(m_value.index()); }

    [[nodiscard]] std::optional<QString> string() const;
    [[nodiscard]] std::optional<qint64> integer() const;
    [[nodiscard]] std::optional<QUuid> uuid() const;
    [[nodiscard]] std::optional<StoreObjectId> objectID() const;

    // The text of log lines: the text, the decimal number, the upper-case UUID, the object address.
    [[nodiscard]] QString description() const;

    // {"string": …}, {"integer": …}, {"uuid": …} or {"objectID": address}.
    [[nodiscard]] QJsonObject toJson() const;
    // The first known key decides; an object id comes back as the text of its address.
    // On failure, *error says why.
    [[nodiscard]] static std::optional<WrappedID> fromJson(
        const QJsonValue &json, QString *error = nullptr);

    [[nodiscard]] bool operator==(const WrappedID &other) const = default;

private:
    friend size_t qHash(const WrappedID &id, size_t seed);
    std::variant<QString, qint64, QUuid, StoreObjectId> m_value;
};

[[nodiscard]] size_t qHash(const WrappedID &id, size_t seed = 0);

} // namespace quillora

namespace quillora::json {

template<class T> struct Codec;

// {"string": …} and its siblings; a malformed identifier is a decoding error in every mode.
template<> struct Codec<WrappedID>
{
    static WrappedID decode(Decoder &decoder);
    static QJsonValue encode(const WrappedID &id, KeyForm form);
    static constexpr const char *name = "WrappedID";
};

} // namespace quillora::json

Q_DECLARE_METATYPE(quillora::WrappedID)
