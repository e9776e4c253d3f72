#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

namespace quillora {

// How a payload type is read from the server's JSON ("data" of the envelope). A value that does
// not fit gives nothing. Records provide `static std::optional<R> fromServer(const QJsonValue&)`.
template<class T, class = void>
struct ServerJson
{
    static std::optional<T> fromServer(const QJsonValue &value) { return T::fromServer(value); }
};

template<>
struct ServerJson<QString>
{
    static std::optional<QString> fromServer(const QJsonValue &value)
    {
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    }
};

// The caller's own type, left as JSON.
template<>
struct ServerJson<QJsonValue>
{
    static std::optional<QJsonValue> fromServer(const QJsonValue &value)
    {
        return value.isUndefined() || value.isNull() ? std::nullopt : std::optional(value);
    }
};

// A list: elements that do not map are dropped; a value that is no array gives nothing.
template<class T>
struct ServerJson<QList<T>>
{
    static std::optional<QList<T>> fromServer(const QJsonValue &value)
    {
        if (!value.isArray())
            return std::nullopt;
        QList<T> out;
        for (const QJsonValue &item : value.toArray()) {
            if (auto element = ServerJson<T>::fromServer(item))
                out.append(std::move(*element));
        }
        return out;
    }
};

// The product server's envelope {"success", "data", "error"}.
template<class T>
struct APIResonse
{
    bool success = false;
    std::optional<T> data;
    std::optional<QString> error;

    // Nothing when the JSON is not an object.
    static std::optional<APIResonse> fromServer(const QJsonValue &value)
    {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        APIResonse envelope;
        const QJsonValue success = object.value(QLatin1String("success"));
        envelope.success = success.isBool() ? success.toBool() : (success.isDouble() && success.toDouble() != 0);
        envelope.data = ServerJson<T>::fromServer(object.value(QLatin1String("data")));
        const QJsonValue error = object.value(QLatin1String("error"));
        if (error.isString())
            envelope.error = error.toString();
        return envelope;
    }

    // The data for the caller: nothing when the server sent an error or no data. Text data is
    // also shown as a banner, as the server means it for the user.
    std::optional<T> result() const;
};

namespace detail {
void logEnvelopeError(const QString &error);
void logEnvelopeData();
void showEnvelopeText(const QString &text);
} // namespace detail

template<class T>
std::optional<T> APIResonse<T>::result() const
{
    if (error) {
        detail::logEnvelopeError(*error);
        return std::nullopt;
    }
    if (data) {
        detail::logEnvelopeData();
        if constexpr (std::is_same_v<T, QString>)
            detail::showEnvelopeText(*data);
        return data;
    }
    return std::nullopt;
}

// The product server's record of a user.
struct QuilloraUser
{
    std::optional<QString> UserID;
    std::optional<QString> Email;
    std::optional<QString> Avatar;
    std::optional<QString> UserName;
    std::optional<QString> code;
    std::optional<QDateTime> created;   // server text "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'"
    std::optional<QDateTime> updated;   // server text "yyyy-MM-dd HH:mm:ss", UTC

    static std::optional<QuilloraUser> fromServer(const QJsonValue &value);
    [[nodiscard]] QJsonObject toServer() const;
    // The stored form: present fields only, dates as seconds since 2001.
    [[nodiscard]] QJsonObject toStored() const;
    static std::optional<QuilloraUser> fromStored(const QJsonValue &value);
    // The server's JSON, pretty-printed.
    [[nodiscard]] QString description() const;

    // Equal when Avatar and UserName are.
    friend bool operator==(const QuilloraUser &a, const QuilloraUser &b)
    {
        return a.Avatar == b.Avatar && a.UserName == b.UserName;
    }
};
size_t qHash(const QuilloraUser &user, size_t seed = 0);

// The extra settings the product server hands out.
struct QuilloraExtraSetting
{
    qint64 limit_token_3_5 = 4096;
    qint64 limit_token_3_5_16 = 16384;
    qint64 limit_token_4_8 = 8192;
    qint64 limit_token_4_32 = 32768;
    QStringList support_models;

    // Server JSON: a missing or mistyped member keeps its default.
    static std::optional<QuilloraExtraSetting> fromServer(const QJsonValue &value);
    // Stored JSON: every member is required.
    [[nodiscard]] QJsonObject toStored() const;
    static std::optional<QuilloraExtraSetting> fromStored(const QJsonValue &value);

    friend bool operator==(const QuilloraExtraSetting &, const QuilloraExtraSetting &) = default;
};

// The image host's answer to an upload.
struct UploadImageResponse
{
    struct Result
    {
        std::optional<QString> id;
        std::optional<QString> filename;
        std::optional<QString> uploaded;
        std::optional<bool> requireSignedURLs;
        std::optional<QStringList> variants;

        static std::optional<Result> fromServer(const QJsonValue &value);
        [[nodiscard]] QJsonObject toStored() const;
    };

    std::optional<Result> result;
    std::optional<bool> success;
    std::optional<QStringList> errors;
    std::optional<QStringList> messages;

    static std::optional<UploadImageResponse> fromServer(const QJsonValue &value);
    [[nodiscard]] QJsonObject toStored() const;

    // The address to use for the stored image: the variant at "/public", else the one at
    // "/thumbnail"; nothing when the answer has neither.
    [[nodiscard]] std::optional<QString> preferredVariant() const;
};

// The first variant whose text contains "/public", else the first containing "/thumbnail".
std::optional<QString> pickImageVariant(const QStringList &variants);

// Integers that the server sends as a number or as text.
namespace IntTransform {
std::optional<qint64> fromJson(const QJsonValue &value);
QJsonValue toJson(const std::optional<qint64> &value);
} // namespace IntTransform

} // namespace quillora
