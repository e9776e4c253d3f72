#include "modelapi/chat_message.h"

#include "modelapi/json_io.h"

#include <QJsonDocument>
#include <QTextBoundaryFinder>

namespace quillora {

using namespace jsonio;

namespace {

constexpr qint64 kImageLength = 765;

// Answers pass through the reader that turns snake_case keys into camelCase; the message
// keeps its own snake_case keys elsewhere. Both forms are read, so a function call or an
// image part of an answer is not lost.
QJsonValue either(const QJsonObject &o, const char *snake, const char *camel)
{
    const QJsonValue v = o.value(QLatin1String(snake));
    if (!v.isUndefined())
        return v;
    return o.value(QLatin1String(camel));
}

const char *const kRoleNames[] = {"system", "user", "assistant", "function"};

qint64 graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

QString roleName(ChatMessage::Role role)
{
    return QLatin1String(kRoleNames[int(role)]);
}

std::optional<ChatMessage::Role> roleFromName(const QString &name)
{
    for (ChatMessage::Role r : allRoles()) {
        if (roleName(r) == name)
            return r;
    }
    return std::nullopt;
}

QList<ChatMessage::Role> allRoles()
{
    return {ChatMessage::Role::system, ChatMessage::Role::user, ChatMessage::Role::assistant,
            ChatMessage::Role::function};
}

QString imageDetailName(ChatMessage::ImageUrl::ImageDetail detail)
{
    switch (detail) {
    case ChatMessage::ImageUrl::ImageDetail::auto_: return QStringLiteral("auto");
    case ChatMessage::ImageUrl::ImageDetail::low: return QStringLiteral("low");
    case ChatMessage::ImageUrl::ImageDetail::high: return QStringLiteral("high");
    }
    return {};
}

std::optional<ChatMessage::ImageUrl::ImageDetail> imageDetailFromName(const QString &name)
{
    using D = ChatMessage::ImageUrl::ImageDetail;
    for (D d : {D::auto_, D::low, D::high}) {
        if (imageDetailName(d) == name)
            return d;
    }
    return std::nullopt;
}

// --- Content ----------------------------------------------------------------------------

QString ChatMessage::Content::id() const
{
    if (const QString *t = textValue())
        return *t;
    return imageUrlValue()->url;
}

bool ChatMessage::Content::operator==(const Content &other) const
{
    if (isText() != other.isText())
        return false;
    return id() == other.id();
}

QJsonObject ChatMessage::Content::toJson() const
{
    if (const QString *t = textValue())
        return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), *t}};
    const ImageUrl &image = *imageUrlValue();
    QJsonObject inner{{QStringLiteral("url"), image.url}};
    if (image.detail)
        inner.insert(QStringLiteral("detail"), imageDetailName(*image.detail));
    return {{QStringLiteral("type"), QStringLiteral("image_url")}, {QStringLiteral("image_url"), inner}};
}

ChatMessage::Content ChatMessage::Content::fromJson(const QJsonObject &o)
{
    const QString type = requireString(o, QStringLiteral("type"));
    if (type == QLatin1String("text"))
        return text(requireString(o, QStringLiteral("text")));
    if (type == QLatin1String("image_url")) {
        const QJsonValue v = either(o, "image_url", "imageUrl");
        if (v.isUndefined())
            throw JsonReadError(JsonReadError::Kind::KeyNotFound, QStringLiteral("image_url"));
        if (v.isNull())
            throw JsonReadError(JsonReadError::Kind::ValueNotFound, QStringLiteral("image_url"));
        const QJsonObject inner = toObject(v, QStringLiteral("image_url"));
        ImageUrl image{requireString(inner, QStringLiteral("url")), std::nullopt};
        if (const auto detail = optionalString(inner, QStringLiteral("detail"))) {
            image.detail = imageDetailFromName(*detail);
            if (!image.detail)
                throw JsonReadError(JsonReadError::Kind::DataCorrupted, QStringLiteral("detail"),
                                    QStringLiteral("Invalid detail"));
        }
        return imageUrl(std::move(image));
    }
    throw JsonReadError(JsonReadError::Kind::DataCorrupted, QStringLiteral("type"),
                        QStringLiteral("Invalid type"));
}

