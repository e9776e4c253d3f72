#pragma once

// The types the lenient reader's tests decode both ways (json/lenient_reader.h), and the
// runner of one decode. Each lenient_reader_*.cpp makes the runners of some of the types, so no
// one file compiles the decoders of them all.

#include "probes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace quillora::probes {

// Fields the walk hands to the tree decoder whole, beside fields it reads itself.
struct Declared
{
    int a = 0;
    QString b;
    static constexpr auto fields
        = std::tuple {json::field("a", &Declared::a, 5), json::field("b", &Declared::b, "x")};
};

struct Mixed
{
    QString title;
    QUrl url;
    QByteArray data;
    QJsonObject extra;
    QHash<QString, int> counts;
    Declared declared;
    std::optional<QUrl> link;
    QList<Inner> inners;
    static constexpr auto fields = std::tuple {
        json::field("title", &Mixed::title),
        json::field("url", &Mixed::url),
        json::field("data", &Mixed::data),
        json::field("extra", &Mixed::extra),
        json::field("counts", &Mixed::counts),
        json::field("declared", &Mixed::declared),
        json::field("link", &Mixed::link),
        json::field("inners", &Mixed::inners),
    };
};

template<class T> struct IsoProbe
{
    T v {};
    static constexpr auto fields
        = std::tuple {json::field("v", &IsoProbe::v).date(json::DateFormat::Iso8601)};
};

// Keys in the wire form: snake_case of the field names, or a field's own wire key.
struct Wired
{
    QString userName;
    int maxTokens = 0;
    double topP = 0;
    std::optional<QDateTime> createdAt;
    static constexpr auto fields = std::tuple {
        json::field("userName", &Wired::userName),
        json::field("maxTokens", &Wired::maxTokens),
        json::field("topP", &Wired::topP).wire("top-p"),
        json::field("createdAt", &Wired::createdAt).date(json::DateFormat::SecondsSince1970),
    };
};

// The walk's result and the tree decoder's for the same text, each rendered as text.
using Runner = std::pair<QString, QString> (*)(const QByteArray &);
using Runners = QList<std::pair<const char *, Runner>>;

Runners plainRunners();
Runners optionalRunners();
Runners listRunners();
Runners recordRunners();

} // namespace quillora::probes
