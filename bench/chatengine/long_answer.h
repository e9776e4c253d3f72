#pragma once

// A long Markdown answer of the chat API as server-sent events, for the memory benchmarks.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace quillora::bench {

// The answer arrives in pieces of this many characters; every fourth piece ends a paragraph.
inline constexpr int kPieceSize = 1000;

inline QByteArray longAnswerEvent(const QString &piece)
{
    const QJsonObject choice {{"index", 0}, {"delta", QJsonObject {{"content", piece}}}};
    const QJsonObject chunk {{"id", "c"}, {"object", "chat.completion.chunk"},
        {"created", 1700000000}, {"model", "gpt-3.5-turbo"}, {"choices", QJsonArray {choice}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

inline QList<QByteArray> answerEvents(qint64 bytes, bool chinese, qint64 *answerBytes)
{
    const QString words = chinese
        ? QStringLiteral("这是一个很长的回答，其中有**粗体**字和`代码`。")
        : QStringLiteral("the answer is a long text with **bold** words and `code` in it. ");
    QString piece;
    while (piece.size() < kPieceSize)
        piece += words;
    piece.truncate(kPieceSize - 2);
    const QString plain = piece + QStringLiteral("  ");
    const QString paragraphEnd = piece + QStringLiteral("\n\n");
    QList<QByteArray> events;
    events.reserve(bytes / kPieceSize + 2);
    *answerBytes = 0;
    for (qint64 i = 0; *answerBytes < bytes; ++i) {
        const QString &p = i % 4 == 3 ? paragraphEnd : plain;
        events << longAnswerEvent(p);
        *answerBytes += p.toUtf8().size();
    }
    events << QByteArray("data: [DONE]\n\n");
    return events;
}

} // namespace quillora::bench
