/*
 * Feeds event-stream bodies to an EventStreamDecoder in chunks and checks what comes out: the
 * payload of each event, the done flag, the unfinished flag and the text that belonged to no
 * event. Each row or pair of cuts gets a new decoder, since it carries state from one feed() to
 * the next, and feed() adds to the list it is given. The _data slots fill the tables that the
 * slots of the same stem read.
 */
#include "modelapi/event_stream_decoder.h"

#include <QTest>

using namespace quillora;

using ChunkList = QList<QByteArray>;

class TstEventStreamDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void everySplitGivesTheSameEvents();
    void tailIsKeptAsBytesNotRescanned();
    void oneEventIsCapped_data();
    void oneEventIsCapped();
};

void TstEventStreamDecoder::decode_data()
{
    QTest::addColumn<ChunkList>("chunks");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("unfinished");
    QTest::addColumn<QByteArray>("plain");

    const QByteArray a = R"({"n":1})";
    const QByteArray b = R"({"n":2})";
    // The second chunk ends the data line, and the lone line feed in the third is the blank line
    // that ends the event.
    QTest::newRow("event split across chunks")
        << ChunkList {"data: {\"n\"", ":1}\n", "\n"} << QList<QByteArray> {a} << false << false
        << QByteArray();
    QTest::newRow("two events in one chunk")
        << ChunkList {"data: " + a + "\n\ndata: " + b + "\n\n"} << QList<QByteArray> {a, b} << false
        << false << QByteArray();
    // "é" is C3 A9, "中" is E4 B8 AD: both are cut between chunks.
    QTest::newRow("multi-byte characters split")
        << ChunkList {"data: {\"t\":\"\xC3", "\xA9\xE4", "\xB8", "\xAD\"}\n\n"}
        << QList<QByteArray> {"{\"t\":\"\xC3\xA9\xE4\xB8\xAD\"}"} << false << false << QByteArray();
    QTest::newRow("CRLF line ends") << ChunkList {"data: " + a + "\r\n\r\ndata: " + b + "\r\n\r\n"}
                                    << QList<QByteArray> {a, b} << false << false << QByteArray();
    // The first cut falls between CR and LF of the data line, the second between CR and LF of the
    // blank line; joined, the bytes equal those of the CRLF row above.
    QTest::newRow("CRLF split between chunks")
        << ChunkList {"data: " + a + "\r", "\n\r", "\ndata: " + b + "\r\n\r\n"}
        << QList<QByteArray> {a, b} << false << false << QByteArray();
    QTest::newRow("bare CR line ends")
        << ChunkList {"data: " + a + "\r\rdata: " + b + "\r\r"} << QList<QByteArray> {a, b} << false
        << false << QByteArray();
    QTest::newRow("comments are skipped")
        << ChunkList {": keep-alive\n\ndata: " + a + "\n: ping\n\n"} << QList<QByteArray> {a}
        << false << false << QByteArray();
    QTest::newRow("data without the space")
        << ChunkList {"data:" + a + "\n\n"} << QList<QByteArray> {a} << false << false
        << QByteArray();
    // Of the two spaces after the colon the first is the separator and the second is payload.
    QTest::newRow("only one space is taken")
        << ChunkList {"data:  x\n\n"} << QList<QByteArray> {" x"} << false << false << QByteArray();
    QTest::newRow("event and id fields are no data")
        << ChunkList {"event: message\nid: 7\nretry: 10\ndata: " + a + "\n\n"}
        << QList<QByteArray> {a} << false << false << QByteArray();
    QTest::newRow("data lines of one event are joined")
        << ChunkList {"data: {\"n\":\ndata: 1}\n\n"} << QList<QByteArray> {"{\"n\":\n1}"} << false
        << false << QByteArray();
    QTest::newRow("DONE with two line feeds")
        << ChunkList {"data: " + a + "\n\n", "data: [DONE]\n\n"} << QList<QByteArray> {a} << true
        << false << QByteArray();
    // No line end follows the marker, yet after finish() it must count as done and not as an
    // unfinished event.
    QTest::newRow("DONE without a line break")
        << ChunkList {"data: " + a + "\n\n", "data: [DONE]"} << QList<QByteArray> {a} << true
        << false << QByteArray();
    QTest::newRow("DONE followed by CRLF")
        << ChunkList {"data: " + a + "\r\n\r\ndata: [DONE]\r\n"} << QList<QByteArray> {a} << true
        << false << QByteArray();
    QTest::newRow("nothing is read after DONE")
        << ChunkList {"data: [DONE]\n\ndata: " + a + "\n\n"} << QList<QByteArray> {} << true
        << false << QByteArray();
    // Lines that are no field are collected with line feeds between them, across chunks too; the
    // last line feed is dropped.
    QTest::newRow("error body spread over lines")
        << ChunkList {"{\n  \"error\": {\n    \"message\": \"m\"\n", "  }\n}\n"}
        << QList<QByteArray> {} << false << false
        << QByteArray("{\n  \"error\": {\n    \"message\": \"m\"\n  }\n}");
    QTest::newRow("plain text before DONE")
        << ChunkList {"upstream error\n", "data: [DONE]\n\n"} << QList<QByteArray> {} << true
        << false << QByteArray("upstream error");
    // No blank line separates the two, so the unknown line goes to the plain text and the data
    // line after it must still start an event.
    QTest::newRow("an unknown line swallows nothing")
        << ChunkList {"garbage line\ndata: " + a + "\n\n"} << QList<QByteArray> {a} << false
        << false << QByteArray("garbage line");
    QTest::newRow("event cut off at the end")
        << ChunkList {"data: " + a + "\n\n", "data: {\"n\":"} << QList<QByteArray> {a} << false
        << true << QByteArray();
    // The data line is complete, but without a blank line the event is reported as unfinished
    // rather than delivered.
    QTest::newRow("event without its blank line at the end")
        << ChunkList {"data: " + a + "\n"} << QList<QByteArray> {} << false << true << QByteArray();
    QTest::newRow("whole JSON answer without line break")
        << ChunkList {a} << QList<QByteArray> {} << false << false << a;
    // Trimming the pending tail would give "ab" here, because the space at the end of the chunk
    // lies inside a JSON string.
    QTest::newRow("trailing space of the unfinished tail is kept")
        << ChunkList {"data: {\"t\":\"a ", "b\"}\n\n"} << QList<QByteArray> {"{\"t\":\"a b\"}"}
        << false << false << QByteArray();
    // The literal is cut after the mark because a hex escape takes in the hex digits that follow:
    // written as one, the d and a of data would join \xBF.
    QTest::newRow("byte-order mark at the start") << ChunkList {"\xEF\xBB\xBF"
                                                                "data: "
        + a + "\n\n"} << QList<QByteArray> {a} << false
                                                  << false << QByteArray();
}

