#include "markdown/highlighted_code.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace quillora;

namespace {

// What a block shows: its chunks' lines and texts, its size in lines and columns.
struct Shown
{
    QList<QList<qsizetype>> segments; // line, start, length of each shown line, chunk by chunk
    QStringList texts;
    int lineCount = 0;
    int columns = 0;
    friend bool operator==(const Shown &, const Shown &) = default;
};

CodeChunkModel &chunksOf(HighlightedCode &code)
{
    return *static_cast<CodeChunkModel *>(code.chunks());
}

Shown shownOf(HighlightedCode &code)
{
    Shown shown;
    const CodeChunkModel &model = chunksOf(code);
    for (int row = 0; row < model.rowCount(); ++row) {
        QList<qsizetype> segments;
        for (const CodeChunkModel::Segment &s : model.chunk(row).segments)
            segments << s.line << s.start << s.length;
        shown.segments << segments;
        shown.texts << model.text(row);
    }
    shown.lineCount = code.lineCount();
    shown.columns = code.columns();
    return shown;
}

QString describe(const Shown &shown)
{
    QStringList out;
    for (qsizetype i = 0; i < shown.segments.size(); ++i) {
        QStringList numbers;
        for (const qsizetype n : shown.segments.at(i))
            numbers << QString::number(n);
        out << numbers.join(u',');
    }
    return QStringLiteral("%1 lines, %2 columns, chunks %3")
        .arg(shown.lineCount)
        .arg(shown.columns)
        .arg(out.join(QStringLiteral(" | ")));
}

// The code as it streams in: every stage longer by `step` characters.
QStringList growing(const QString &code, qsizetype step)
{
    QStringList stages;
    for (qsizetype n = step; n < code.size() + step; n += step)
        stages << code.first(std::min(n, code.size()));
    return stages;
}

QStringList lineByLine(int lines, const QString &pattern)
{
    QString code;
    QStringList stages;
    for (int i = 0; i < lines; ++i)
        stages << (code += pattern.arg(i));
    return stages;
}

} // namespace

class TestHighlightedCode : public QObject
{
    Q_OBJECT

private slots:
    void updatesShowWhatTheWholeCodeShows_data();
    void updatesShowWhatTheWholeCodeShows();
    void appendsCutOnlyTheLastChunks_data();
    void appendsCutOnlyTheLastChunks();
    void copiesTheCodeAsWritten_data();
    void copiesTheCodeAsWritten();
};

void TestHighlightedCode::updatesShowWhatTheWholeCodeShows_data()
{
    QTest::addColumn<QStringList>("updates");
    QTest::addColumn<QString>("language"); // the block's language once the updates are in

    const QString py = QStringLiteral("python");
    QTest::newRow("lines appended across chunks") << lineByLine(130, "print(%1)\n") << py;
    QTest::newRow("a line grown past a chunk and past highlighting")
        << growing(QStringLiteral("x = '%1'").arg(QString(12000, u'y')), 900) << py;
    // The fourth line's first stretch fills the first chunk's room while the line is short
    // enough to highlight, and leaves room there once it is too long.
    const QString full
        = QString(1000, u'a') + u'\n' + QString(1000, u'b') + u'\n' + QString(1000, u'c') + u'\n';
    QTest::newRow("a line grown past highlighting after a full chunk") << QStringList {
        full + QString(1500, u'd'), full + QString(1900, u'd'), full + QString(2100, u'd'),
        full + QString(2500, u'd') + QStringLiteral("\nx")} << py;
    const QString two = QString(1000, u'a') + u'\n' + QString(1000, u'b') + u'\n';
    QTest::newRow("a line across two chunks grown past highlighting") << QStringList {
        two + QString(1500, u'c'), two + QString(1999, u'c'), two + QString(2100, u'c'),
        two + QString(2600, u'c')} << py;
    QTest::newRow("a line grown in a long line's last chunk")
        << growing(QString(30000, u'z') + QStringLiteral("\nend\n"), 4321) << py;
    QTest::newRow("carriage return split across updates")
        << QStringList {"a = 1\r", "a = 1\r\nb = 2\r", "a = 1\r\nb = 2\r\n", "a = 1\r\nb = 2\r\nc"}
        << py;
    QTest::newRow("closing line breaks")
        << QStringList {"x = 1", "x = 1\n", "x = 1\n\n", "x = 1\n\ny", "x = 1\n\ny\n"} << py;
    QTest::newRow("tabs arriving later")
        << QStringList {"a", "a\tb", "a\tb\n\tc", "a\tb\n\tc\t", "a\tb\n\tc\t\nd"} << py;
    QTest::newRow("wide characters") << growing(QString(5000, u'代'), 700) << py;
    QStringList replaced = lineByLine(100, "print(%1)\n");
    replaced << lineByLine(60, "let y%1 = 2;\n").last();
    QTest::newRow("code replaced") << replaced << py;
    QStringList shortened = lineByLine(100, "print(%1)\n");
    shortened << shortened.at(49) << shortened.at(49).chopped(3) + "xyz\n";
    QTest::newRow("code shortened, then grown again") << shortened << py;
    QTest::newRow("emptied, then grown again")
        << QStringList {"a = 1\nb = 2", "", "a = 1\nb"} << py;
    QTest::newRow("language changed after the updates")
        << lineByLine(50, "function f%1() { return 1; }\n") << QStringLiteral("javascript");
}

