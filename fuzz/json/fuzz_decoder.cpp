// Feeds arbitrary bytes to the lenient decoder under the default configuration and under
// strict strategies; every outcome must be a value or a DecodingError, never a crash. A value
// written back must decode again, and the walk over simdjson's parse must give what the tree
// decoder gives for Qt's parse of the same text.

#include "json/record_decoders.h"
#include <QJsonDocument>
#include <cstddef>
#include <cstdint>

using namespace quillora;

namespace {

enum class Kind { Text, Image };

} // namespace

// The unnamed namespace closes before this and reopens after it because a specialisation must
// stand in a namespace that encloses json. It also has to come before the first use that would
// instantiate the table for Kind.
template<> struct json::EnumTable<Kind>
{
    static constexpr std::array values {
        std::pair {Kind::Text, "text"}, std::pair {Kind::Image, "image_url"}};
    // The table for Strict has no such member, so the two enums cover both shapes of table.
    static constexpr Kind fallback = Kind::Text;
};

namespace {

enum class Strict { A, B };

} // namespace

template<> struct json::EnumTable<Strict>
{
    static constexpr std::array values {std::pair {Strict::A, "a"}, std::pair {Strict::B, "b"}};
};

namespace {

struct Part
{
    Kind type = Kind::Text;
    std::optional<QString> text;
    std::optional<QUrl> url;
    static constexpr auto fields = std::tuple {
        json::field("type", &Part::type),
        json::field("text", &Part::text),
        json::field("url", &Part::url),
    };
};

// "Text or a list of parts", read through the decoder the way hand-written codecs do.
struct Content
{
    std::optional<QString> text;
    QList<Part> parts;
};

} // namespace

// Reads three JSON shapes into one record: an array fills parts, an object gives its "text"
// member, and anything else is decoded as a string. The object form is not kept on writing:
// {"text":"hi"} becomes "hi", which the string branch then reads back.
template<> struct json::Codec<Content>
{
    static Content decode(json::Decoder &decoder)
    {
        Content content;
        if (decoder.currentValue().isArray()) {
            json::UnkeyedContainer list = decoder.unkeyedContainer();
            while (!list.isAtEnd()) {
                // A null element adds no part. The loop relies on decodeNil() moving past the null
                // it reports, since nothing else on this path advances the list.
                if (list.decodeNil())
                    continue;
                json::KeyedContainer part = list.nestedContainer();
                Part parsed;
                // Only type and text are read by hand here, so url stays without a value for parts
                // that come in through Content.
                parsed.type = part.decode<Kind>(json::CodingKey::field("type"));
                parsed.text = part.decodeIfPresent<QString>(json::CodingKey::field("text"));
                content.parts.append(parsed);
            }
        } else if (decoder.currentValue().isObject()) {
            json::KeyedContainer object = decoder.container();
            // This takes the other route into a nested value: a whole decoder for the member
            // rather than a direct decode from the container.
            json::Decoder inner = object.superDecoder(json::CodingKey::field("text"));
            content.text = inner.decode<QString>();
        } else {
            content.text = decoder.decode<QString>();
        }
        return content;
    }
    static QJsonValue encode(const Content &content, json::KeyForm form)
    {
        // Text wins when both members are set. Without text the list is written even when empty,
        // and [] comes back through the array branch as a Content with no parts.
        if (content.text)
            return *content.text;
        return json::toJsonValue(content.parts, form);
    }
};