void TstEventStreamDecoder::decode()
{
    QFETCH(ChunkList, chunks);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(bool, done);
    QFETCH(bool, unfinished);
    QFETCH(QByteArray, plain);

    EventStreamDecoder decoder;
    QList<EventStreamDecoder::Event> events;
    for (const QByteArray &chunk : chunks)
        decoder.feed(chunk, events);
    // A tail without a line end is settled here, so the flags and the plain text are read after
    // this call.
    decoder.finish(events);

    QList<QByteArray> data;
    for (const auto &event : events)
        data << event.data;
    QCOMPARE(data, expected);
    QCOMPARE(decoder.isDone(), done);
    QCOMPARE(decoder.hasUnfinishedEvent(), unfinished);
    QCOMPARE(decoder.plainText(), plain);
}

// TCP decides where chunks end: the same body cut at every single position gives the same
// events, also where the cut falls inside a CRLF or a UTF-8 character.
void TstEventStreamDecoder::everySplitGivesTheSameEvents()
{
    const QByteArray body = ": hi\r\nevent: x\r\ndata: {\"t\":\"\xE4\xB8\xAD\xC3\xA9\"}\r\n\r\n"
                            "data:{\"n\":2}\n\ndata: [DONE]\n\n";
    const QList<QByteArray> expected {"{\"t\":\"\xE4\xB8\xAD\xC3\xA9\"}", "{\"n\":2}"};
    for (qsizetype cut = 0; cut <= body.size(); ++cut) {
        // Starting at cut gives three chunks that together are the whole body, with empty ones
        // among them: cut 0 has an empty first chunk, and second equal to cut an empty middle one.
        for (qsizetype second = cut; second <= body.size(); ++second) {
            EventStreamDecoder decoder;
            QList<EventStreamDecoder::Event> events;
            decoder.feed(body.left(cut), events);
            decoder.feed(body.mid(cut, second - cut), events);
            decoder.feed(body.mid(second), events);
            decoder.finish(events);
            QList<QByteArray> data;
            for (const auto &event : events)
                data << event.data;
            QVERIFY2(data == expected,
                qPrintable(QStringLiteral("cuts at %1, %2").arg(cut).arg(second)));
            QVERIFY(decoder.isDone());
            QVERIFY(decoder.plainText().isEmpty());
        }
    }
}

