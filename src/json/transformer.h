/*
 * Declares the conversions a decoder falls back on when a value is not of the type asked for:
 * JSONTransformer is the abstract set, Transformer the set that implements all of it. Each target
 * type has a plain method, which has to return a value, and an optional twin, which can also
 * return none. No method takes the raw value as an argument: it is reached through the decoder
 * passed in, so that decoder has to stand at the value when a conversion is called.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillora::json {

class Decoder;

// The conversions the default value-not-found strategy carries. Each one is called with the
// offending raw value as the decoder's current value and never fails on a value it cannot
// convert: that becomes the declared or type default.
class JSONTransformer
{
public:
    // Virtual, so that a custom set deleted through a JSONTransformer pointer is destroyed as its
    // own type.
    virtual ~JSONTransformer() = default;

    // The target type is part of the name because C++ cannot overload on the return type alone.
    // The methods are pure virtual, so a custom set has to override both groups, the plain and the
    // optional, before it can be created.
    virtual bool toBool(Decoder &decoder) = 0;
    virtual int toInt(Decoder &decoder) = 0;
    virtual qint8 toInt8(Decoder &decoder) = 0;
    virtual qint16 toInt16(Decoder &decoder) = 0;
    virtual qint64 toInt64(Decoder &decoder) = 0;
    virtual uint toUInt(Decoder &decoder) = 0;
    virtual quint8 toUInt8(Decoder &decoder) = 0;
    virtual quint16 toUInt16(Decoder &decoder) = 0;
    virtual quint64 toUInt64(Decoder &decoder) = 0;
    virtual float toFloat(Decoder &decoder) = 0;
    virtual double toDouble(Decoder &decoder) = 0;
    virtual QString toString(Decoder &decoder) = 0;
    virtual QDateTime toDate(Decoder &decoder) = 0;
    virtual QByteArray toData(Decoder &decoder) = 0;
    virtual QUrl toURL(Decoder &decoder) = 0;

    // An empty optional is distinct from one that holds false, 0 or an empty text, so the caller
    // can tell no value from a default. Codec<Utf8Text>::decode, for example, turns none from
    // toOptionalString into null bytes and an empty text into empty, non-null bytes.
    virtual std::optional<bool> toOptionalBool(Decoder &decoder) = 0;
    virtual std::optional<int> toOptionalInt(Decoder &decoder) = 0;
    virtual std::optional<qint8> toOptionalInt8(Decoder &decoder) = 0;
    virtual std::optional<qint16> toOptionalInt16(Decoder &decoder) = 0;
    virtual std::optional<qint64> toOptionalInt64(Decoder &decoder) = 0;
    virtual std::optional<uint> toOptionalUInt(Decoder &decoder) = 0;
    virtual std::optional<quint8> toOptionalUInt8(Decoder &decoder) = 0;
    virtual std::optional<quint16> toOptionalUInt16(Decoder &decoder) = 0;
    virtual std::optional<quint64> toOptionalUInt64(Decoder &decoder) = 0;
    virtual std::optional<float> toOptionalFloat(Decoder &decoder) = 0;
    virtual std::optional<double> toOptionalDouble(Decoder &decoder) = 0;
    virtual std::optional<QString> toOptionalString(Decoder &decoder) = 0;
    virtual std::optional<QDateTime> toOptionalDate(Decoder &decoder) = 0;
    virtual std::optional<QByteArray> toOptionalData(Decoder &decoder) = 0;
    virtual std::optional<QUrl> toOptionalURL(Decoder &decoder) = 0;
};

// The conversion set every decoder starts with: text to numbers, booleans, dates and
// addresses; numbers and booleans to text; numbers to booleans; otherwise the default.
class Transformer : public JSONTransformer
{
public:
    bool toBool(Decoder &decoder) override;
    int toInt(Decoder &decoder) override;
    qint8 toInt8(Decoder &decoder) override;
    qint16 toInt16(Decoder &decoder) override;
    qint64 toInt64(Decoder &decoder) override;
    uint toUInt(Decoder &decoder) override;
    quint8 toUInt8(Decoder &decoder) override;
    quint16 toUInt16(Decoder &decoder) override;
    quint64 toUInt64(Decoder &decoder) override;
    float toFloat(Decoder &decoder) override;
    double toDouble(Decoder &decoder) override;
    QString toString(Decoder &decoder) override;
    QDateTime toDate(Decoder &decoder) override;
    QByteArray toData(Decoder &decoder) override;
    QUrl toURL(Decoder &decoder) override;

    std::optional<bool> toOptionalBool(Decoder &decoder) override;
    std::optional<int> toOptionalInt(Decoder &decoder) override;
    std::optional<qint8> toOptionalInt8(Decoder &decoder) override;
    std::optional<qint16> toOptionalInt16(Decoder &decoder) override;
    std::optional<qint64> toOptionalInt64(Decoder &decoder) override;
    std::optional<uint> toOptionalUInt(Decoder &decoder) override;
    std::optional<quint8> toOptionalUInt8(Decoder &decoder) override;
    std::optional<quint16> toOptionalUInt16(Decoder &decoder) override;
    std::optional<quint64> toOptionalUInt64(Decoder &decoder) override;
    std::optional<float> toOptionalFloat(Decoder &decoder) override;
    std::optional<double> toOptionalDouble(Decoder &decoder) override;
    std::optional<QString> toOptionalString(Decoder &decoder) override;
    std::optional<QDateTime> toOptionalDate(Decoder &decoder) override;
    std::optional<QByteArray> toOptionalData(Decoder &decoder) override;
    std::optional<QUrl> toOptionalURL(Decoder &decoder) override;

private:
    // These templates have no body here, so they can be instantiated only where their definition
    // is visible; other code goes through the public methods.
    template<class T, class Fn> std::optional<T> optionalOf(Decoder &decoder, Fn &&convert);
    template<class I> I toInteger(Decoder &decoder);
};

} // namespace quillora::json
