/*
 * Describes a chat whose user messages can mix text and images, from request to answer. A caller
 * builds messages with the static factories and passes them to the provider's create(), which
 * wraps them in a request for the chat endpoint and yields a ChatWithImage. The answer, its
 * choices and the request body list their JSON keys in fields tables. Content and Message have
 * StrictCodec specialisations instead, since the keys or value types they expect depend on a tag.
 */
#pragma once

#include "modelapi/handler_provider.h"
#include "modelapi/model.h"
#include "modelapi/request_body_keys.h"
#include "modelapi/usage.h"

#include "json/field.h"
#include "json/strict_codec.h"
#include <QDateTime>

namespace quillora {

// A separate model of chat with images: its own messages, request, answer and provider.
struct ChatWithImage
{
    struct ImageUrl
    {
        QString url;
    };

    // Holds one of two things, a text or an image. The constructors are private and there is no
    // default one, so a new part starts from text() or imageUrl().
    class Content
    {
    public:
        static Content text(QString text) { return Content(std::move(text)); }
        static Content imageUrl(ImageUrl image) { return Content(std::move(image)); }

        // Both accessors return null for the other kind. The pointer refers into this object, so
        // it must not outlive it or be kept across an assignment.
        [[nodiscard]] const QString *textValue() const { return std::get_if<QString>(&m_value); }
        [[nodiscard]] const ImageUrl *imageUrlValue() const
        {
            return std::get_if<ImageUrl>(&m_value);
        }
        [[nodiscard]] bool operator==(const Content &other) const;

        [[nodiscard]] QJsonObject toJson() const;
        [[nodiscard]] static Content fromJson(const QJsonObject &object);

    private:
        explicit Content(QString text)
            : m_value(std::move(text))
        {
        }
        explicit Content(ImageUrl image)
            : m_value(std::move(image))
        {
        }
        std::variant<QString, ImageUrl> m_value;
    };

    // system and assistant carry a text, user a list of parts.
    struct Message
    {
        enum class Role { system, user, assistant };

        // A default Message is a user message with no parts. toJson() picks text or content by the
        // role, so a value in the other member is lost on writing; the factories leave that member
        // empty.
        Role role = Role::user;
        QString text; // system, assistant
        QList<Content> content; // user

        static Message system(QString text) { return {Role::system, std::move(text), {}}; }
        static Message user(QList<Content> content) { return {Role::user, {}, std::move(content)}; }
        static Message assistant(QString text) { return {Role::assistant, std::move(text), {}}; }

        [[nodiscard]] QJsonObject toJson() const;
        [[nodiscard]] static Message fromJson(const QJsonObject &object);
    };

    struct Choice
    {
        // An answer that leaves the index out gets the choice's position in the list.
        qint64 index = 0;
        Message message;
        std::optional<QString> finishReason;
        std::optional<QString> text;
        // Separate from finishReason, with its own entry in fields, marked stored(). Setting one
        // does not set the other.
        std::optional<QString> finish_reason;
        std::optional<qint64> logprobs;

        [[nodiscard]] QJsonObject toJson() const;
        [[nodiscard]] static Choice fromJson(const QJsonObject &object);

        static constexpr auto fields = std::tuple {
            json::field("index", &Choice::index).positionWhenMissing(),
            json::field("message", &Choice::message).require(),
            json::field("finishReason", &Choice::finishReason),
            json::field("text", &Choice::text),
            json::field("finish_reason", &Choice::finish_reason).stored(),
            json::field("logprobs", &Choice::logprobs),
        };
    };

    QString id;
    QString object;
    // Sent as seconds since 1970: 86400 reads as the start of 2 January 1970 in UTC.
    QDateTime created;
    QString model;
    QList<Choice> choices;
    // Required in fields, so an answer without usage fails to decode, where Completion accepts
    // one.
    Usage usage;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style = jsonio::KeyStyle::Stored) const;
    // The stored form; fromWire reads the answer as sent. Both throw JsonReadError.
    [[nodiscard]] static ChatWithImage fromJson(const QJsonObject &object);
    [[nodiscard]] static ChatWithImage fromWire(QByteArrayView bytes);

