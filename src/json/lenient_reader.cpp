#include "json/lenient_reader.h"

#include "json/transformer.h"
#include <QJsonArray>

namespace quillora::json::lenient {

namespace {

thread_local int t_walks = 0;

simdjson::dom::parser &ownParser()
{
    thread_local simdjson::dom::parser instance;
    return instance;
}

std::string &ownPadded()
{
    thread_local std::string padded;
    return padded;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool walkable(const Options &options)
{
    using VK = ValueNotFoundDecodingStrategy::Kind;
    const NestedContainerDecodingStrategy &nested = options.nestedContainerDecodingStrategy;
    return options.dateDecodingStrategy.kind != DateDecodingStrategy::Kind::Custom
        && options.nonConformingFloatDecodingStrategy.kind
        == NonConformingFloatDecodingStrategy::Kind::Throw
        && options.keyDecodingStrategy.kind == KeyDecodingStrategy::Kind::UseDefaultKeys
        && options.keyNotFoundDecodingStrategy == KeyNotFoundDecodingStrategy::UseDefaultValue
        && options.valueNotFoundDecodingStrategy.kind == VK::Custom
        && nested.keyNotFound == NestedChoice::UseDefaultValue
        && nested.valueNotFound == NestedChoice::UseDefaultValue
        && nested.typeMismatch == NestedChoice::UseDefaultValue
        && options.jsonStringDecodingStrategy.kind == JSONStringDecodingStrategy::Kind::All
        && !options.adaptations.any();
}

bool readsAlike(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && isBlank(bytes[start]))
        ++start;
    if (start == bytes.size() || (bytes[start] != '{' && bytes[start] != '['))
        return false;
    // A number below the smallest double needs an exponent of about -324: either written
    // (e-280 and below here) or made of a long run of zeros after the point.
    if (bytes.indexOf(QByteArrayView("00000000000000000000")) >= 0)
        return false;
    for (qsizetype at = bytes.indexOf('-'); at >= 0; at = bytes.indexOf('-', at + 1)) {
        if (at == 0 || (bytes[at - 1] != 'e' && bytes[at - 1] != 'E'))
            continue;
        int exponent = 0;
        for (qsizetype i = at + 1;
             i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && exponent < 1000; ++i)
            exponent = exponent * 10 + (bytes[i] - '0');
        if (exponent >= 280)
            return false;
    }
    return true;
}

QJsonValue numberValue(const Element &value)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::INT64:
        return QJsonValue(qint64(int64_t(value)));
    case element_type::UINT64:
        // Above the signed range Qt's parser reads a double.
        return QJsonValue(double(uint64_t(value)));
    case element_type::DOUBLE:
        return QJsonValue(double(value));
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

QJsonValue treeValue(const Element &value, bool carriesSurrogates)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::ARRAY: {
        QJsonArray array;
        for (const Element item : simdjson::dom::array(value))
            array.append(treeValue(item, carriesSurrogates));
        return array;
    }
    case element_type::OBJECT: {
        // insert() keeps the last value of a key given twice, as Qt's parser does.
        QJsonObject object;
        for (const auto member : simdjson::dom::object(value))
            object.insert(strict::text(member.key, carriesSurrogates),
                treeValue(member.value, carriesSurrogates));
        return object;
    }
    case element_type::STRING:
        return strict::text(std::string_view(value), carriesSurrogates);
    case element_type::BOOL:
        return bool(value);
    case element_type::NULL_VALUE:
        return QJsonValue(QJsonValue::Null);
    default:
        return numberValue(value);
    }
}

Document::Document(QByteArrayView bytes)
{
    m_parsed = strict::parseWith(ownParser(), ownPadded(), bytes);
    ++t_walks;
}

Document::~Document()
{
    --t_walks;
    if (t_walks > 0)
        return;
    // The parser's buffers for a large document (about fifteen times its size) are given back,
    // as the strict reader gives them back. The padded copy, the size of the document, is kept
    // unless it is very large: mapping it again for every bot file read costs more than the
    // read itself.
    if (ownParser().capacity() > strict::kKeptCapacity)
        ownParser() = simdjson::dom::parser();
    if (ownPadded().capacity() > kKeptPaddedCapacity)
        std::string().swap(ownPadded());
}

bool Document::walking()
{
    return t_walks > 0;
}

} // namespace quillora::json::lenient
