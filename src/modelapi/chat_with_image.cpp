/*
 * Turns image chat values into JSON and back, and sends the request. A request travels from
 * create() through make() and fromBody() into a typed body, whose toJson() works down through the
 * messages to their content parts. Answers are read in two forms, as sent by fromWire() and as
 * stored by fromJson(). Message and Content take their shape from a tag, "role" or "type", so they
 * are decoded by hand here, while the other types rely on a fields table.
 */
#include "modelapi/chat_with_image.h"

#include "modelapi/answer_fields.h"
#include "modelapi/request_body_keys.h"

#include "json/strict_decoder.h"

namespace quillora {

using namespace jsonio;

// Two parts are equal when they hold the same kind and the same string. A text "a" and an image
// whose url is "a" pass neither test and end at the final false. URLs are compared as plain
// strings.
bool ChatWithImage::Content::operator==(const Content &other) const
{
    if (textValue() && other.textValue())
        return *textValue() == *other.textValue();
    if (imageUrlValue() && other.imageUrlValue())
        return imageUrlValue()->url == other.imageUrlValue()->url;
    return false;
}

QJsonObject ChatWithImage::Content::toJson() const
{
    if (const QString *t = textValue())
        return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), *t}};
    // The pointer needs no check: the variant has two alternatives, and the text one has already
    // returned.
    return {{QStringLiteral("type"), QStringLiteral("image_url")},
        {QStringLiteral("image_url"), QJsonObject {{QStringLiteral("url"), imageUrlValue()->url}}}};
}

ChatWithImage::Content ChatWithImage::Content::fromJson(const QJsonObject &o)
{
    return readStored<Content>(o);
}

ChatWithImage::Content json::StrictCodec<ChatWithImage::Content>::decode(
    const json::WireElement &o, json::KeyForm form)
{
    using namespace json::strict;
    using Content = ChatWithImage::Content;
    (void)objectOf(o, QStringLiteral("Content"));
    // The type decides which other key is read, so it comes first. A "text" part that also carries
    // an image key decodes as text.
    const QString type = required<QString>(o, "type", form);
    if (type == QLatin1String("text"))
        return Content::text(required<QString>(o, "text", form));
    if (type == QLatin1String("image_url")) {
        // Objects that went through the camelCase rewriting carry "imageUrl".
        json::WireElement probe;
        // This probes for presence alone; the shape of the value is checked below. With neither
        // spelling there, the key becomes "imageUrl" and required() has to reject it.
        const char *key
            = o.at_key("image_url").get(probe) == simdjson::SUCCESS ? "image_url" : "imageUrl";
        QString url;
        under([&] { return json::CodingKey::field(QString::fromLatin1(key)); },
            [&] {
                const json::WireElement inner = required<json::WireElement>(o, key, form);
                (void)objectOf(inner, QStringLiteral("ImageUrl"));
                url = required<QString>(inner, "url", form);
            });
        return Content::imageUrl({url});
    }
    under([] { return json::CodingKey::field(QStringLiteral("type")); },
        [] { corrupted(QStringLiteral("Invalid type")); });
    // Relies on corrupted() not returning. Getting past it would be undefined behaviour.
    Q_UNREACHABLE();
}

QJsonObject ChatWithImage::Message::toJson() const
{
    // System and assistant messages send a plain string and ignore the parts list; a user message
    // goes on below the switch and sends an array, [] when there are no parts. A new role needs
    // its own case, or it would be written as user.
    switch (role) {
    case Role::system:
        return {
            {QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), text}};
    case Role::assistant:
        return {{QStringLiteral("role"), QStringLiteral("assistant")},
            {QStringLiteral("content"), text}};
    case Role::user:
        break;
    }
    QJsonArray parts;
    for (const Content &c : content)
        parts.append(c.toJson());
    return {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), parts}};
}

ChatWithImage::Message ChatWithImage::Message::fromJson(const QJsonObject &o)
{
    return readStored<Message>(o);
}

