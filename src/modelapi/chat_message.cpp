/*
 * Converts chat messages, their text and image parts, and function descriptions to and from JSON.
 * Reading from an object turns it into compact bytes first and then uses the strict decoder, the
 * same path as wire input. Roles, part types and image details must be known names there, while an
 * unreadable content is dropped and the rest of the message kept. Writing has two routes, toJson()
 * for an object and writeJson() for direct output, which have to produce the same shape. The
 * codecs at the end let a list go on past a single entry that does not read.
 */
#include "modelapi/chat_message.h"

#include "modelapi/answer_fields.h"

#include "json/compact_writer.h"
#include "json/record_decoders.h"
#include "json/strict_decoder.h"
#include <QJsonDocument>
#include <QTextBoundaryFinder>

namespace quillora {

using namespace jsonio;

namespace {

// Each image part adds this fixed amount to contentLength(), whatever its address or detail.
constexpr qint64 kImageLength = 765;

// A message keeps its snake_case keys in every form, and objects that went through the
// camelCase rewriting of other answers carry the camelCase ones: both are read, so a function
// call or an image part is not lost.
bool either(const json::WireElement &o, std::string_view snake, std::string_view camel,
    json::WireElement &out)
{
    // The snake_case member wins when both are there. False means that neither was found.
    return json::strict::member(o, snake, out) || json::strict::member(o, camel, out);
}

// roleName() indexes this by the enum's value, so the order must follow the Role enum and a new
// role needs an entry at its place.
const char *const kRoleNames[] = {"system", "user", "assistant", "function"};

qint64 graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    // The finder starts at 0 and stops at the end of each visible character: for "ab" it returns
    // 1, 2, then -1, which counts 2. A letter followed by a combining accent counts once, although
    // it is two QChars.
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
    // Searches by the names roleName() writes, so the two directions cannot drift apart. A role
    // left out of allRoles() could be written but not read back. The match is case-sensitive.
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
    // The enumerator carries an underscore because auto is a C++ keyword; the JSON name does not.
    case ChatMessage::ImageUrl::ImageDetail::auto_:
        return QStringLiteral("auto");
    case ChatMessage::ImageUrl::ImageDetail::low:
        return QStringLiteral("low");
    case ChatMessage::ImageUrl::ImageDetail::high:
        return QStringLiteral("high");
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
    // Empty for an unknown name; the decoder of Content turns that into an error.
    return std::nullopt;
}

// --- Content ----------------------------------------------------------------------------

QString ChatMessage::Content::id() const
{
    if (const QString *t = textValue())
        return *t;
    // A part is either text or an image, so without a text value the image pointer is set.
    return imageUrlValue()->url;
}

bool ChatMessage::Content::operator==(const Content &other) const
{
    // The kinds are compared first because a text that spells out an address has the same id() as
    // the image at that address. The image detail takes no part in the comparison.
    if (isText() != other.isText())
        return false;
    return id() == other.id();
}

QJsonObject ChatMessage::Content::toJson() const
{
    if (const QString *t = textValue())
        return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), *t}};
    const ImageUrl &image = *imageUrlValue();
    QJsonObject inner {{QStringLiteral("url"), image.url}};
    // Left out when not set, so that reading it back gives an unset detail again.
    if (image.detail)
        inner.insert(QStringLiteral("detail"), imageDetailName(*image.detail));
    return {{QStringLiteral("type"), QStringLiteral("image_url")},
        {QStringLiteral("image_url"), inner}};
}

ChatMessage::Content ChatMessage::Content::fromJson(const QJsonObject &o)
{
    return readStored<Content>(o);
}

ChatMessage::Content json::StrictCodec<ChatMessage::Content>::decode(
    const json::WireElement &o, json::KeyForm form)
{
    using namespace json::strict;
    using Content = ChatMessage::Content;
    (void)objectOf(o, QStringLiteral("Content"));
    // The type decides which other member is read: "text" needs a string, "image_url" takes an
    // object with a url and perhaps a detail. Any other type is an error.
    const QString type = required<QString>(o, "type", form);
    if (type == QLatin1String("text"))
        return Content::text(required<QString>(o, "text", form));
    if (type == QLatin1String("image_url")) {
        json::WireElement inner;
        if (!either(o, "image_url", "imageUrl", inner))
            return Content::imageUrl({required<QString>(o, "image_url", form), std::nullopt});
        ChatMessage::ImageUrl image;
        // The reads run under this key so that an error inside can name its place. The snake_case
        // name is used even when the camelCase member was the one found.
        under([] { return json::CodingKey::field(QStringLiteral("image_url")); },
            [&] {
                (void)objectOf(inner, QStringLiteral("ImageUrl"));
                image.url = required<QString>(inner, "url", form);
                if (const auto detail = optional<QString>(inner, "detail", form)) {
                    image.detail = imageDetailFromName(*detail);
                    // A missing detail is fine and stays unset, but a name outside auto, low and
                    // high fails the part.
                    if (!image.detail)
                        under([] { return json::CodingKey::field(QStringLiteral("detail")); },
                            [] { corrupted(QStringLiteral("Invalid detail")); });
                }
            });
        return Content::imageUrl(std::move(image));
    }
    under([] { return json::CodingKey::field(QStringLiteral("type")); },
        [] { corrupted(QStringLiteral("Invalid type")); });
    // corrupted() must throw: a return from it would reach this point, which is undefined
    // behaviour.
    Q_UNREACHABLE();
}

