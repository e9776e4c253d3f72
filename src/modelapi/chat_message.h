#pragma once

#include "json/record.h"
#include "json/strict_codec.h"
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace quillora {

namespace json {
class CompactWriter;
}

// The one chat message of the whole system: a role, a content of text and image parts, an
// optional author name and an optional function call.
struct ChatMessage
{
    enum class Role { system, user, assistant, function };

    struct ImageUrl
    {
        enum class ImageDetail { auto_, low, high };

        QString url;
        std::optional<ImageDetail> detail;
    };

    // Exactly one of a text or an image address.
    class Content
    {
    public:
        static Content text(QString text) { return Content(std::move(text)); }
        static Content imageUrl(ImageUrl image) { return Content(std::move(image)); }

        [[nodiscard]] bool isText() const { return std::holds_alternative<QString>(m_value); }
        [[nodiscard]] const QString *textValue() const { return std::get_if<QString>(&m_value); }
        [[nodiscard]] const ImageUrl *imageUrlValue() const
        {
            return std::get_if<ImageUrl>(&m_value);
        }
        // The text, or the image's address.
        [[nodiscard]] QString id() const;
        // Same case and same text or address; the image detail takes no part.
        [[nodiscard]] bool operator==(const Content &other) const;

        [[nodiscard]] QJsonObject toJson() const;
        // Throws JsonReadError ("Invalid type" for an unknown type).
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

    struct FunctionCall
    {
        std::optional<QString> name;
        std::optional<QString> arguments; // JSON object text as the model wrote it

        [[nodiscard]] QString id() const;
        // The arguments as an object of string values; nullopt when they are not that.
        [[nodiscard]] std::optional<QMap<QString, QString>> argumentsDictionary() const;
    };

    std::optional<Role> role;
    std::optional<QList<Content>> content;
    std::optional<QString> name;
    std::optional<FunctionCall> functionCall;

    ChatMessage() = default;
    ChatMessage(Role role, const QString &text);
    ChatMessage(Role role, std::optional<QList<Content>> content);

    // The text of a content of exactly one text part.
    [[nodiscard]] std::optional<QString> text() const;
    // The size estimate taken off a model's context: characters (grapheme clusters) of the
    // text parts, 765 per image.
    [[nodiscard]] qint64 contentLength() const;
    [[nodiscard]] std::optional<QStringList> imageUrls() const;
    [[nodiscard]] QString id() const;

    [[nodiscard]] QJsonObject toJson() const;
    // The same JSON written straight to UTF-8.
    void writeJson(json::CompactWriter &writer) const;
    // Throws JsonReadError for a bad role, name or function call; a content that cannot be
    // read leaves the message without content.
    [[nodiscard]] static ChatMessage fromJson(const QJsonObject &object);

private:
    [[nodiscard]] QJsonObject membersBesideContent() const;
    void writeContent(json::CompactWriter &writer) const;
};

[[nodiscard]] QString roleName(ChatMessage::Role role);
[[nodiscard]] std::optional<ChatMessage::Role> roleFromName(const QString &name);
[[nodiscard]] QList<ChatMessage::Role> allRoles();
[[nodiscard]] QString imageDetailName(ChatMessage::ImageUrl::ImageDetail detail);
[[nodiscard]] std::optional<ChatMessage::ImageUrl::ImageDetail> imageDetailFromName(
    const QString &name);

// The function-calling schema a chat request may send beside its messages.
struct ChatFunction
{
    struct Parameters
    {
        struct ParametersValue
        {
            std::optional<QString> type;
            std::optional<QString> description;
            std::optional<QStringList> enum_;

            [[nodiscard]] QString id() const;
            [[nodiscard]] QJsonObject toJson() const;
            [[nodiscard]] static ParametersValue fromJson(const QJsonObject &object);

            static constexpr auto fields = std::tuple {
                json::field("type", &ParametersValue::type),
                json::field("description", &ParametersValue::description),
                json::field("enum", &ParametersValue::enum_),
            };
        };

        std::optional<QString> type;
        std::optional<QMap<QString, ParametersValue>> properties;
        std::optional<QStringList> required;

        [[nodiscard]] QString id() const;
        [[nodiscard]] QJsonObject toJson() const;
        [[nodiscard]] static Parameters fromJson(const QJsonObject &object);

        static constexpr auto fields = std::tuple {
            json::field("type", &Parameters::type),
            json::field("properties", &Parameters::properties),
            json::field("required", &Parameters::required),
        };
    };

    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<Parameters> parameters;

    [[nodiscard]] QString id() const;
    [[nodiscard]] QJsonObject toJson() const;
    // Read strictly: a member of the wrong type throws JsonReadError naming it.
    [[nodiscard]] static ChatFunction fromJson(const QJsonObject &object);

    static constexpr auto fields = std::tuple {
        json::field("name", &ChatFunction::name),
        json::field("description", &ChatFunction::description),
        json::field("parameters", &ChatFunction::parameters),
    };
};

// The strict reader of answers: a message (a whole answer's or a streamed delta) and its parts.
template<> struct json::StrictCodec<ChatMessage>
{
    static ChatMessage decode(const json::WireElement &value, json::KeyForm form);
};

template<> struct json::StrictCodec<ChatMessage::Content>
{
    static ChatMessage::Content decode(const json::WireElement &value, json::KeyForm form);
};

// For the lenient decoder (a bot's stored request body): a message that does not read becomes
// an empty message instead of failing the whole body.
template<> struct json::Codec<ChatMessage>
{
    static ChatMessage decode(json::Decoder &decoder);
    static QJsonValue encode(const ChatMessage &message, json::KeyForm form);
    static constexpr const char *name = "Chat.Message";
};

template<> struct json::Codec<ChatFunction>
{
    static ChatFunction decode(json::Decoder &decoder);
    static QJsonValue encode(const ChatFunction &function, json::KeyForm form);
    static constexpr const char *name = "Chat.Function";
};

} // namespace quillora
