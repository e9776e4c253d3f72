/*
 * Reads chat answers from stored objects or wire bytes and writes them back as JSON. Both ways of
 * reading a Chat end in checkedUser(), so a malformed user record fails the whole read. Writing
 * leaves out optional members that are not set.
 */
#include "modelapi/chat.h"

#include "modelapi/answer_fields.h"

#include "json/strict_decoder.h"

namespace quillora {

using namespace jsonio;

namespace {

// The relay's user record must at least have the shape the product-server client reads.
Chat checkedUser(Chat chat)
{
    if (!chat.x_quillora_user)
        return chat;
    for (const char *name : {"UserID", "Email", "Avatar", "UserName"}) {
        const QJsonValue v = chat.x_quillora_user->value(QLatin1String(name));
        // Missing and null members pass. A number under "Email" throws a type mismatch for
        // "x-quillora-user.Email".
        if (!v.isUndefined() && !v.isNull() && !v.isString())
            throw JsonReadError(JsonReadError::Kind::TypeMismatch,
                QStringLiteral("x-quillora-user.") + QLatin1String(name));
    }
    return chat;
}

} // namespace

QJsonObject Chat::Choice::toJson() const
{
    QJsonObject o {{QStringLiteral("index"), index}};
    if (message)
        o.insert(QStringLiteral("message"), message->toJson());
    if (delta)
        o.insert(QStringLiteral("delta"), delta->toJson());
    // Shared with the vision choices, so a change there alters both outputs.
    writeChoiceTail(o, *this);
    return o;
}

Chat::Choice Chat::Choice::fromJson(const QJsonObject &o)
{
    return readStored<Choice>(o);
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
    // The check runs after the strict read, which leaves the user record as a plain object.
    return checkedUser(readStored<Chat>(o));
}

Chat Chat::fromWire(QByteArrayView bytes)
{
    return checkedUser(readAnswer<Chat>(bytes));
}

} // namespace quillora
