#pragma once

#include "modelapi/handler_provider.h"

#include "json/decoder_traits.h"
#include "json/field.h"
#include "json/strict_codec.h"
#include <array>

namespace quillora {

// The answer of the moderation endpoint; every member is required, all seven categories
// included.
struct Moderation
{
    // The model a request asks for.
    enum class Model { latest, stable };

    struct Result
    {
        // The seven categories under the keys the API writes ("hate/threatening", "self-harm", …).
        template<class T> struct PerCategory
        {
            T hate {};
            T hateThreatening {};
            T selfHarm {};
            T sexual {};
            T sexualMinors {};
            T violence {};
            T violenceGraphic {};

            static constexpr auto fields = std::tuple {
                json::field("hate", &PerCategory::hate).require(),
                json::field("hate/threatening", &PerCategory::hateThreatening).require(),
                json::field("self-harm", &PerCategory::selfHarm).require(),
                json::field("sexual", &PerCategory::sexual).require(),
                json::field("sexual/minors", &PerCategory::sexualMinors).require(),
                json::field("violence", &PerCategory::violence).require(),
                json::field("violence/graphic", &PerCategory::violenceGraphic).require(),
            };
        };
        using Categories = PerCategory<bool>;
        using CategoryScores = PerCategory<float>;

        Categories categories;
        CategoryScores categoryScores; // "category_scores" on the wire
        bool flagged = false;

        static constexpr auto fields = std::tuple {
            json::field("categories", &Result::categories).require(),
            json::field("categoryScores", &Result::categoryScores).require(),
            json::field("flagged", &Result::flagged).require(),
        };
    };

    QString id;
    QString model; // the model that answered, any text
    QList<Result> results;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style = jsonio::KeyStyle::Stored) const;
    // Throws JsonReadError naming the key.
    [[nodiscard]] static Moderation fromJson(const QJsonObject &object);
    [[nodiscard]] static Moderation fromWire(QByteArrayView bytes);

    static constexpr auto fields = std::tuple {
        json::field("id", &Moderation::id).require(),
        json::field("model", &Moderation::model).require(),
        json::field("results", &Moderation::results).require(),
    };
};

// The scores also read from "categoryScores": the API's keys in camelCase are its keys too.
template<> struct json::StrictCodec<Moderation::Result>
{
    static Moderation::Result decode(const json::WireElement &value, json::KeyForm form);
};

template<> struct json::EnumTable<Moderation::Model>
{
    static constexpr std::array values {
        std::pair {Moderation::Model::latest, "text-moderation-latest"},
        std::pair {Moderation::Model::stable, "text-moderation-stable"}};
    static constexpr const char *name = "Model";
};

// The typed body of a moderation request.
struct ModerationRequestBody
{
    QString input;
    Moderation::Model model = Moderation::Model::latest;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;
    // The stored form; a model other than the two is refused. Throws JsonReadError naming the key.
    [[nodiscard]] static ModerationRequestBody fromJson(const QJsonObject &object);

    static constexpr auto fields = std::tuple {
        json::field("input", &ModerationRequestBody::input).require(),
        json::field("model", &ModerationRequestBody::model).require(),
    };
};

// "POST" "/v1/moderations".
class CreateModerationRequest : public JsonBodyRequest<ModerationRequestBody>
{
public:
    using Body = ModerationRequestBody;

    CreateModerationRequest() = default;

    [[nodiscard]] static CreateModerationRequest fromBody(std::optional<Body> body);
    [[nodiscard]] static CreateModerationRequest make(
        const QString &input, Moderation::Model model);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Post; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/moderations"); }
};

struct ModerationsPair
{
    using Request = CreateModerationRequest;
    using Result = Moderation;
};

// The moderation endpoint on its own, for a caller that holds a request handler.
class ModerationProvider : public HandlerProvider<ModerationsPair>
{
public:
    using HandlerProvider::HandlerProvider;

    // Fails with ModelApiError (NoValue) when the answer holds no moderation record.
    [[nodiscard]] QCoro::Task<Moderation> create(
        const QString &input, Moderation::Model model) const;
};

} // namespace quillora