void TestHighlightedCode::updatesShowWhatTheWholeCodeShows()
{
    QFETCH(QStringList, updates);
    QFETCH(QString, language);

    HighlightedCode streamed;
    QAbstractItemModelTester tester(streamed.chunks());
    streamed.setLanguage(QStringLiteral("python"));
    for (const QString &code : updates) {
        streamed.setCode(code);
        // Between updates the worker comes back with the tokens of some earlier one.
        QCoreApplication::processEvents();
    }
    streamed.setLanguage(language);

    HighlightedCode whole;
    whole.setLanguage(language);
    whole.setCode(updates.last());

    const Shown a = shownOf(streamed);
    const Shown b = shownOf(whole);
    QVERIFY2(a == b, qPrintable(describe(a) + QStringLiteral("\nwhole: ") + describe(b)));
    QTRY_VERIFY(streamed.highlighted());
    QTRY_VERIFY(whole.highlighted());
    QCOMPARE(streamed.html(), whole.html());
}

void TestHighlightedCode::appendsCutOnlyTheLastChunks_data()
{
    QTest::addColumn<QStringList>("updates");
    QTest::newRow("2000 lines, one at a time") << lineByLine(2000, "print(%1)\n");
    QTest::newRow("one 200 KB line, 2 KB at a time")
        << growing(QStringLiteral("var a=1;").repeated(25000), 2000);
}

// An update that appends costs what it adds: the lines cut are those of the last chunk or
// two and the new ones, not all the code's each time.
void TestHighlightedCode::appendsCutOnlyTheLastChunks()
{
    QFETCH(QStringList, updates);

    HighlightedCode code;
    code.setShown(false);
    for (const QString &update : updates)
        code.setCode(update);
    const CodeChunkModel &model = chunksOf(code);
    QVERIFY(model.rowCount() > 10);
    const qsizetype perChunk = model.chunk(0).segments.size();
    const qsizetype bound = updates.size() * 2 * perChunk + code.lineCount();
    QVERIFY2(model.cutLines() <= bound,
        qPrintable(QStringLiteral("%1 lines cut, at most %2").arg(model.cutLines()).arg(bound)));
}

void TestHighlightedCode::copiesTheCodeAsWritten_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("from"); // in the chunk's shown text
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<bool>("continues"); // whether the chunk goes on with a cut line

    QString digits; // too long to highlight: cut every 100 characters
    for (int i = 0; i < 5000; ++i)
        digits += QChar(u'0' + i % 10);
    QTest::newRow("a tab selected in part, to the line's end")
        << QStringLiteral("a\tb") << 0 << 2 << 6 << QStringLiteral("\tb") << false;
    QTest::newRow("within a tab") << QStringLiteral("a\tb") << 0 << 2 << 3 << QStringLiteral("\t")
                                  << false;
    QTest::newRow("real line breaks")
        << QStringLiteral("one\n\ntwo\n") << 0 << 0 << 8 << QStringLiteral("one\n\ntwo") << false;
    QTest::newRow("across a cut") << digits << 0 << 99 << 102 << QStringLiteral("90") << false;
    QTest::newRow("a chunk that goes on with a cut line")
        << digits << 1 << 0 << 3 << QStringLiteral("012") << true;
    QTest::newRow("a tab before a cut")
        << (u'\t' + digits) << 0 << 2 << 103 << (u'\t' + digits.first(98)) << false;
}

// A copy of shown lines gives the code as written: the cuts of the view are no line breaks,
// and tabs are tabs, not the spaces they show as.
void TestHighlightedCode::copiesTheCodeAsWritten()
{
    QFETCH(QString, code);
    QFETCH(int, chunk);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, copied);
    QFETCH(bool, continues);

    HighlightedCode highlighted;
    highlighted.setShown(false);
    highlighted.setCode(code);
    QVERIFY(chunk < highlighted.chunks()->rowCount());
    QCOMPARE(highlighted.copiedText(chunk, from, to), copied);
    QCOMPARE(highlighted.continuesLine(chunk), continues);
}

QTEST_MAIN(TestHighlightedCode)
#include "tst_highlighted_code.moc"