// A long event fed one byte at a time still comes out whole and once.
void TstEventStreamDecoder::tailIsKeptAsBytesNotRescanned()
{
    const QByteArray payload = "{\"t\":\"" + QByteArray(5000, 'x') + "\"}";
    const QByteArray body = "data: " + payload + "\n\n";
    EventStreamDecoder decoder;
    QList<EventStreamDecoder::Event> events;
    // The view points at c, which changes with each pass, so the payload can come out right only
    // if the decoder copies the byte before feed() returns.
    for (char c : body)
        decoder.feed(QByteArrayView(&c, 1), events);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().data, payload);
}

void TstEventStreamDecoder::oneEventIsCapped_data()
{
    constexpr qsizetype cap = EventStreamDecoder::kEventCap;
    const QByteArray first = "data: {\"n\":1}\n\n";
    QTest::addColumn<ChunkList>("chunks");
    QTest::addColumn<bool>("overflowed");
    QTest::addColumn<int>("events"); // delivered before the cap was reached

    // A line that never ends, arriving in pieces the way a network delivers it.
    ChunkList endless {first, "data: {\"t\":\""};
    // Running up to and including cap sends one piece more than fit in it whole, so the x bytes
    // alone exceed the cap.
    for (qsizetype sent = 0; sent <= cap; sent += 64 * 1024)
        endless << QByteArray(64 * 1024, 'x');
    QTest::newRow("data line without an end") << endless << true << 1;
    QTest::newRow("plain line without an end")
        << ChunkList {first, QByteArray(cap + 1, '<')} << true << 1;
    // The payload is exactly cap bytes long, and the six bytes of "data: " carry the line over it;
    // the blank line at the end does not save the event.
    QTest::newRow("one chunk holding a too long line")
        << ChunkList {first + "data: " + QByteArray(cap, 'x') + "\n\n"} << true << 1;
    // Each line holds a quarter of the cap, but the five have no blank line between them and
    // together hold five quarters.
    ChunkList manyLines {first};
    for (int i = 0; i < 5; ++i)
        manyLines << "data: " + QByteArray(cap / 4, 'x') + "\n";
    QTest::newRow("data lines of one event add up") << manyLines << true << 1;
    // Six bytes of prefix and cap - 16 of payload make a line of cap - 10 bytes, so this event is
    // delivered beside the first.
    QTest::newRow("just under the cap")
        << ChunkList {first, "data: " + QByteArray(cap - 16, 'x'), "\n\n"} << false << 2;
}

// A body that never ends its line cannot take all memory; what came before stays.
void TstEventStreamDecoder::oneEventIsCapped()
{
    QFETCH(ChunkList, chunks);
    QFETCH(bool, overflowed);
    QFETCH(int, events);

    EventStreamDecoder decoder;
    QList<EventStreamDecoder::Event> out;
    for (const QByteArray &chunk : chunks)
        decoder.feed(chunk, out);
    QCOMPARE(decoder.overflowed(), overflowed);
    decoder.feed("data: {\"n\":3}\n\n", out); // nothing is read past the cap
    decoder.finish(out);
    // The event fed last is added where the cap was not reached: 2 + 1 = 3 in that row, and 1 + 0
    // = 1 in the others.
    QCOMPARE(out.size(), events + (overflowed ? 0 : 1));
    QCOMPARE(out.first().data, QByteArray("{\"n\":1}"));
    QVERIFY(!decoder.hasUnfinishedEvent());
}

// No application object is created; the decoder is called directly and needs no event loop.
QTEST_APPLESS_MAIN(TstEventStreamDecoder)
#include "tst_event_stream_decoder.moc"
