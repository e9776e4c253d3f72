// Titles as they are shown: invisible format characters become visible, everything else stays.
#include "foundation/visible_text.h"

#include <QTest>

using namespace quillora;

class TstVisibleText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatCharactersBecomeVisible_data();
    void formatCharactersBecomeVisible();
};

void TstVisibleText::formatCharactersBecomeVisible_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain title") << u"Work"_qs << u"Work"_qs;
    QTest::newRow("Chinese and emoji") << u"工作 😀 周报"_qs << u"工作 😀 周报"_qs;
    // The doubled backslash in the expected text means that one invisible character turns into the
    // six visible ones of its escape.
    QTest::newRow("zero-width space makes a twin") << u"Wo\u200brk"_qs << u"Wo\\u200brk"_qs;
    QTest::newRow("right-to-left override reverses a file name")
        << u"Work\u200b\u202egnp.exe\u202c"_qs << u"Work\\u200b\\u202egnp.exe\\u202c"_qs;
    QTest::newRow("isolates and marks")
        << u"\u2067a\u2069\u200e\u200f"_qs << u"\\u2067a\\u2069\\u200e\\u200f"_qs;
    QTest::newRow("byte order mark and word joiner")
        << u"\ufeffWo\u2060rk"_qs << u"\\ufeffWo\\u2060rk"_qs;
    // The same U+200D is judged by its neighbours: between Latin letters it is written out, while
    // in the emoji family of the next row it joins the pictures and has to stay.
    QTest::newRow("joiner between Latin letters") << u"Wo\u200drk"_qs << u"Wo\\u200drk"_qs;
    QTest::newRow("joiner of an emoji family stays")
        << u"👨\u200d👩\u200d👧"_qs << u"👨\u200d👩\u200d👧"_qs;
    // U+200C belongs to the spelling of this word, so writing it out would damage an honest title.
    QTest::newRow("non-joiner of a Persian word stays")
        << u"می\u200cخواهم"_qs << u"می\u200cخواهم"_qs;
    // U+E0041 takes two UTF-16 units, so it must be handled as one code point; its escape has a
    // capital U and eight digits.
    QTest::newRow("tag characters outside the BMP")
        << QStringLiteral("a") + QString::fromUcs4(U"\U000E0041") << u"a\\U000e0041"_qs;
}

void TstVisibleText::formatCharactersBecomeVisible()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QCOMPARE(withVisibleFormatCharacters(title), shown);
}

QTEST_GUILESS_MAIN(TstVisibleText)
#include "tst_visible_text.moc"