// --- FunctionCall -----------------------------------------------------------------------

QString ChatMessage::FunctionCall::id() const
{
    return name.value_or(QString()) + arguments.value_or(QString());
}

std::optional<QMap<QString, QString>> ChatMessage::FunctionCall::argumentsDictionary() const
{
    if (!arguments)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(arguments->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QMap<QString, QString> out;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

// --- ChatMessage ------------------------------------------------------------------------

ChatMessage::ChatMessage(Role r, const QString &text)
    : role(r)
    , content(QList<Content>{Content::text(text)})
{
}

ChatMessage::ChatMessage(Role r, std::optional<QList<Content>> c)
    : role(r)
    , content(std::move(c))
{
}

std::optional<QString> ChatMessage::text() const
{
    if (!content || content->size() != 1)
        return std::nullopt;
    if (const QString *t = content->first().textValue())
        return *t;
    return std::nullopt;
}

qint64 ChatMessage::contentLength() const
{
    if (!content)
        return 0;
    qint64 total = 0;
    for (const Content &part : *content) {
        if (const QString *t = part.textValue())
            total += graphemeCount(*t);
        else
            total += kImageLength;
    }
    return total;
}

std::optional<QStringList> ChatMessage::imageUrls() const
{
    if (!content)
        return std::nullopt;
    QStringList out;
    for (const Content &part : *content) {
        if (const ImageUrl *image = part.imageUrlValue())
            out << image->url;
    }
    return out;
}

QString ChatMessage::id() const
{
    QString out = role ? roleName(*role) : QString();
    if (content) {
        QStringList parts;
        for (const Content &part : *content)
            parts << part.id();
        out += parts.join(QLatin1Char(','));
    }
    return out;
}

QJsonObject ChatMessage::toJson() const
{
    QJsonObject o;
    if (role)
        o.insert(QStringLiteral("role"), roleName(*role));
    if (name)
        o.insert(QStringLiteral("name"), *name);
    if (functionCall) {
        QJsonObject call;
        if (functionCall->name)
            call.insert(QStringLiteral("name"), *functionCall->name);
        if (functionCall->arguments)
            call.insert(QStringLiteral("arguments"), *functionCall->arguments);
        o.insert(QStringLiteral("function_call"), call);
    }
    if (content) {
        if (content->size() == 1 && content->first().isText()) {
            o.insert(QStringLiteral("content"), *content->first().textValue());
        } else {
            QJsonArray parts;
            for (const Content &part : *content)
                parts.append(part.toJson());
            o.insert(QStringLiteral("content"), parts);
        }
    }
    return o;
}

namespace {

std::optional<QList<ChatMessage::Content>> readContent(const QJsonValue &v)
{
    if (v.isArray()) {
        try {
            QList<ChatMessage::Content> parts;
            for (const QJsonValue &item : v.toArray())
                parts.append(ChatMessage::Content::fromJson(toObject(item, QStringLiteral("content"))));
            if (!parts.isEmpty())
                return parts;
        } catch (const JsonReadError &) {
        }
    }
    if (v.isObject()) {
        try {
            return QList<ChatMessage::Content>{ChatMessage::Content::fromJson(v.toObject())};
        } catch (const JsonReadError &) {
        }
    }
    if (v.isString())
        return QList<ChatMessage::Content>{ChatMessage::Content::text(v.toString())};
    return std::nullopt;
}

} // namespace

ChatMessage ChatMessage::fromJson(const QJsonObject &o)
{
    ChatMessage m;
    if (const auto role = optionalString(o, QStringLiteral("role"))) {
        m.role = roleFromName(*role);
        if (!m.role)
            throw JsonReadError(JsonReadError::Kind::DataCorrupted, QStringLiteral("role"),
                                QStringLiteral("Invalid role"));
    }
    m.content = readContent(o.value(QLatin1String("content")));
    m.name = optionalString(o, QStringLiteral("name"));
    const QJsonValue call = either(o, "function_call", "functionCall");
    if (!call.isUndefined() && !call.isNull()) {
        const QJsonObject c = toObject(call, QStringLiteral("function_call"));
        m.functionCall = FunctionCall{optionalString(c, QStringLiteral("name")),
                                      optionalString(c, QStringLiteral("arguments"))};
    }
    return m;
}

// --- ChatFunction -----------------------------------------------------------------------

QString ChatFunction::Parameters::ParametersValue::id() const
{
    return type.value_or(QString()) + description.value_or(QString())
           + enum_.value_or(QStringList()).join(QLatin1Char('_'));
}

QJsonObject ChatFunction::Parameters::ParametersValue::toJson() const
{
    QJsonObject o;
    if (type)
        o.insert(QStringLiteral("type"), *type);
    if (description)
        o.insert(QStringLiteral("description"), *description);
    if (enum_)
        o.insert(QStringLiteral("enum"), fromStringList(*enum_));
    return o;
}

ChatFunction::Parameters::ParametersValue
ChatFunction::Parameters::ParametersValue::fromJson(const QJsonObject &o)
{
    return {optionalString(o, QStringLiteral("type")), optionalString(o, QStringLiteral("description")),
            optionalStringList(o, QStringLiteral("enum"))};
}

QString ChatFunction::Parameters::id() const
{
    QStringList values;
    if (properties) {
        for (const auto &value : *properties)
            values << value.id();
    }
    return type.value_or(QString()) + values.join(QLatin1Char('_'))
           + required.value_or(QStringList()).join(QString());
}

QJsonObject ChatFunction::Parameters::toJson() const
{
    QJsonObject o;
    if (type)
        o.insert(QStringLiteral("type"), *type);
    if (properties) {
        QJsonObject props;
        for (auto it = properties->begin(); it != properties->end(); ++it)
            props.insert(it.key(), it.value().toJson());
        o.insert(QStringLiteral("properties"), props);
    }
    if (required)
        o.insert(QStringLiteral("required"), fromStringList(*required));
    return o;
}

ChatFunction::Parameters ChatFunction::Parameters::fromJson(const QJsonObject &o)
{
    Parameters p;
    p.type = optionalString(o, QStringLiteral("type"));
    if (const auto props = optionalObject(o, QStringLiteral("properties"))) {
        QMap<QString, ParametersValue> map;
        for (auto it = props->begin(); it != props->end(); ++it)
            map.insert(it.key(), ParametersValue::fromJson(toObject(it.value(), it.key())));
        p.properties = map;
    }
    p.required = optionalStringList(o, QStringLiteral("required"));
    return p;
}

QString ChatFunction::id() const
{
    return name.value_or(QString()) + description.value_or(QString())
           + (parameters ? parameters->id() : QString());
}

QJsonObject ChatFunction::toJson() const
{
    QJsonObject o;
    if (name)
        o.insert(QStringLiteral("name"), *name);
    if (description)
        o.insert(QStringLiteral("description"), *description);
    if (parameters)
        o.insert(QStringLiteral("parameters"), parameters->toJson());
    return o;
}

ChatFunction ChatFunction::fromJson(const QJsonObject &o)
{
    ChatFunction f;
    f.name = optionalString(o, QStringLiteral("name"));
    f.description = optionalString(o, QStringLiteral("description"));
    if (const auto params = optionalObject(o, QStringLiteral("parameters")))
        f.parameters = Parameters::fromJson(*params);
    return f;
}

// --- lenient decoder ------------------------------------------------------------------

namespace {

// An element of a stored body that does not read becomes an empty one.
template<class T>
T readOrEmpty(json::Decoder &decoder)
{
    const QJsonValue value = decoder.currentValue();
    if (!value.isObject())
        return {};
    try {
        return T::fromJson(value.toObject());
    } catch (const JsonReadError &) {
        return {};
    }
}

} // namespace

ChatMessage json::Codec<ChatMessage>::decode(json::Decoder &decoder)
{
    return readOrEmpty<ChatMessage>(decoder);
}

QJsonValue json::Codec<ChatMessage>::encode(const ChatMessage &message, json::KeyForm)
{
    return message.toJson();
}

ChatFunction json::Codec<ChatFunction>::decode(json::Decoder &decoder)
{
    return readOrEmpty<ChatFunction>(decoder);
}

QJsonValue json::Codec<ChatFunction>::encode(const ChatFunction &function, json::KeyForm)
{
    return function.toJson();
}

} // namespace quillora
