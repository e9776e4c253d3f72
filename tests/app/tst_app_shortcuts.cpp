/*
 * Checks the fixed list that AppShortcuts::appShortcuts() returns, without running an intent. The
 * position in the list matters throughout: index 0 asks a new question and index 1 continues a
 * conversation. A phrase exists twice, as parts that are joined with the application's name and as
 * table text with a placeholder, and the tests hold the two forms together.
 */
#include "app/app_shortcuts.h"

#include <QFile>
#include <QTest>

using namespace quillora;

// The ready-made shortcuts as data: which intent each runs, its phrases, its picture.
class TstAppShortcuts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoShortcutsAskFirst();
    void phrasesAreNumberedInOrder_data();
    void phrasesAreNumberedInOrder();
    void everyPhraseEndsWithTheApplicationName();
    void intentsKeepTheirDefaults();
    void picturesAndTileColour();
};

// The other slots index the list and call std::get on its intents, so this one fixes the size and
// the order they rely on.
void TstAppShortcuts::twoShortcutsAskFirst()
{
    const QList<AppShortcut> shortcuts = AppShortcuts::appShortcuts();
    QCOMPARE(shortcuts.size(), 2);
    QVERIFY(std::holds_alternative<AIIntent>(shortcuts[0].intent));
    QVERIFY(std::holds_alternative<ContinueIntent>(shortcuts[1].intent));
    for (const AppShortcut &s : shortcuts)
        QVERIFY(!s.shortTitle);
}

void TstAppShortcuts::phrasesAreNumberedInOrder_data()
{
    QTest::addColumn<int>("shortcut");
    QTest::addColumn<QStringList>("keys");
    QStringList ask;
    // Numbering starts at 1, so the expected keys run from appShortcuts_openai_1 to
    // appShortcuts_openai_7.
    for (int i = 1; i <= 7; ++i)
        ask.append(QStringLiteral("appShortcuts_openai_%1").arg(i));
    QTest::newRow("ask: seven") << 0 << ask;
    QTest::newRow("continue: one")
        << 1 << QStringList {QStringLiteral("appShortcuts_conversation_1")};
}

void TstAppShortcuts::phrasesAreNumberedInOrder()
{
    QFETCH(int, shortcut);
    QFETCH(QStringList, keys);
    const QList<AppShortcut> shortcuts = AppShortcuts::appShortcuts();
    QStringList got;
    // Collecting the keys and comparing whole lists catches a missing, an extra and a misplaced
    // phrase alike.
    for (const ShortcutPhrase &p : shortcuts[shortcut].phrases)
        got.append(p.key);
    QCOMPARE(got, keys);
}

void TstAppShortcuts::everyPhraseEndsWithTheApplicationName()
{
    const QString placeholder = QLatin1String(AppShortcuts::kApplicationNamePlaceholder);
    const QList<AppShortcut> shortcuts = AppShortcuts::appShortcuts();
    for (const AppShortcut &s : shortcuts) {
        for (const ShortcutPhrase &p : s.phrases) {
            // The key literal, the token once, then an empty closing literal.
            QCOMPARE(p.parts.size(), 3);
            // A part is either a text or the name token, so the expected value is wrapped in
            // PhrasePart before comparing.
            QCOMPARE(p.parts[0], PhrasePart(p.key));
            QCOMPARE(p.parts[1], PhrasePart(ApplicationNameToken {}));
            QCOMPARE(p.parts[2], PhrasePart(QString()));
            // The table's text holds the name once, at its end, and says something before it.
            const QString text = AppShortcuts::phraseText(p.key);
            // Ending with the placeholder and holding it once together rule out a second one
            // earlier in the phrase. The size check then rules out a phrase that is nothing but
            // the name.
            QVERIFY2(text.endsWith(placeholder), qPrintable(p.key));
            QCOMPARE(text.count(placeholder), 1);
            QVERIFY2(text.size() > placeholder.size(), qPrintable(p.key));
            // Any name will do here; the spoken form must end with it and have no placeholder left
            // over.
            QVERIFY(p.spokenText(QStringLiteral("洛禾")).endsWith(QStringLiteral("洛禾")));
            QVERIFY(!p.spokenText(QStringLiteral("洛禾")).contains(placeholder));
        }
    }
    // There are seven phrases, so key 8 is unknown. It gives an empty text and does not echo the
    // key.
    QCOMPARE(AppShortcuts::phraseText(QStringLiteral("appShortcuts_openai_8")), QString());
}

void TstAppShortcuts::intentsKeepTheirDefaults()
{
    const QList<AppShortcut> shortcuts = AppShortcuts::appShortcuts();
    // std::get throws if the shortcut holds the other kind of intent, so a changed order shows up
    // here too.
    const AIIntent &ask = std::get<AIIntent>(shortcuts[0].intent);
    QCOMPARE(ask.model, GPT3AppEnum::Turbo);
    QCOMPARE(ask.temperature, 0.5);
    QVERIFY(ask.prompts.isEmpty());
    const ContinueIntent &continuing = std::get<ContinueIntent>(shortcuts[1].intent);
    QVERIFY(continuing.title.isEmpty());
    QVERIFY(continuing.prompts.isEmpty());
}

void TstAppShortcuts::picturesAndTileColour()
{
    QCOMPARE(AppShortcuts::shortcutTileColor(), QColor(0, 0, 128));
    QStringList icons;
    const QList<AppShortcut> shortcuts = AppShortcuts::appShortcuts();
    for (const AppShortcut &s : shortcuts) {
        QVERIFY2(s.icon.startsWith(QLatin1String("qrc:")), qPrintable(s.icon));
        // QFile knows resources by a leading ":/", while QML uses "qrc:/". Dropping three
        // characters turns qrc:/a.svg into :/a.svg.
        QFile picture(s.icon.mid(3));
        QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(s.icon));
        // The picture must begin with the svg element itself, so an XML declaration or a comment
        // in front of it would fail the test.
        QVERIFY(picture.readAll().startsWith("<svg"));
        icons.append(s.icon);
    }
    QVERIFY(icons[0] != icons[1]);
}

QTEST_GUILESS_MAIN(TstAppShortcuts)
#include "tst_app_shortcuts.moc"
