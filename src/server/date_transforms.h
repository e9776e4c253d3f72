#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace quillora {

// Turns a server text into a date and back in one fixed text form. Text of another shape, or a
// value that is not text, reads as no date. Every form is read and written in UTC: a trailing
// 'Z' names UTC, and the plain form is UTC by the server's convention.
class DateTransform
{
public:
    [[nodiscard]] std::optional<QDateTime> fromJson(const QJsonValue &value) const;
    [[nodiscard]] QJsonValue toJson(const std::optional<QDateTime> &date) const;

protected:
    enum class Shape { MillisZ, Plain, SecondsLowerZ, SecondsZ };
    explicit DateTransform(Shape shape)
        : m_shape(shape)
    {
    }

private:
    Shape m_shape;
};

// "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'"
class ISO8601SSSDateTransform : public DateTransform
{
public:
    ISO8601SSSDateTransform()
        : DateTransform(Shape::MillisZ)
    {
    }
};

// "yyyy-MM-dd HH:mm:ss", UTC
class ISO8601NormalDateTransform : public DateTransform
{
public:
    ISO8601NormalDateTransform()
        : DateTransform(Shape::Plain)
    {
    }
};

// "yyyy-MM-dd'T'HH:mm:ss'z'"
class ISO8601sszDateTransform : public DateTransform
{
public:
    ISO8601sszDateTransform()
        : DateTransform(Shape::SecondsLowerZ)
    {
    }
};

// "yyyy-MM-dd'T'HH:mm:ss'Z'"
class ISO8601ssZDateTransform : public DateTransform
{
public:
    ISO8601ssZDateTransform()
        : DateTransform(Shape::SecondsZ)
    {
    }
};

} // namespace quillora
