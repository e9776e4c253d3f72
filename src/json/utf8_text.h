#pragma once

#include "json/decoder.h"
#include <QByteArray>
#include <QString>

namespace quillora::json {

// A text kept as its UTF-8 bytes, half the size of a QString: a bot's stored request is JSON
// text that holds its whole conversation. Null bytes stand for no text; as a record's member
// it is then left out when written, and read back as none.
struct Utf8Text
{
    QByteArray bytes;

    [[nodiscard]] bool isNull() const { return bytes.isNull(); }
    [[nodiscard]] bool operator==(const Utf8Text &other) const = default;

    // A null text stays none, an empty one stays empty.
    [[nodiscard]] static Utf8Text from(const std::optional<QString> &text);
    [[nodiscard]] std::optional<QString> toString() const;
};

// Read as a text field is read (JSON inside it is kept as text); what the rules give no text
// for is a null Utf8Text.
template<> struct Codec<Utf8Text>
{
    static constexpr bool text = true;
    static constexpr const char *name = "String";
    static Utf8Text decode(Decoder &decoder);
    static QJsonValue encode(const Utf8Text &value, KeyForm form);
};

} // namespace quillora::json
