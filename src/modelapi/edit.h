#pragma once

#include "modelapi/handler_provider.h"
#include "modelapi/model.h"
#include "modelapi/usage.h"

#include "json/field.h"
#include <QDateTime>

namespace quillora {

// The typed body of an edit request; every member is required and always written.
struct EditRequestBody
{
    QString model;
    QString input;
    QString instruction;
    qint64 n = 0;
    double temperature = 0;
    double topP = 0;

    // Throws ModelApiError (InvalidValue) for a number that is not finite.
    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;
    // The stored form. Throws JsonReadError naming the key.
    [[nodiscard]] static EditRequestBody fromJson(const QJsonObject &object);

    static constexpr auto fields = std::tuple {
        json::field("model", &EditRequestBody::model).require(),
        json::field("input", &EditRequestBody::input).require(),
        json::field("instruction", &EditRequestBody::instruction).require(),
        json::field("n", &EditRequestBody::n).require(),
        json::field("temperature", &EditRequestBody::temperature).require(),
        json::field("topP", &EditRequestBody::topP).require(),
    };
};

// "POST" "/v1/edits".
class CreateEditRequest : public JsonBodyRequest<EditRequestBody>
{
public:
    using Body = EditRequestBody;

    CreateEditRequest() = default;

    // Encoded once. Throws ModelApiError (InvalidValue) for a number that is not finite.
    [[nodiscard]] static CreateEditRequest fromBody(std::optional<Body> body);
    [[nodiscard]] static CreateEditRequest make(const QString &model, const QString &input,
        const QString &instruction, qint64 n, double temperature, double topP);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Post; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/edits"); }
};

// The answer of the edit endpoint; every member is required.
struct Edit
{
    struct Choice
    {
        QString text;
        qint64 index = 0;

        static constexpr auto fields = std::tuple {
            json::field("text", &Choice::text).require(),
            json::field("index", &Choice::index).require(),
        };
    };

    QString object;
    QDateTime created; // UTC; the API sends seconds since 1970
    Usage usage;
    QList<Choice> choices;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style = jsonio::KeyStyle::Stored) const;
    // Throws JsonReadError naming the key.
    [[nodiscard]] static Edit fromJson(const QJsonObject &object);
    [[nodiscard]] static Edit fromWire(QByteArrayView bytes);

    static constexpr auto fields = std::tuple {
        json::field("object", &Edit::object).require(),
        json::field("created", &Edit::created).date(json::DateFormat::SecondsSince1970).require(),
        json::field("usage", &Edit::usage).require(),
        json::field("choices", &Edit::choices).require(),
    };
};

struct EditProviderPair
{
    using Request = CreateEditRequest;
    using Result = Edit;
};

// The edit endpoint on its own, for a caller that holds a request handler.
class EditProvider : public HandlerProvider<EditProviderPair>
{
public:
    using HandlerProvider::HandlerProvider;

    // Fails before sending for a number that is not finite; fails with ModelApiError (NoValue)
    // when the answer holds no edit.
    [[nodiscard]] QCoro::Task<Edit> create(const ModelID &model, const QString &input,
        const QString &instruction, qint64 n, double temperature, double topP) const;
};

} // namespace quillora
