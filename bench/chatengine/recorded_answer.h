#pragma once

// The recorded answer the streaming benchmarks replay: 20,000 chunks of about one token each,
// as server-sent events of the chat API.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace quillora::bench {

inline constexpr int kChunks = 20000;

// One piece per chunk, nearly all of one token: words, punctuation and paragraph breaks of a
// Markdown answer, with a list item and a code block now and then.
inline QStringList recordedPieces()
{
    static const QStringList words {QStringLiteral(" the"), QStringLiteral(" answer"),
        QStringLiteral(" is"), QStringLiteral(" a"), QStringLiteral(" long"),
        QStringLiteral(" bold"), QStringLiteral(" text"), QStringLiteral(" with"),
        QStringLiteral(" code"), QStringLiteral(" and"), QStringLiteral(" more"),
        QStringLiteral(" words"), QStringLiteral("."), QStringLiteral(" It"),
        QStringLiteral(" goes"), QStringLiteral(" on")};
    QStringList pieces;
    pieces.reserve(kChunks);
    for (int i = 0; pieces.size() < kChunks; ++i) {
        if (i % 97 == 96)
            pieces << QStringLiteral("\n\n");
        else if (i % 997 == 996)
            pieces << QStringLiteral("\n\n```cpp\nint x = 1;\n```\n\n");
        else if (i % 499 == 498)
            pieces << QStringLiteral("\n- item");
        else
            pieces << words.at(i % words.size());
    }
    return pieces;
}

inline QByteArray chunkEvent(const QString &piece)
{
    const QJsonObject choice {{"index", 0}, {"delta", QJsonObject {{"content", piece}}}};
    const QJsonObject chunk {{"id", "c"}, {"object", "chat.completion.chunk"},
        {"created", 1700000000}, {"model", "gpt-3.5-turbo"}, {"choices", QJsonArray {choice}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

// An event for each piece, then the stream's end.
inline QList<QByteArray> answerEvents(const QStringList &pieces)
{
    QList<QByteArray> events;
    events.reserve(pieces.size() + 1);
    for (const QString &piece : pieces)
        events << chunkEvent(piece);
    events << QByteArray("data: [DONE]\n\n");
    return events;
}

} // namespace quillora::bench