ChatWithImage::Message json::StrictCodec<ChatWithImage::Message>::decode(
    const json::WireElement &o, json::KeyForm form)
{
    using namespace json::strict;
    using Message = ChatWithImage::Message;
    (void)objectOf(o, QStringLiteral("Message"));
    // The role settles how "content" is read: as a string for system and assistant, as a list of
    // parts for user, even for a single part.
    const QString role = required<QString>(o, "role", form);
    if (role == QLatin1String("system"))
        return Message::system(required<QString>(o, "content", form));
    if (role == QLatin1String("assistant"))
        return Message::assistant(required<QString>(o, "content", form));
    if (role == QLatin1String("user"))
        return Message::user(required<QList<ChatWithImage::Content>>(o, "content", form));
    under([] { return json::CodingKey::field(QStringLiteral("role")); },
        [] { corrupted(QStringLiteral("Invalid role")); });
    Q_UNREACHABLE();
}

QJsonObject ChatWithImage::Choice::toJson() const
{
    QJsonObject o {{QStringLiteral("index"), index}, {QStringLiteral("message"), message.toJson()}};
    writeChoiceTail(o, *this);
    return o;
}

ChatWithImage::Choice ChatWithImage::Choice::fromJson(const QJsonObject &o)
{
    return readStored<Choice>(o);
}

QJsonObject ChatWithImage::toJson(KeyStyle style) const
{
    return answerHeadToJson(*this, style);
}

ChatWithImage ChatWithImage::fromJson(const QJsonObject &o)
{
    return readStored<ChatWithImage>(o);
}

ChatWithImage ChatWithImage::fromWire(QByteArrayView bytes)
{
    return readAnswer<ChatWithImage>(bytes);
}

QJsonObject ChatWithImageRequestBody::toJson(KeyStyle style) const
{
    QJsonObject o;
    writeSampling(o, *this, style);
    o.insert(QStringLiteral("model"), model);
    // An empty list leaves the key out instead of sending []. The fields table does not require
    // "messages", so it allows for that.
    if (!messages.isEmpty()) {
        QJsonArray list;
        for (const auto &m : messages)
            list.append(m.toJson());
        o.insert(QStringLiteral("messages"), list);
    }
    return o;
}

ChatWithImageRequestBody ChatWithImageRequestBody::fromJson(const QJsonObject &input)
{
    return readStored<ChatWithImageRequestBody>(withCodingKeys<ChatWithImageRequestBody>(input));
}

CreateChatWithImageRequest CreateChatWithImageRequest::fromBody(std::optional<Body> body)
{
    CreateChatWithImageRequest r;
    r.setTypedBody(std::move(body));
    return r;
}

CreateChatWithImageRequest CreateChatWithImageRequest::make(const QString &model,
    const QList<ChatWithImage::Message> &messages, double temperature, double topP, qint64 n,
    bool stream, const QStringList &stops, std::optional<qint64> maxTokens, double presencePenalty,
    double frequencyPenalty, const QMap<QString, qint64> &logitBias,
    const std::optional<QString> &user)
{
    // Aggregate initialisation goes by position, so this list must follow the member order of the
    // body. Swapping temperature and topP, both doubles, would still compile and send wrong
    // values.
    return fromBody(Body {model, messages, temperature, topP, n, stream, stops, maxTokens,
        presencePenalty, frequencyPenalty, logitBias, user});
}

QCoro::Task<ChatWithImage> ChatWithImageProvider::create(const ModelID &model,
    const QList<ChatWithImage::Message> &messages, double temperature, double topP, qint64 n,
    const QStringList &stops, std::optional<qint64> maxTokens, double presencePenalty,
    double frequencyPenalty, const QMap<QString, qint64> &logitBias,
    const std::optional<QString> &user) const
{
    // The request lives in the coroutine frame, so it stays valid while the task is awaited. The
    // reference parameters are read here, before the first suspension, and not afterwards.
    const CreateChatWithImageRequest request
        = CreateChatWithImageRequest::make(model.id(), messages, temperature, topP, n, false, stops,
            maxTokens, presencePenalty, frequencyPenalty, logitBias, user);
    auto task = performJoiningChoices(request);
    co_return co_await std::move(task);
}

} // namespace quillora
