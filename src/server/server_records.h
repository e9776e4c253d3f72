#pragma once

#include "server/server_date.h"
#include "server/server_json.h"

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
template<class T, class = void> struct ServerJson
{
    static std::optional<T> fromServer(const QJsonValue &value) { return T::fromServer(value); }
};

template<> struct ServerJson<QString>
{
    static std::optional<QString> fromServer(const QJsonValue &value)
    {
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    }
};

// The caller's own type, left as JSON.
template<> struct ServerJson<QJsonValue>
{
    static std::optional<QJsonValue> fromServer(const QJsonValue &value)
    {
        return value.isUndefined() || value.isNull() ? std::nullopt : std::optional(value);
    }
};

// A list: elements that do not map are dropped; a value that is no array gives nothing.
template<class T> struct ServerJson<QList<T>>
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
template<class T> struct APIResonse
{
    bool success = false;
    std::optional<T> data;
    std::optional<QString> error;

    // Nothing when the JSON is not an object. Read by hand rather than through a field
    // description: "data" goes through ServerJson<T>, where data that does not fit is no data
    // and list elements that do not fit are dropped, instead of becoming records of defaults.
    static std::optional<APIResonse> fromServer(const QJsonValue &value)
    {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        APIResonse envelope;
        const QJsonValue success = object.value(QLatin1String("success"));
        envelope.success
            = success.isBool() ? success.toBool() : (success.isDouble() && success.toDouble() != 0);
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

template<class T> std::optional<T> APIResonse<T>::result() const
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
    ServerCount Invitations;
    ServerCount Tokens;
    MillisServerDate created;
    PlainServerDate updated;

    static constexpr auto fields = std::tuple {
        serverField("UserID", &QuilloraUser::UserID),
        serverField("Email", &QuilloraUser::Email),
        serverField("Avatar", &QuilloraUser::Avatar),
        serverField("UserName", &QuilloraUser::UserName),
        serverField("code", &QuilloraUser::code),
        serverField("Invitations", &QuilloraUser::Invitations),
        serverField("Tokens", &QuilloraUser::Tokens),
        serverField("created", &QuilloraUser::created),
        serverField("updated", &QuilloraUser::updated),
    };

    static std::optional<QuilloraUser> fromServer(const QJsonValue &value)
    {
        return decodeServer<QuilloraUser>(value);
    }
    [[nodiscard]] QJsonObject toServer() const { return json::toWire(*this); }
    // The stored form: present fields only, dates as seconds since 2001.
    [[nodiscard]] QJsonObject toStored() const { return json::toStored(*this); }
    static std::optional<QuilloraUser> fromStored(const QJsonValue &value)
    {
        return decodeStored<QuilloraUser>(value);
    }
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
    static constexpr qint64 defaultLimit3_5 = 4096;
    static constexpr qint64 defaultLimit3_5_16 = 16384;
    static constexpr qint64 defaultLimit4_8 = 8192;
    static constexpr qint64 defaultLimit4_32 = 32768;

    qint64 limit_token_3_5 = defaultLimit3_5;
    qint64 limit_token_3_5_16 = defaultLimit3_5_16;
    qint64 limit_token_4_8 = defaultLimit4_8;
    qint64 limit_token_4_32 = defaultLimit4_32;
    ServerTextList support_models;

    static constexpr auto fields = std::tuple {
        serverField("limit_token_3_5", &QuilloraExtraSetting::limit_token_3_5, defaultLimit3_5),
        serverField(
            "limit_token_3_5_16", &QuilloraExtraSetting::limit_token_3_5_16, defaultLimit3_5_16),
        serverField("limit_token_4_8", &QuilloraExtraSetting::limit_token_4_8, defaultLimit4_8),
        serverField("limit_token_4_32", &QuilloraExtraSetting::limit_token_4_32, defaultLimit4_32),
        serverField("support_models", &QuilloraExtraSetting::support_models),
    };

    // Server JSON: a missing or mistyped member keeps its default.
    static std::optional<QuilloraExtraSetting> fromServer(const QJsonValue &value)
    {
        return decodeServer<QuilloraExtraSetting>(value);
    }
    // Stored JSON: every member is required.
    [[nodiscard]] QJsonObject toStored() const { return json::toStored(*this); }
    static std::optional<QuilloraExtraSetting> fromStored(const QJsonValue &value)
    {
        return decodeStoredWhole<QuilloraExtraSetting>(value);
    }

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
        ServerFlag requireSignedURLs;
        ServerTexts variants;

        static constexpr auto fields = std::tuple {
            serverField("id", &Result::id),
            serverField("filename", &Result::filename),
            serverField("uploaded", &Result::uploaded),
            serverField("requireSignedURLs", &Result::requireSignedURLs),
            serverField("variants", &Result::variants),
        };

        static std::optional<Result> fromServer(const QJsonValue &value)
        {
            return decodeServer<Result>(value);
        }
        [[nodiscard]] QJsonObject toStored() const { return json::toStored(*this); }
    };

    ServerRecord<Result> result;
    ServerFlag success;
    ServerTexts errors;
    ServerTexts messages;

    static constexpr auto fields = std::tuple {
        serverField("result", &UploadImageResponse::result),
        serverField("success", &UploadImageResponse::success),
        serverField("errors", &UploadImageResponse::errors),
        serverField("messages", &UploadImageResponse::messages),
    };

    static std::optional<UploadImageResponse> fromServer(const QJsonValue &value)
    {
        return decodeServer<UploadImageResponse>(value);
    }
    [[nodiscard]] QJsonObject toStored() const { return json::toStored(*this); }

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
