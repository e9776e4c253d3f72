#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringView>
#include <functional>
#include <initializer_list>

namespace quillora::json {

// Writes compact JSON straight to UTF-8, byte for byte as QJsonDocument::Compact writes the
// same value, without building a tree of it first: a long conversation is written with one
// copy of its texts (the output) instead of three or four.
//
// Between beginString() and endString() everything written becomes the content of one JSON
// string, escaped once more: a record kept as JSON text inside another record is written in
// the same pass.
class CompactWriter
{
public:
    explicit CompactWriter(QByteArray &out)
        : m_out(out)
    {
    }

    // A member written by a callback: the large members of an object.
    struct Member
    {
        QStringView key;
        std::function<void(CompactWriter &)> write;
    };

    // Where the output stands, to go back to when a member turns out not to be writable.
    struct Mark
    {
        qsizetype size = 0;
        qsizetype depth = 0;
        qsizetype strings = 0;
        bool first = true;
    };

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // Keys of one object must come in the order QJsonObject keeps them (QString's order).
    void key(QStringView key);

    void string(QStringView text);
    // Not finite: null, as QJsonDocument writes it.
    void number(double value);
    void integer(qint64 value);
    void boolean(bool value);
    void null();
    // A small value as a whole.
    void value(const QJsonValue &value);
    // The members of `small` with the written ones, all in QJsonObject's key order; the
    // written keys are not among the small ones.
    void object(const QJsonObject &small, std::initializer_list<Member> written);

    void beginString();
    void endString();

    [[nodiscard]] Mark mark() const;
    void rewind(const Mark &mark);

private:
    void beforeValue();
    void put(char c);
    void putLiteral(const char *text);
    void openContainer(char bracket);
    void closeContainer(char bracket);

    QByteArray &m_out;
    QList<bool> m_first; // per open container: nothing written in it yet
    QList<qsizetype> m_bases; // per open string: the containers open outside it
    bool m_afterKey = false;
    int m_level = 0; // strings open around what is written now
};

} // namespace quillora::json
