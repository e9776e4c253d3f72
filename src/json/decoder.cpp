#include "json/decoder.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <charconv>
#include <cxxabi.h>
#include <memory>

namespace quillora::json {

namespace {

// These names go into error objects: the two container names into value-not-found errors, the
// dictionary and array names into type mismatches.
const QString keyedContainerName = QStringLiteral("KeyedDecodingContainer<CodingKeys>");
const QString unkeyedContainerName = QStringLiteral("UnkeyedDecodingContainer");
const QString dictionaryName = QStringLiteral("Dictionary<String, Any>");
const QString arrayName = QStringLiteral("Array<Any>");

// 2001-01-01T00:00:00Z lies 11323 days after the 1970 epoch, and 11323 * 86400000 gives this
// number.
constexpr qint64 msecsFrom1970To2001 = 978307200000LL;
// Dates beyond a few hundred thousand years are no dates of this program.
constexpr double maxDateMsecs = 8.64e15;

// Adds seconds to a base in milliseconds, rounded to the nearest millisecond. With the 2001 base,
// 1.5 becomes 978307201500, which is 2001-01-01T00:00:01.500Z.
std::optional<QDateTime> dateAfter(qint64 baseMsecs, double seconds)
{
    const double msecs = seconds * 1000.0;
    // This has to come before llround, whose result is unspecified for NaN, infinity or a value
    // beyond its range. The limit applies to the offset, and adding either base to it still fits
    // in 64 bits.
    if (!std::isfinite(msecs) || std::fabs(msecs) > maxDateMsecs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(baseMsecs + std::llround(msecs), Qt::UTC);
}

// The internet date-time form: 2023-05-01T12:00:00Z or with an offset of +08:00.
std::optional<QDateTime> parseIso8601(const QString &text)
{
    // Static, so the pattern is compiled once. Groups 1 to 6 are the date and time digits, 7 is
    // the whole zone, and 8 to 10 are the sign, hours and minutes of an offset. Fractional seconds
    // do not match, and the colon inside the offset is optional.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|([+-])(\\d{2}):?(\\d{2}))$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(
        match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(
        match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks digits but not ranges, so 2023-02-30 or 25:00:00 gets this far and is
    // turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (match.captured(7) != QLatin1String("Z")) {
        const int hours = match.captured(9).toInt();
        const int minutes = match.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // The offset in seconds, positive east of UTC: +08:00 gives 28800 and -05:30 gives -19800.
        offset = (hours * 3600 + minutes * 60) * (match.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime result(date, time, Qt::UTC);
    // The digits were first taken as UTC, so subtracting the offset yields the true instant:
    // 12:00:00+08:00 becomes 04:00:00Z.
    return result.addSecs(-offset);
}

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

// Standard Base64 with its padding: anything outside the alphabet or a wrong length fails.
std::optional<QByteArray> decodeBase64(const QString &text)
{
    // The ASCII check comes first because toLatin1 cannot represent every character, and a
    // replaced one would hide what the text held. Empty text passes, since its length 0 is a
    // multiple of four, and decodes to an empty array rather than to nothing.
    if (!isAscii(text) || text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    // Without the abort flag Qt skips characters outside the alphabet and decodes the rest, so
    // damaged text would come out as wrong bytes.
    auto result = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return result.decoded;
}

// The JSON a container of each kind reads, and the names and texts its errors carry.
template<class C> struct Nesting;

// The templates below are written once against this trait, and the two specializations supply what
// differs between an object and an array. Both must offer the same members. holds has to be true
// before take is called, because Qt's toObject and toArray give an empty result for other kinds.
template<> struct Nesting<KeyedContainer>
{
    using Json = QJsonObject;
    static constexpr bool unkeyed = false;
    static bool holds(const QJsonValue &value) { return value.isObject(); }
    static QJsonObject take(const QJsonValue &value) { return value.toObject(); }
    static const QString &containerName() { return keyedContainerName; }
    static const QString &typeName() { return dictionaryName; }
    static QString nullText()
    {
        return QStringLiteral("Cannot get keyed decoding container -- found null value instead.");
    }
    static QString atEndText()
    {
        return QStringLiteral("Cannot get nested keyed container -- unkeyed container is at end.");
    }
};

template<> struct Nesting<UnkeyedContainer>
{
    using Json = QJsonArray;
    static constexpr bool unkeyed = true;
    static bool holds(const QJsonValue &value) { return value.isArray(); }
    static QJsonArray take(const QJsonValue &value) { return value.toArray(); }
    static const QString &containerName() { return unkeyedContainerName; }
    static const QString &typeName() { return arrayName; }
    static QString nullText()
    {
        return QStringLiteral("Cannot get unkeyed decoding container -- found null value instead.");
    }
    static QString atEndText()
    {
        return QStringLiteral(
            "Cannot get nested unkeyed container -- unkeyed container is at end.");
    }
};

// The container a choice other than Throw stands in with.
template<class C> C fallbackContainer(Decoder &d, NestedChoice choice)
{
    using Json = typename Nesting<C>::Json;
    // An empty container reports its keys as missing or is at its end at once. The remaining
    // choice asks for the declared default in JSON form, and gets the same empty container when no
    // default of that form is pending.
    if (choice == NestedChoice::UseEmptyContainer)
        return C(d, Json());
    return C(d, d.declaredDefault<Json>(Json()));
}

// A container over a value: null counts as a missing value, any other kind as a mismatch.
template<class C> C containerOver(Decoder &d, const QJsonValue &value, const CodingPath &path)
{
    if (Nesting<C>::holds(value))
        return C(d, Nesting<C>::take(value));
    const NestedContainerDecodingStrategy &nested = d.options().nestedContainerDecodingStrategy;
    // The value's kind picks the setting: null follows valueNotFound, while a string or number
    // where an object is wanted follows typeMismatch.
    const NestedChoice choice = value.isNull() ? nested.valueNotFound : nested.typeMismatch;
    if (choice == NestedChoice::Throw) {
        if (value.isNull())
            throw DecodingError::valueNotFound(
                Nesting<C>::containerName(), path, Nesting<C>::nullText());
        throw DecodingError::typeMismatch(Nesting<C>::typeName(), path, value);
    }
    return fallbackContainer<C>(d, choice);
}

// A container under a key: a missing key has its own choice; a null entry is a mismatch here.
template<class C>
C containerUnder(
    Decoder &d, const QJsonObject &object, const CodingKey &key, const CodingPath &path)
{
    const NestedContainerDecodingStrategy &nested = d.options().nestedContainerDecodingStrategy;
    // The lookup uses the object as the container holds it, so key conversion has already
    // happened. The path argument is the container's own path without the key; the decoder's path,
    // extended by the caller's PathScope, is what the new container copies.
    const auto it = object.constFind(key.stringValue);
    if (it == object.constEnd()) {
        if (nested.keyNotFound == NestedChoice::Throw)
            throw DecodingError::nestedKeyNotFound(key, path, Nesting<C>::unkeyed);
        return fallbackContainer<C>(d, nested.keyNotFound);
    }
    const QJsonValue entry = it.value();
    if (Nesting<C>::holds(entry))
        return C(d, Nesting<C>::take(entry));
    if (nested.typeMismatch == NestedChoice::Throw)
        throw DecodingError::typeMismatch(Nesting<C>::typeName(), path, entry);
    return fallbackContainer<C>(d, nested.typeMismatch);
}

// The container over an array's element at index; the index moves on unless this throws.
template<class C>
C nextContainer(Decoder &d, const QJsonArray &array, qint64 &index, const CodingPath &path)
{
    // Gives the decoder the path of this array plus the element's index while the nested container
    // is built, so the nested container's path ends in that index. Errors raised here carry the
    // array's own path instead.
    PathScope scope(d, path, CodingKey::index(index));
    if (index >= array.size())
        throw DecodingError::valueNotFound(
            Nesting<C>::containerName(), path, Nesting<C>::atEndText());
    C nested = containerOver<C>(d, array.at(index), path);
    // Comes after the container is built, so an element that raises a mismatch is still the
    // current one and can be read another way.
    ++index;
    return nested;
}

} // namespace

QDateTime Decoder::referenceDate()
{
    return QDateTime::fromMSecsSinceEpoch(msecsFrom1970To2001, Qt::UTC);
}

// Follows the date strategy in use at the moment of the call, so a field's own date format also
// decides which epoch its default is.
QDateTime Decoder::dateDefault() const
{
    return m_date->countsFrom1970() ? QDateTime::fromMSecsSinceEpoch(0, Qt::UTC) : referenceDate();
}

// The value becomes the bottom of the value stack, so currentValue has something to return from
// the start. The context is kept as a pointer, and the date strategy points into its options until
// setDateStrategy or a field scope replaces it; the context must therefore outlive the decoder.
Decoder::Decoder(DecodeContext &context, const QJsonValue &value, CodingPath path)
    : m_context(&context)
    , m_path(std::move(path))
    , m_date(&context.options.dateDecodingStrategy)
{
    m_storage.reserve(16);
    m_storage.append(value);
}

JSONTransformer *Decoder::transformer() const
{
    // One shared instance stands in when the options carry no transformer. The caller gets a plain
    // pointer and must not delete it.
    static Transformer fallback;
    JSONTransformer *own = m_context->options.valueNotFoundDecodingStrategy.transformer.get();
    return own ? own : &fallback;
}

KeyedContainer Decoder::container()
{
    return containerOver<KeyedContainer>(*this, currentValue(), m_path);
}

UnkeyedContainer Decoder::unkeyedContainer()
{
    return containerOver<UnkeyedContainer>(*this, currentValue(), m_path);
}

std::optional<bool> Decoder::unboxBool(const QJsonValue &value) const
{
    // No conversion takes place: the number 1 and the text "true" both yield nothing and are left
    // to the value-not-found strategy.
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

// Accepts JSON numbers and, under ConvertFromString, the three configured texts for the infinities
// and NaN. Other text yields nothing, so "1.5" is not read as a number here.
std::optional<double> Decoder::unboxDouble(const QJsonValue &value) const
{
    if (value.type() == QJsonValue::Double)
        return value.toDouble();
    if (value.isString()) {
        const NonConformingFloatDecodingStrategy &floats
            = options().nonConformingFloatDecodingStrategy;
        if (floats.kind != NonConformingFloatDecodingStrategy::Kind::ConvertFromString)
            return std::nullopt;
        // Both sides are brought to the same Unicode normal form, so a composed and a decomposed
        // spelling of the same text compare equal.
        const QString text = value.toString().normalized(QString::NormalizationForm_C);
        if (text == floats.positiveInfinity.normalized(QString::NormalizationForm_C))
            return std::numeric_limits<double>::infinity();
        if (text == floats.negativeInfinity.normalized(QString::NormalizationForm_C))
            return -std::numeric_limits<double>::infinity();
        if (text == floats.nan.normalized(QString::NormalizationForm_C))
            return std::numeric_limits<double>::quiet_NaN();
    }
    return std::nullopt;
}

std::optional<float> Decoder::unboxFloat(const QJsonValue &value) const
{
    const std::optional<double> number = unboxDouble(value);
    if (!number)
        return std::nullopt;
    // The range check covers JSON numbers alone, because an infinity that came from a configured
    // text is wanted as it is. For example 1e39 is a valid double but exceeds the largest float,
    // so it yields nothing; the negated comparison would reject NaN too.
    if (value.type() == QJsonValue::Double) {
        if (!(std::fabs(*number) <= double(std::numeric_limits<float>::max())))
            return std::nullopt;
    }
    return float(*number);
}

std::optional<QString> Decoder::unboxString(const QJsonValue &value) const
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> Decoder::unboxDate(const QJsonValue &value)
{
    using Kind = DateDecodingStrategy::Kind;
    // Read through m_date and not from the options, so a format set by FieldDateScope is honoured.
    const DateDecodingStrategy &strategy = *m_date;
    switch (strategy.kind) {
    case Kind::DeferredToDate:
        if (const auto seconds = unboxDouble(value))
            return dateAfter(msecsFrom1970To2001, *seconds);
        return std::nullopt;
    case Kind::SecondsSince1970:
        if (const auto seconds = unboxDouble(value))
            return dateAfter(0, *seconds);
        return std::nullopt;
    case Kind::MillisecondsSince1970:
        // dateAfter expects seconds, so the value is divided here and multiplied back there: 1500
        // becomes 1.5 and then 1500 ms after 1970.
        if (const auto msecs = unboxDouble(value))
            return dateAfter(0, *msecs / 1000.0);
        return std::nullopt;
    case Kind::Iso8601: {
        const auto text = unboxString(value);
        if (!text)
            return std::nullopt;
        if (auto date = parseIso8601(*text))
            return date;
        // Text that does not match is an error whatever the value-not-found strategy says, whereas
        // a value that is not text returned nothing above and follows that strategy.
        throw DecodingError::dataCorrupted(
            m_path, QStringLiteral("Expected date string to be ISO8601-formatted."));
    }
    case Kind::Formatted: {
        const auto text = unboxString(value);
        if (!text)
            return std::nullopt;
        // The C locale keeps month and day names in English whatever language the user's system is
        // set to.
        const QDateTime parsed = QLocale::c().toDateTime(*text, strategy.format);
        if (!parsed.isValid())
            return std::nullopt;
        // The parsed date and time are relabelled as UTC without conversion, so a text with 12:00
        // means 12:00 UTC and not the machine's local noon.
        return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
    }
    case Kind::Custom: {
        // An invalid date is the custom reader's answer for a value it cannot read.
        ValueScope scope(*this, value);
        // The value was pushed just before, so the custom reader finds it as the decoder's current
        // value. The scope pops it even if the reader throws.
        const QDateTime date = strategy.custom(*this);
        return date.isValid() ? std::optional(date) : std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<QByteArray> Decoder::unboxData(const QJsonValue &value)
{
    const DataDecodingStrategy &strategy = options().dataDecodingStrategy;
    switch (strategy.kind) {
    case DataDecodingStrategy::Kind::Base64:
        if (!value.isString())
            return std::nullopt;
        return decodeBase64(value.toString());
    case DataDecodingStrategy::Kind::DeferredToData: {
        // unkeyedContainer reads the current value, so the value has to be pushed before the
        // container is opened.
        ValueScope scope(*this, value);
        UnkeyedContainer bytes = unkeyedContainer();
        QByteArray data;
        data.reserve(bytes.count());
        while (!bytes.isAtEnd())
            data.append(char(bytes.decode<quint8>()));
        return data;
    }
    case DataDecodingStrategy::Kind::Custom: {
        ValueScope scope(*this, value);
        return strategy.custom(*this);
    }
    }
    return std::nullopt;
}

std::optional<QUrl> Decoder::unboxUrl(const QJsonValue &value) const
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    // Strict mode refuses malformed text instead of repairing it, as QUrl's tolerant mode would.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QJsonValue> Decoder::parseEmbeddedJSON(const QString &text)
{
    // A cheap look at the first character avoids parsing ordinary text. Leading blanks are not
    // skipped, so " {}" yields nothing, unlike in unwrapJsonText.
    if (text.isEmpty() || (text.front() != QLatin1Char('{') && text.front() != QLatin1Char('[')))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return QJsonValue(document.object());
    return QJsonValue(document.array());
}

// ---------------------------------------------------------------------------------------------

KeyedContainer::KeyedContainer(Decoder &decoder, const QJsonObject &object)
    : m_decoder(&decoder)
    , m_path(decoder.codingPath())
{
    // Conversion happens once, when the container is built, so later lookups compare with
    // converted keys. With default keys the object is taken as it is.
    const KeyDecodingStrategy &keys = decoder.options().keyDecodingStrategy;
    if (keys.kind == KeyDecodingStrategy::Kind::UseDefaultKeys) {
        m_object = object;
        return;
    }
    // Converted keys that collide keep the pair met first.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        QString key;
        if (keys.kind == KeyDecodingStrategy::Kind::ConvertFromSnakeCase) {
            key = convertKeyFromSnakeCase(it.key());
        } else {
            // The custom converter sees the full path with the original key at its end, so it can
            // decide by position. Without a converter function the key stays unchanged.
            CodingPath path = decoder.codingPath();
            path << CodingKey::fromString(it.key());
            key = keys.custom ? keys.custom(path).stringValue : it.key();
        }
        // QJsonObject iterates in sorted key order, which decides a collision: "userName" sorts
        // before "user_name", so its value is kept when both convert to "userName".
        if (!m_object.contains(key))
            m_object.insert(key, it.value());
    }
}

bool KeyedContainer::decodeNil(const CodingKey &key)
{
    // A missing key is an error here, so false means that a value other than null is present.
    const auto it = m_object.constFind(key.stringValue);
    if (it == m_object.constEnd())
        throw DecodingError::keyNotFound(key, m_path);
    return it.value().isNull();
}

KeyedContainer KeyedContainer::nestedContainer(const CodingKey &key)
{
    // The key must be on the decoder's path before the nested container is built, because its
    // constructor copies that path.
    PathScope scope(*m_decoder, m_path, key);
    return containerUnder<KeyedContainer>(*m_decoder, m_object, key, m_path);
}

UnkeyedContainer KeyedContainer::nestedUnkeyedContainer(const CodingKey &key)
{
    PathScope scope(*m_decoder, m_path, key);
    return containerUnder<UnkeyedContainer>(*m_decoder, m_object, key, m_path);
}

Decoder KeyedContainer::superDecoder()
{
    return superDecoder(CodingKey::superKey());
}

Decoder KeyedContainer::superDecoder(const CodingKey &key)
{
    Decoder &d = *m_decoder;
    PathScope scope(d, m_path, key);
    const auto it = m_object.constFind(key.stringValue);
    // A missing key becomes null rather than an error, so whoever reads from the returned decoder
    // decides what absence means.
    const QJsonValue value = it == m_object.constEnd() ? QJsonValue(QJsonValue::Null) : it.value();
    Decoder result(d.context(), value, d.codingPath());
    // A new decoder starts with the strategy from the options, so the one in force is handed over.
    // It is passed as a pointer and must stay alive while the new decoder reads dates.
    result.setDateStrategy(&d.dateStrategy());
    return result;
}

// ---------------------------------------------------------------------------------------------

UnkeyedContainer::UnkeyedContainer(Decoder &decoder, const QJsonArray &array)
    : m_decoder(&decoder)
    , m_array(array)
    , m_path(decoder.codingPath())
{
}

bool UnkeyedContainer::decodeNil()
{
    if (isAtEnd())
        throw DecodingError::unkeyedValueNotFound(
            QStringLiteral("Optional<Any>"), m_path, m_index, true);
    // Null is consumed; another value leaves the index alone, so the next decode reads that same
    // element.
    if (element().isNull()) {
        ++m_index;
        return true;
    }
    return false;
}

KeyedContainer UnkeyedContainer::nestedContainer()
{
    return nextContainer<KeyedContainer>(*m_decoder, m_array, m_index, m_path);
}

UnkeyedContainer UnkeyedContainer::nestedUnkeyedContainer()
{
    return nextContainer<UnkeyedContainer>(*m_decoder, m_array, m_index, m_path);
}

Decoder UnkeyedContainer::superDecoder()
{
    Decoder &d = *m_decoder;
    PathScope scope(d, m_path, CodingKey::index(m_index));
    if (isAtEnd())
        throw DecodingError::valueNotFound(QStringLiteral("Decoder"), m_path,
            QStringLiteral("Cannot get superDecoder() -- unkeyed container is at end."));
    const QJsonValue value = element();
    // The index moves on before the caller reads the element, so a failure inside the returned
    // decoder does not bring the same element back. The list reader that drops unreadable entries
    // relies on this to make progress.
    ++m_index;
    Decoder result(d.context(), value, d.codingPath());
    result.setDateStrategy(&d.dateStrategy());
    return result;
}

// ---------------------------------------------------------------------------------------------

DateDecodingStrategy dateStrategyFor(DateFormat format)
{
    switch (format) {
    // Inherit has no strategy of its own and maps to the reference-date form; FieldDateScope
    // leaves the strategy in use alone for Inherit and does not call this.
    case DateFormat::Inherit:
    case DateFormat::ReferenceSeconds:
        return DateDecodingStrategy::deferredToDate();
    case DateFormat::SecondsSince1970:
        return DateDecodingStrategy::secondsSince1970();
    case DateFormat::MillisecondsSince1970:
        return DateDecodingStrategy::millisecondsSince1970();
    case DateFormat::Iso8601:
        return DateDecodingStrategy::iso8601();
    }
    return {};
}

namespace detail {

QJsonValue unwrapJsonText(const QJsonValue &value)
{
    if (!value.isString())
        return value;
    const QByteArray bytes = value.toString().trimmed().toUtf8();
    // Plain text is returned without a parse. Text that merely begins like JSON, such as "[draft]
    // note", fails to parse below, leaves a document that is neither array nor object, and comes
    // back unchanged.
    if (!bytes.startsWith('[') && !bytes.startsWith('{'))
        return value;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    return value;
}

QJsonValue adaptedNumber(const QJsonValue &value, bool whole)
{
    // Booleans pass through untouched, so the field's own reader judges them. Null, lists, objects
    // and text that is no number end as undefined.
    if (value.isBool())
        return value;
    std::optional<double> number;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        // An infinite value could not be sent again.
        if (ok && std::isfinite(d))
            number = d;
    }
    if (!number)
        return QJsonValue(QJsonValue::Undefined);
    if (!whole)
        return *number;
    // For whole-number fields 3.5 is refused. The bound lies just below 2^53 (about 9.007e15),
    // under which a double holds integers exactly, so the cast loses nothing.
    if (*number != std::trunc(*number) || std::abs(*number) >= 9.0e15)
        return QJsonValue(QJsonValue::Undefined);
    return qint64(*number);
}

QString demangledName(const std::type_info &info)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it has to be released with free and not
    // with delete.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    QString text = QString::fromLatin1(status == 0 && name ? name.get() : info.name());
    const qsizetype template_ = text.indexOf(QLatin1Char('<'));
    // The search for the last scope starts at the first angle bracket, so scopes inside template
    // arguments do not count: "a::Box<b::C>" becomes "Box<b::C>". A name without a bracket is
    // searched from its end.
    const qsizetype scope = text.lastIndexOf(QStringLiteral("::"), template_ < 0 ? -1 : template_);
    return scope < 0 ? text : text.mid(scope + 2);
}

QJsonValue floatToJson(float value)
{
    // JSON has no number for infinity or NaN, so both are written as null.
    if (!std::isfinite(value))
        return QJsonValue(QJsonValue::Null);
    // The float's shortest text read as a double, so 0.1f is written as 0.1.
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same float.
    // Widening 0.1f directly would give 0.10000000149011612 instead.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double number = value;
    std::from_chars(buffer, written.ptr, number);
    return number;
}

QJsonValue dateToJson(const QDateTime &date, DateFormat format)
{
    if (!date.isValid())
        return QJsonValue(QJsonValue::Null);
    const qint64 msecs = date.toMSecsSinceEpoch();
    switch (format) {
    case DateFormat::Inherit:
    case DateFormat::ReferenceSeconds:
        // The reverse of dateAfter with the 2001 base: 978307201500 becomes 1.5.
        return double(msecs - msecsFrom1970To2001) / 1000.0;
    case DateFormat::SecondsSince1970:
        return double(msecs) / 1000.0;
    case DateFormat::MillisecondsSince1970:
        return qint64(msecs);
    case DateFormat::Iso8601:
        // Converting to UTC first makes the text end in Z, a form parseIso8601 accepts. This
        // format has whole seconds, so milliseconds are dropped.
        return date.toUTC().toString(Qt::ISODate);
    }
    return QJsonValue(QJsonValue::Null);
}

} // namespace detail

const QString &fieldKey(const char *name, const char *wireKey, KeyForm form)
{
    // Keyed by the addresses of the literals, which live as long as the program.
    thread_local QHash<std::pair<const char *, const char *>, QString> cache;
    // The second pointer tells the forms apart: null for the stored name, the wire key's address
    // when there is one, and an empty literal when the wire name must be derived. One field can
    // thus have both forms cached.
    const std::pair<const char *, const char *> id {
        name, form == KeyForm::Wire ? (wireKey ? wireKey : "") : nullptr};
    auto it = cache.find(id);
    if (it == cache.end()) {
        QString key = form == KeyForm::Stored ? QString::fromUtf8(name)
            : wireKey                         ? QString::fromUtf8(wireKey)
                                              : snakeCase(QString::fromUtf8(name));
        it = cache.insert(id, std::move(key));
    }
    return it.value();
}

QString snakeCase(const QString &name)
{
    QString result;
    result.reserve(name.size() + 4);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isUpper()) {
            // An underscore goes before a capital that follows a lowercase letter or digit, or
            // that starts a new word after an acronym: "userID" gives "user_id", "HTMLParser"
            // gives "html_parser" and "item2Name" gives "item2_name".
            const bool afterLower = i > 0 && (name.at(i - 1).isLower() || name.at(i - 1).isDigit());
            const bool endsAcronym = i > 0 && name.at(i - 1).isUpper() && i + 1 < name.size()
                && name.at(i + 1).isLower();
            if ((afterLower || endsAcronym) && !result.endsWith(QLatin1Char('_')))
                result.append(QLatin1Char('_'));
            result.append(c.toLower());
        } else {
            result.append(c);
        }
    }
    return result;
}

QString convertKeyFromSnakeCase(const QString &key)
{
    if (key.isEmpty())
        return key;
    qsizetype first = 0;
    while (first < key.size() && key.at(first) == QLatin1Char('_'))
        ++first;
    // A key made up of underscores alone has no word to convert and is returned as it is. Past
    // this point the core has at least one non-empty piece.
    if (first == key.size())
        return key;
    qsizetype last = key.size() - 1;
    while (last > first && key.at(last) == QLatin1Char('_'))
        --last;
    const QString core = key.mid(first, last - first + 1);
    // Empty pieces are skipped, so a doubled underscore inside the key disappears: "a__b" becomes
    // "aB".
    const QStringList pieces = core.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    QString joined;
    // A single word keeps its capitals, so "userName" and "URL" stay as they are, while "URL_path"
    // becomes "urlPath".
    if (pieces.size() == 1) {
        joined = core;
    } else {
        joined = pieces.first().toLower();
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QString lower = pieces.at(i).toLower();
            joined += lower.left(1).toUpper() + lower.mid(1);
        }
    }
    // Outer underscores are put back: for "_user_name_" first is 1 and last is 9, and the result
    // is "_userName_".
    return key.left(first) + joined + key.mid(last + 1);
}

} // namespace quillora::json
