#include "modelapi/chat.h"

#include "modelapi/answer_fields.h"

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
    writeChoiceTail(o, *this);
    return o;
}

Chat::Choice Chat::Choice::fromJson(const QJsonObject &o)
{
    Choice c;
    c.index = requireInt(o, QStringLiteral("index"));
    c.message = optionalMessage(o, QStringLiteral("message"));
    c.delta = optionalMessage(o, QStringLiteral("delta"));
    readChoiceTail(o, c);
    return c;
}

QJsonObject Chat::toJson(KeyStyle style) const
{
    QJsonObject o = answerHeadToJson(*this, style);
    if (x_quillora_tokens)
        o.insert(QStringLiteral("x-quillora-tokens"), x_quillora_tokens->toJson(style));
    if (x_quillora_user)
        o.insert(QStringLiteral("x-quillora-user"), *x_quillora_user);
    return o;
}

Chat Chat::fromJson(const QJsonObject &o)
{
    Chat c;
    readAnswerHead(o, c);
    if (const auto t = optionalObject(o, QStringLiteral("x-quillora-tokens")))
        c.x_quillora_tokens = Usage::fromJson(*t);
    if (const auto user = optionalObject(o, QStringLiteral("x-quillora-user")))
        c.x_quillora_user = checkedUser(*user);
    return c;
}

} // namespace quillora