namespace {

// One record with a member for each sort of value the decoder is tried on: narrow and wide
// integers, dates in several formats, nested containers, optionals, raw JSON and the hand-written
// codec. Narrow types such as qint8 matter because input like 300 is valid JSON but does not fit
// them.
struct Node
{
    QString id;
    bool flag = false;
    int count = 0;
    qint8 small = 0;
    quint64 big = 0;
    float ratio = 0;
    // The same 1.0 is repeated as the third argument of this member's field description; keep the
    // two in step.
    double temperature = 1.0;
    QDateTime stamp;
    QDateTime created;
    std::optional<QDateTime> seen;
    QByteArray data;
    QUrl link;
    QStringList words;
    QList<int> numbers;
    QList<qint16> shorts;
    QList<QDateTime> dates;
    QHash<QString, double> weights;
    QMap<QString, QList<Part>> groups;
    QList<Part> parts;
    std::optional<Part> extra;
    Strict strict = Strict::A;
    QJsonValue raw;
    QJsonObject object;
    QList<std::optional<int>> holes;
    Content content;
    QList<Content> contents;
    // A declared list is no literal, so this description is made at start-up instead.
    static inline const auto fields = std::tuple {
        json::field("id", &Node::id),
        json::field("flag", &Node::flag),
        json::field("count", &Node::count),
        json::field("small", &Node::small),
        json::field("big", &Node::big),
        json::field("ratio", &Node::ratio),
        json::field("temperature", &Node::temperature, 1.0).alsoFrom("temp"),
        json::field("stamp", &Node::stamp),
        json::field("created", &Node::created).date(json::DateFormat::MillisecondsSince1970),
        json::field("seen", &Node::seen).date(json::DateFormat::Iso8601),
        json::field("data", &Node::data),
        json::field("link", &Node::link),
        json::field("words", &Node::words, QStringList {"w"}),
        json::field("numbers", &Node::numbers),
        json::field("shorts", &Node::shorts),
        json::field("dates", &Node::dates),
        json::field("weights", &Node::weights),
        json::field("groups", &Node::groups),
        json::field("parts", &Node::parts),
        json::field("extra", &Node::extra),
        json::field("strict", &Node::strict),
        json::field("raw", &Node::raw),
        json::field("object", &Node::object),
        json::field("holes", &Node::holes),
        json::field("content", &Node::content),
        json::field("contents", &Node::contents),
    };
};

// Holds a list of itself, so the depth of the recursion in the decoder and the writer follows the
// nesting of the input.
struct Tree
{
    QString name;
    QList<Tree> children;
    static constexpr auto fields = std::tuple {
        json::field("name", &Tree::name),
        json::field("children", &Tree::children),
    };
};

// Fields the text walk reads itself, beside some it hands to the tree decoder.
struct Walked
{
    QString id;
    bool flag = false;
    int count = 0;
    qint8 small = 0;
    quint64 big = 0;
    float ratio = 0;
    double temperature = 0;
    QDateTime stamp;
    QDateTime created;
    std::optional<QDateTime> seen;
    std::optional<int> maybe;
    QStringList words;
    QList<qint16> shorts;
    QList<std::optional<int>> holes;
    QList<Part> parts;
    Kind kind = Kind::Text;
    std::optional<Strict> strict;
    QList<Tree> trees;
    QUrl link;
    Content content;
    static constexpr auto fields = std::tuple {
        json::field("id", &Walked::id),
        json::field("flag", &Walked::flag),
        json::field("count", &Walked::count),
        json::field("small", &Walked::small),
        json::field("big", &Walked::big),
        json::field("ratio", &Walked::ratio),
        json::field("temperature", &Walked::temperature),
        json::field("stamp", &Walked::stamp),
        json::field("created", &Walked::created).date(json::DateFormat::MillisecondsSince1970),
        json::field("seen", &Walked::seen).date(json::DateFormat::Iso8601),
        json::field("maybe", &Walked::maybe),
        json::field("words", &Walked::words),
        json::field("shorts", &Walked::shorts),
        json::field("holes", &Walked::holes),
        json::field("parts", &Walked::parts),
        json::field("kind", &Walked::kind),
        json::field("strict", &Walked::strict),
        json::field("trees", &Walked::trees),
        json::field("link", &Walked::link),
        json::field("content", &Walked::content),
    };
};

// Flattens a result to bytes so that two decodes can be compared without the records having
// operator==. A failure gives its kind, path and message; a success gives the written value
// followed by the names of the fields that were present. Two runs therefore have to agree on the
// error text and on presence, not just on the value.
template<class T> QByteArray outcome(const json::DecodeResult<T> &result)
{
    if (!result.ok())
        return QByteArray::number(int(result.error->kind)) + result.error->pathText().toUtf8()
            + result.error->message.toUtf8();
    // The one-element array is needed because QJsonDocument takes only an object or an array at
    // the top, while T may be written as some other JSON value.
    return QJsonDocument(QJsonArray {json::toJsonValue(*result)}).toJson(QJsonDocument::Compact)
        + result.presentFields.join(QLatin1Char(',')).toUtf8();
}

// The walk over simdjson's parse must give what the tree decoder gives for Qt's parse.
template<class T> void sameAsTree(const QByteArray &bytes)
{
    const std::optional<QJsonValue> tree = json::SuperJSONDecoder::parseFragment(bytes);
    const auto walked = json::decode<T>(bytes);
    // Text that Qt's parse refuses has no tree to compare with, so the walk must refuse it too,
    // and as DataCorrupted. The test of ok() comes first because error is dereferenced only after
    // a failure.
    if (!tree) {
        if (walked.ok() || walked.error->kind != json::DecodingError::Kind::DataCorrupted)
            __builtin_trap();
        return;
    }
    // The right-hand side decodes the value already parsed, the left-hand side the raw bytes.
    if (outcome(walked) != outcome(json::decode<T>(*tree)))
        __builtin_trap();
}

// Turns one byte into a decoder, each bit switching one choice away from the default. For example
// 9 is 1 + 8: missing keys throw and the nested container choices are set, with all else left
// alone. A selector of 0 changes nothing.
json::SuperJSONDecoder decoderFor(uint8_t selector)
{
    json::SuperJSONDecoder decoder;
    if (selector & 1)
        decoder.setKeyNotFoundDecodingStrategy(json::KeyNotFoundDecodingStrategy::Throw);
    // Bits 2 and 4 share one setting and throwing wins, so a selector of 6 acts like 2.
    if (selector & 2)
        decoder.setValueNotFoundDecodingStrategy(json::ValueNotFoundDecodingStrategy::throwing());
    else if (selector & 4)
        decoder.setValueNotFoundDecodingStrategy(
            json::ValueNotFoundDecodingStrategy::useDefaultValue());
    if (selector & 8)
        decoder.setNestedContainerDecodingStrategy({json::NestedChoice::Throw,
            json::NestedChoice::UseEmptyContainer, json::NestedChoice::Throw});
    if (selector & 16)
        decoder.setJsonStringDecodingStrategy(json::JSONStringDecodingStrategy::containsKeys(
            {json::CodingKey::fromString("parts"), json::CodingKey::fromString("extra")}));
    if (selector & 32)
        decoder.keyDecodingStrategy.kind = json::KeyDecodingStrategy::Kind::ConvertFromSnakeCase;
    if (selector & 64)
        decoder.dateDecodingStrategy = json::DateDecodingStrategy::iso8601();
    // The byte has no bits left after this one, so it carries three settings at once: data,
    // non-conforming floats and the key form.
    if (selector & 128) {
        decoder.dataDecodingStrategy.kind = json::DataDecodingStrategy::Kind::DeferredToData;
        decoder.nonConformingFloatDecodingStrategy
            = {json::NonConformingFloatDecodingStrategy::Kind::ConvertFromString, "inf", "-inf",
                "nan"};
        decoder.setKeyForm(json::KeyForm::Wire);
    }
    return decoder;
}

// Decodes with the given decoder, writes the value in the stored key form and decodes that with
// the defaults. Only the success of the second decode is checked, not that both values are equal.
template<class T> void roundTrip(const json::SuperJSONDecoder &decoder, const QByteArray &bytes)
{
    const auto result = decoder.decode<T>(bytes);
    if (!result.ok()) {
        // Input that cannot be decoded is an ordinary outcome, but it has to carry an error.
        if (!result.error)
            __builtin_trap(); // neither a value nor an error
        return;
    }
    // What the writers produce from a decoded value must be readable by the lenient default.
    const QByteArray written = json::toJson(*result, json::KeyForm::Stored);
    if (!json::decode<T>(written).ok())
        __builtin_trap();
}

} // namespace

// The first byte of the input picks the configuration and the rest is the JSON text, so a saved
// input replays with the same settings. Results cast to void are dropped because there only a
// crash or a sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // An input of one byte gives an empty text, which still goes through every decode below. The
    // QByteArray holds its own copy, as the fuzzer keeps ownership of data.
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const json::SuperJSONDecoder decoder = decoderFor(data[0]);
    // Node is written back only for selector 0, the default configuration; with other selectors it
    // is just decoded.
    if (data[0] == 0)
        roundTrip<Node>(json::SuperJSONDecoder(), bytes);
    else
        (void)decoder.decode<Node>(bytes);
    // The Tree round trip and the two comparisons ignore the selector and run with default
    // settings on each non-empty input.
    roundTrip<Tree>(json::SuperJSONDecoder(), bytes);
    sameAsTree<Walked>(bytes);
    sameAsTree<QList<Walked>>(bytes);
    (void)decoder.decode<QList<Node>>(bytes);
    (void)decoder.decode<int>(bytes);
    (void)decoder.decode<QDateTime>(bytes);
    (void)decoder.decode<QHash<QString, Part>>(bytes);
    return 0;
}