// --- FunctionCall -----------------------------------------------------------------------

QString ChatMessage::FunctionCall::id() const
{
    return name.value_or(QString()) + arguments.value_or(QString());
}

// Parses the arguments text as a flat object of strings. {"city":"Rome"} gives one entry and {} an
// empty map; no arguments, invalid JSON or a top-level array give no value.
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
        // One value that is not a string rejects the whole set: {"city":"Rome","days":3} gives no
        // value, not a map without "days".
        if (!it.value().isString())
            return std::nullopt;
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

// --- ChatMessage ------------------------------------------------------------------------

ChatMessage::ChatMessage(Role r, const QString &text)
    : role(r)
    , content(QList<Content> {Content::text(text)})
{
}

ChatMessage::ChatMessage(Role r, std::optional<QList<Content>> c)
    : role(r)
    , content(std::move(c))
{
}

std::optional<QString> ChatMessage::text() const
{
    // Only a message with exactly one part, and that a text, has a text here. Two text parts are
    // not joined; they give no value.
    if (!content || content->size() != 1)
        return std::nullopt;
    if (const QString *t = content->first().textValue())
        return *t;
    return std::nullopt;
}

// Counts visible characters rather than UTF-16 units or bytes. The text "abc" beside one image
// gives 3 + 765 = 768.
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
    // No content gives no value, while a content of texts alone gives an empty list; callers can
    // tell the two apart.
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
    // The role's name followed by the parts' ids: a user message with the texts "a" and "b" gives
    // "usera,b". The name and the function call are not part of it, so messages that differ only
    // there share an id.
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
    QJsonObject o = membersBesideContent();
    if (content) {
        // A single text is written as a plain string and everything else as an array, a lone image
        // included. readContent() accepts both forms. An empty list is written as [] and reads
        // back as no content.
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

void ChatMessage::writeJson(json::CompactWriter &writer) const
{
    // writeContent() dereferences content without a test of its own, so the empty case has to end
    // here.
    if (!content) {
        writer.object(membersBesideContent(), {});
        return;
    }
    // The texts go straight to the output; only the small members are built as an object.
    writer.object(membersBesideContent(),
        {{u"content", [this](json::CompactWriter &w) { writeContent(w); }}});
}

void ChatMessage::writeContent(json::CompactWriter &writer) const
{
    // Must choose between string and array just as toJson() does, or the two ways of writing a
    // message would differ.
    if (content->size() == 1 && content->first().isText()) {
        writer.string(*content->first().textValue());
        return;
    }
    writer.beginArray();
    for (const Content &part : *content) {
        const QString *text = part.textValue();
        if (!text) {
            writer.value(part.toJson());
            continue;
        }
        // The type is a small ready-made member; the text is written by the callback, without a
        // copy into a QJsonObject first.
        writer.object({{QStringLiteral("type"), QStringLiteral("text")}},
            {{u"text", [text](json::CompactWriter &w) { w.string(*text); }}});
    }
    writer.endArray();
}

// Used by both toJson() and writeJson(), so a member added here appears in both outputs. Members
// that are not set are left out.
QJsonObject ChatMessage::membersBesideContent() const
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
        // Inserted even when neither name nor arguments is set, so an empty call stays {} and is
        // read back as a call.
        o.insert(QStringLiteral("function_call"), call);
    }
    return o;
}

