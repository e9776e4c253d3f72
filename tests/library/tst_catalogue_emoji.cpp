// Every emoji a character or gallery tile can show comes out in the tiles' font as one colour
// glyph: none drawn from a monochrome font, no sequence (ZWJ, flag, variation selector) split.
// In the interface font, emoji that font lacks come from the colour font too.
#include "bots/gpt_list.h"
#include "bots/gpt_robot.h"
#include "foundation/runtime.h"
#include "ui/theme.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QTextLayout>

using namespace quillora;

class TstCatalogueEmoji : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void emojiIsOneColourGlyph_data();
    void emojiIsOneColourGlyph();
    void interfaceFontTakesMissingEmojiInColour_data();
    void interfaceFontTakesMissingEmojiInColour();
};

namespace {

// Checks that the text lays out in the font as one glyph of the colour emoji font, beside
// which nothing else takes room (a variation selector may come from another font, invisible).
void verifyOneColourGlyph(const QString &text, const QString &family)
{
    QFont font;
    font.setFamily(family);
    font.setPixelSize(25);
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();

    int colourGlyphs = 0;
    qreal colourWidth = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        QVERIFY2(!glyphs.contains(0),
            qPrintable(run.rawFont().familyName() + QStringLiteral(" has no glyph")));
        if (run.rawFont().familyName() != Theme::emojiFontFamily())
            continue;
        colourGlyphs += int(glyphs.size());
        for (const QPointF &advance : run.rawFont().advancesForGlyphIndexes(glyphs))
            colourWidth += advance.x();
    }
    QCOMPARE(colourGlyphs, 1);
    QCOMPARE(line.naturalTextWidth(), colourWidth);
}

} // namespace

void TstCatalogueEmoji::initTestCase()
{
    // scripts/setup installs fonts-noto-color-emoji.
    if (!QFontDatabase::families().contains(Theme::emojiFontFamily()))
        QFAIL("the colour emoji font is not installed");
    Theme::shared(); // sets up the interface font
}

void TstCatalogueEmoji::emojiIsOneColourGlyph_data()
{
    QTest::addColumn<QString>("emoji");
    QSet<QString> seen;
    auto add = [&](const char *source, const QString &emoji) {
        if (emoji.isEmpty() || seen.contains(emoji))
            return;
        seen.insert(emoji);
        QStringList points;
        for (char32_t c : emoji.toUcs4())
            points << QString::number(c, 16).toUpper();
        QTest::addRow("%s %s", source, qPrintable(points.join(u' '))) << emoji;
    };
    // The catalogues' own emoji, before any is drawn for an entry that has none.
    const QList<GPTRobot> robots = decodeRobots(builtinRobotsDocument()).value();
    for (const GPTRobot &robot : robots)
        add("character", robot.emoji.value_or(QString()));
    for (const QByteArray &document : builtinGalleryDocuments()) {
        const QList<GPTListApp> apps = GPTList::fromJsonText(document).value().apps();
        for (const GPTListApp &app : apps)
            add("gallery", app.icon.value_or(QString()));
    }
    QVERIFY(seen.size() > 400);
    // What an entry without one is given: enough draws to meet each of the ~240 many times.
    QStringList drawn;
    for (int i = 0; i < 20'000; ++i)
        drawn << randomEmoji();
    drawn.sort();
    for (const QString &emoji : std::as_const(drawn))
        add("drawn", emoji);
}

void TstCatalogueEmoji::emojiIsOneColourGlyph()
{
    QFETCH(QString, emoji);
    verifyOneColourGlyph(emoji, Theme::emojiFontFamily());
}

void TstCatalogueEmoji::interfaceFontTakesMissingEmojiInColour_data()
{
    QTest::addColumn<QString>("emoji");
    // The system's next fallback has monochrome glyphs for these, or splits the sequence.
    QTest::newRow("face with tears of joy") << QStringLiteral("😂");
    QTest::newRow("hot beverage") << QStringLiteral("☕");
    QTest::newRow("joker, boxed in the fallback") << QStringLiteral("🃏");
    QTest::newRow("balance with selector") << QStringLiteral("⚖️");
    QTest::newRow("ZWJ sequence") << QStringLiteral("😮‍💨");
    QTest::newRow("ZWJ with selector") << QStringLiteral("🧑‍⚖️");
}

void TstCatalogueEmoji::interfaceFontTakesMissingEmojiInColour()
{
    QFETCH(QString, emoji);
    verifyOneColourGlyph(emoji, Theme::fontFamily());
}

QTEST_MAIN(TstCatalogueEmoji)
#include "tst_catalogue_emoji.moc"
