#include "modelapi/chat_with_image.h"

#include "modelapi/answer_fields.h"
#include "modelapi/request_body_keys.h"

namespace quillora {

using namespace jsonio;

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
    return {{QStringLiteral("type"), QStringLiteral("image_url")},
            {QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), imageUrlValue()->url}}}};
}

ChatWithImage::Content ChatWithImage::Content::fromJson(const QJsonObject &o)
{
    const QString type = requireString(o, QStringLiteral("type"));
    if (type == QLatin1String("text"))
        return text(requireString(o, QStringLiteral("text")));
    if (type == QLatin1String("image_url")) {
        // The answer reader writes the key in camelCase.
        const QString k = o.contains(QLatin1String("image_url")) ? QStringLiteral("image_url")
                                                                 : QStringLiteral("imageUrl");
        return imageUrl({requireString(requireObject(o, k), QStringLiteral("url"))});
    }
    throw JsonReadError(JsonReadError::Kind::DataCorrupted, QStringLiteral("type"),
                        QStringLiteral("Invalid type"));
}

QJsonObject ChatWithImage::Message::toJson() const
{
    switch (role) {
    case Role::system:
        return {{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), text}};
    case Role::assistant:
        return {{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), text}};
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
    const QString role = requireString(o, QStringLiteral("role"));
    if (role == QLatin1String("system"))
        return system(requireString(o, QStringLiteral("content")));
    if (role == QLatin1String("assistant"))
        return assistant(requireString(o, QStringLiteral("content")));
    if (role == QLatin1String("user"))
        return user(requireRecords<Content>(o, QStringLiteral("content")));
    throw JsonReadError(JsonReadError::Kind::DataCorrupted, QStringLiteral("role"),
                        QStringLiteral("Invalid role"));
}

QJsonObject ChatWithImage::Choice::toJson() const
{
    QJsonObject o{{QStringLiteral("index"), index}, {QStringLiteral("message"), message.toJson()}};
    writeChoiceTail(o, *this);
    return o;
}

ChatWithImage::Choice ChatWithImage::Choice::fromJson(const QJsonObject &o)
{
    Choice c;
    c.index = requireInt(o, QStringLiteral("index"));
    c.message = Message::fromJson(requireObject(o, QStringLiteral("message")));
    readChoiceTail(o, c);
    return c;
}

QJsonObject ChatWithImage::toJson(KeyStyle style) const
{
    return answerHeadToJson(*this, style);
}

ChatWithImage ChatWithImage::fromJson(const QJsonObject &o)
{
    ChatWithImage c;
    readAnswerHead(o, c);
    return c;
}

QJsonObject ChatWithImageRequestBody::toJson(KeyStyle style) const
{
    QJsonObject o;
    writeSampling(o, *this, style);
    o.insert(QStringLiteral("model"), model);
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
    const QJsonObject o = withCodingKeys(input, {"topP", "maxTokens", "presencePenalty",
                                                 "frequencyPenalty", "logitBias"});
    ChatWithImageRequestBody b;
    b.model = requireString(o, QStringLiteral("model"));
    b.messages = optionalRecords<ChatWithImage::Message>(o, QStringLiteral("messages"))
                     .value_or(QList<ChatWithImage::Message>());
    readChatSampling(o, b);
    return b;
}

CreateChatWithImageRequest CreateChatWithImageRequest::fromBody(std::optional<Body> body)
{
    CreateChatWithImageRequest r;
    r.setTypedBody(std::move(body));
    return r;
}

CreateChatWithImageRequest CreateChatWithImageRequest::make(
    const QString &model, const QList<ChatWithImage::Message> &messages, double temperature,
    double topP, qint64 n, bool stream, const QStringList &stops, std::optional<qint64> maxTokens,
    double presencePenalty, double frequencyPenalty, const QMap<QString, qint64> &logitBias,
    const std::optional<QString> &user)
{
    return fromBody(Body{model, messages, temperature, topP, n, stream, stops, maxTokens,
                         presencePenalty, frequencyPenalty, logitBias, user});
}

QCoro::Task<ChatWithImage> ChatWithImageProvider::create(
    const ModelID &model, const QList<ChatWithImage::Message> &messages, double temperature,
    double topP, qint64 n, const QStringList &stops, std::optional<qint64> maxTokens,
    double presencePenalty, double frequencyPenalty, const QMap<QString, qint64> &logitBias,
    const std::optional<QString> &user) const
{
    const CreateChatWithImageRequest request =
        CreateChatWithImageRequest::make(model.id(), messages, temperature, topP, n, false, stops,
                                         maxTokens, presencePenalty, frequencyPenalty, logitBias, user);
    auto task = performJoiningChoices(request);
    co_return co_await std::move(task);
}

} // namespace quillora