    // As Chat, but the usage is always there.
    static constexpr auto fields = std::tuple {
        json::field("id", &ChatWithImage::id),
        json::field("object", &ChatWithImage::object).require(),
        json::field("created", &ChatWithImage::created).date(json::DateFormat::SecondsSince1970),
        json::field("model", &ChatWithImage::model).require(),
        json::field("choices", &ChatWithImage::choices).require(),
        json::field("usage", &ChatWithImage::usage).require(),
    };
};

// Both specialisations must be declared before any code decodes these types; otherwise a file
// could instantiate the general template for them.
template<> struct json::StrictCodec<ChatWithImage::Message>
{
    static ChatWithImage::Message decode(const json::WireElement &value, json::KeyForm form);
};

template<> struct json::StrictCodec<ChatWithImage::Content>
{
    static ChatWithImage::Content decode(const json::WireElement &value, json::KeyForm form);
};

// The member order matters: CreateChatWithImageRequest::make() fills this body by position.
struct ChatWithImageRequestBody
{
    QString model;
    QList<ChatWithImage::Message> messages;
    double temperature = 1.0;
    double topP = 1.0;
    qint64 n = 1;
    bool stream = false;
    QStringList stops;
    // Unset unless the caller gives a limit. There is no default number, unlike the 16 in
    // CompletionRequestBody.
    std::optional<qint64> maxTokens;
    double presencePenalty = 0.0;
    double frequencyPenalty = 0.0;
    QMap<QString, qint64> logitBias;
    std::optional<QString> user;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;
    [[nodiscard]] static ChatWithImageRequestBody fromJson(const QJsonObject &object);

    // The sampling entries come from a shared template instantiated with this type, so the
    // sampling members here must keep the names and types it expects.
    static constexpr auto fields = std::tuple_cat(
        std::tuple {
            json::field("model", &ChatWithImageRequestBody::model).require(),
            json::field("messages", &ChatWithImageRequestBody::messages),
        },
        jsonio::chatSamplingFields<ChatWithImageRequestBody>());
};

// "POST" "/v1/chat/completions" with the vision message model.
class CreateChatWithImageRequest : public JsonBodyRequest<ChatWithImageRequestBody>
{
public:
    using Body = ChatWithImageRequestBody;

    // Sets no body; fromBody() starts from this state and then adds one.
    CreateChatWithImageRequest() = default;

    [[nodiscard]] static CreateChatWithImageRequest fromBody(std::optional<Body> body);
    [[nodiscard]] static CreateChatWithImageRequest make(const QString &model,
        const QList<ChatWithImage::Message> &messages, double temperature, double topP, qint64 n,
        bool stream, const QStringList &stops, std::optional<qint64> maxTokens,
        double presencePenalty, double frequencyPenalty, const QMap<QString, qint64> &logitBias,
        const std::optional<QString> &user);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Post; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/chat/completions"); }
};

// Ties the request type to the answer type, so that HandlerProvider gets both through one
// parameter.
struct ChatImagePair
{
    using Request = CreateChatWithImageRequest;
    using Result = ChatWithImage;
};

class ChatWithImageProvider : public HandlerProvider<ChatImagePair>
{
public:
    using HandlerProvider::HandlerProvider;

    // Always sends "stream" false; the choices of every answer object are joined into the
    // first.
    [[nodiscard]] QCoro::Task<ChatWithImage> create(const ModelID &model,
        const QList<ChatWithImage::Message> &messages, double temperature, double topP, qint64 n,
        const QStringList &stops, std::optional<qint64> maxTokens, double presencePenalty,
        double frequencyPenalty, const QMap<QString, qint64> &logitBias,
        const std::optional<QString> &user) const;
};

} // namespace quillora