namespace {

// Lenient on purpose: a content that cannot be read leaves the message without content.
std::optional<QList<ChatMessage::Content>> readContent(
    const json::WireElement &v, json::KeyForm form)
{
    using Codec = json::StrictCodec<ChatMessage::Content>;
    // All parts or none: an entry that fails to decode throws out of the loop, and the parts read
    // before it are discarded. The checks below do not match an array, so the result is then no
    // content.
    if (v.is_array()) {
        try {
            QList<ChatMessage::Content> parts;
            for (const json::WireElement item : simdjson::dom::array(v))
                parts.append(Codec::decode(item, form));
            // An empty array counts as no content.
            if (!parts.isEmpty())
                return parts;
        } catch (const json::DecodingError &) {
        }
    }
    // An object on its own is taken as a list of one part.
    if (v.is_object()) {
        try {
            return QList<ChatMessage::Content> {Codec::decode(v, form)};
        } catch (const json::DecodingError &) {
        }
    }
    // The short form that toJson() writes for a single text.
    if (v.is_string())
        return QList<ChatMessage::Content> {
            ChatMessage::Content::text(json::strict::text(std::string_view(v)))};
    // Null, numbers and booleans end here, as do arrays and objects that could not be read.
    return std::nullopt;
}

} // namespace

ChatMessage ChatMessage::fromJson(const QJsonObject &o)
{
    return readStored<ChatMessage>(o);
}

// Strict for the role, name and function call, where an error reaches the caller; lenient for the
// content, whose decoding errors readContent() keeps to itself.
ChatMessage json::StrictCodec<ChatMessage>::decode(const json::WireElement &o, json::KeyForm form)
{
    using namespace json::strict;
    (void)objectOf(o, QStringLiteral("Chat.Message"));
    ChatMessage m;
    if (const auto role = optional<QString>(o, "role", form)) {
        // A missing role is accepted and stays unset. A role that is present but unknown fails the
        // message.
        m.role = roleFromName(*role);
        if (!m.role)
            under([] { return json::CodingKey::field(QStringLiteral("role")); },
                [] { corrupted(QStringLiteral("Invalid role")); });
    }
    json::WireElement content;
    if (member(o, "content", content))
        m.content = readContent(content, form);
    m.name = optional<QString>(o, "name", form);
    json::WireElement call;
    if (either(o, "function_call", "functionCall", call)) {
        under([] { return json::CodingKey::field(QStringLiteral("function_call")); },
            [&] {
                (void)objectOf(call, QStringLiteral("FunctionCall"));
                // Both members may be missing on their own; the call is kept as long as it is an
                // object.
                m.functionCall = ChatMessage::FunctionCall {optional<QString>(call, "name", form),
                    optional<QString>(call, "arguments", form)};
            });
    }
    return m;
}

// --- ChatFunction -----------------------------------------------------------------------

QString ChatFunction::Parameters::ParametersValue::id() const
{
    // Missing members add nothing: type "string" without a description and with the enum values
    // "a" and "b" gives "stringa_b".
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

ChatFunction::Parameters::ParametersValue ChatFunction::Parameters::ParametersValue::fromJson(
    const QJsonObject &o)
{
    return readStored<ParametersValue>(o);
}

QString ChatFunction::Parameters::id() const
{
    QStringList values;
    if (properties) {
        // Only the values take part, in the map's order, not the property names. Type "object"
        // with values whose ids are "string" and "number", and "a" and "b" required, gives
        // "objectstring_numberab".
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
    // Set but empty properties are written as {}, unlike unset ones, which are left out.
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
    return readStored<Parameters>(o);
}

QString ChatFunction::id() const
{
    // Includes the id of the parameters, so a change in a property's type or description changes
    // the function's id too.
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
    return readStored<ChatFunction>(o);
}

// --- lenient decoder ------------------------------------------------------------------

namespace {

// An element of a stored body that does not read becomes an empty one, or is left out where
// the decoder drops unreadable entries.
template<class T> T readOrEmpty(json::Decoder &decoder)
{
    const QJsonValue value = decoder.currentValue();
    if (!value.isObject())
        return {};
    try {
        // fromJson() reads strictly, so one bad member, such as an unknown role, makes the whole
        // entry unreadable.
        return T::fromJson(value.toObject());
    } catch (const JsonReadError &error) {
        // With this option the failure is thrown again as a DecodingError carrying the entry's
        // path, which lets the decoder leave the entry out. Otherwise an empty T takes its place,
        // and the list keeps its length and order.
        if (decoder.options().adaptations.dropUnreadableEntries)
            throw json::DecodingError::dataCorrupted(
                decoder.codingPath(), QString::fromUtf8(error.what()));
        return {};
    }
}

} // namespace

ChatMessage json::Codec<ChatMessage>::decode(json::Decoder &decoder)
{
    return readOrEmpty<ChatMessage>(decoder);
}

// The key form is ignored because a message has the same keys in every form.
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

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_DECODABLE(QList<quillora::ChatMessage>)
