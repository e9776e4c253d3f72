#include "modelapi/chat.h"

namespace quillora {

using namespace jsonio;

namespace {

std::optional<ChatMessage> optionalMessage(const QJsonObject &o, const QString &key)
{
    if (const auto m = optionalObject(o, key))
        return ChatMessage::fromJson(*m);
    return std::nullopt;
}

// The relay's user record must at least have the shape the product-server client reads.
QJsonObject checkedUser(const QJsonObject &user)
{
    for (const char *name : {"UserID", "Email", "Avatar", "UserName"})
        (void)optionalString(user, QString::fromLatin1(name));
    return user;
}

} // namespace

QJsonObject Chat::Choice::toJson() const
{
    QJsonObject o{{QStringLiteral("index"), index}};
    if (message)
        o.insert(QStringLiteral("message"), message->toJson());
    if (delta)
        o.insert(QStringLiteral("delta"), delta->toJson());
    if (finishReason)
        o.insert(QStringLiteral("finishReason"), *finishReason);
    if (text)
        o.insert(QStringLiteral("text"), *text);
    if (finish_reason)
        o.insert(QStringLiteral("finish_reason"), *finish_reason);
    if (logprobs)
        o.insert(QStringLiteral("logprobs"), *logprobs);
    return o;
}

Chat::Choice Chat::Choice::fromJson(const QJsonObject &o)
{
    Choice c;
    c.index = requireInt(o, QStringLiteral("index"));
    c.message = optionalMessage(o, QStringLiteral("message"));
    c.delta = optionalMessage(o, QStringLiteral("delta"));
    c.finishReason = optionalString(o, QStringLiteral("finishReason"));
    c.text = optionalString(o, QStringLiteral("text"));
    c.finish_reason = optionalString(o, QStringLiteral("finish_reason"));
    c.logprobs = optionalInt(o, QStringLiteral("logprobs"));
    return c;
}

QJsonObject Chat::toJson(KeyStyle style) const
{
    QJsonArray list;
    for (const Choice &c : choices)
        list.append(c.toJson());
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("object"), object},
                  {QStringLiteral("created"), epochSeconds(created)},
                  {QStringLiteral("model"), model},
                  {QStringLiteral("choices"), list}};
    if (usage)
        o.insert(QStringLiteral("usage"), usage->toJson(style));
    if (x_quillora_tokens)
        o.insert(QStringLiteral("x-quillora-tokens"), x_quillora_tokens->toJson(style));
    if (x_quillora_user)
        o.insert(QStringLiteral("x-quillora-user"), *x_quillora_user);
    return o;
}

Chat Chat::fromJson(const QJsonObject &o)
{
    Chat c;
    c.id = requireString(o, QStringLiteral("id"));
    c.object = requireString(o, QStringLiteral("object"));
    c.created = requireEpochSeconds(o, QStringLiteral("created"));
    c.model = requireString(o, QStringLiteral("model"));
    for (const QJsonValue &item : requireArray(o, QStringLiteral("choices")))
        c.choices.append(Choice::fromJson(toObject(item, QStringLiteral("choices"))));
    if (const auto u = optionalObject(o, QStringLiteral("usage")))
        c.usage = Usage::fromJson(*u);
    if (const auto t = optionalObject(o, QStringLiteral("x-quillora-tokens")))
        c.x_quillora_tokens = Usage::fromJson(*t);
    if (const auto user = optionalObject(o, QStringLiteral("x-quillora-user")))
        c.x_quillora_user = checkedUser(*user);
    return c;
}

} // namespace quillora
