// Key equivalents, their names and descriptions, and the key-input channel.
#include "window/key_input.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;

// Checks how keys compare, name and describe themselves, how a Qt key code with its text becomes
// one of them, and how a channel passes them on. The two table-driven tests read their rows from
// the slot of the same name ending in _data, which Qt Test runs first, and then run once for each
// row. The channel test is one fixed sequence instead, in which the moment each spy is attached
// matters as much as the calls between them.
class TstKeyInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void description_data()
    {
        // The column names and types must match the QFETCH lines in description(), and each row
        // streams its values in this column order.
        QTest::addColumn<KeyEquivalent>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // Streaming into a row deduces the column type from the argument, so the typed parameters
        // turn the plain literals below into QString first.
        const auto add
            = [](const char *tag, KeyEquivalent key, const QString &name,
                  const QString &description) { QTest::newRow(tag) << key << name << description; };
        add("space", KeyEquivalent::space(), "space", "Space");
        add("clear", KeyEquivalent::clear(), "clear", "Clear");
        add("delete", KeyEquivalent::delete_(), "delete", "Delete");
        add("delete forward", KeyEquivalent::deleteForward(), "delete forward", "Delete forward");
        add("down arrow", KeyEquivalent::downArrow(), "down arrow", "Down arrow");
        add("end", KeyEquivalent::end(), "end", "End");
        add("escape", KeyEquivalent::escape(), "escape", "Escape");
        add("home", KeyEquivalent::home(), "home", "Home");
        add("left arrow", KeyEquivalent::leftArrow(), "left arrow", "Left arrow");
        add("page down", KeyEquivalent::pageDown(), "page down", "Page down");
        add("page up", KeyEquivalent::pageUp(), "page up", "Page up");
        add("return", KeyEquivalent::return_(), "return", "Return");
        add("right arrow", KeyEquivalent::rightArrow(), "right arrow", "Right arrow");
        add("tab", KeyEquivalent::tab(), "tab", "Tab");
        add("up arrow", KeyEquivalent::upArrow(), "up arrow", "Up arrow");
        // Other keys have no name and describe themselves unchanged.
        add("a stays lower-case", KeyEquivalent {U'a'}, QString(), "a");
        // A null QString as the name stands for "has no name".
        add("r", KeyEquivalent {U'r'}, QString(), "r");
        add("chinese character", KeyEquivalent {U'中'}, QString(), "中");
        add("outside the basic plane", KeyEquivalent {U'😀'}, QString(), "😀");
    }
    void description()
    {
        QFETCH(KeyEquivalent, key);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QCOMPARE(key.displayName().value_or(QString()), name);
        // The line above cannot tell a missing name from an empty one, since value_or turns both
        // into an empty text. For 'r' the optional itself must be empty; for space it must hold a
        // value.
        QCOMPARE(key.displayName().has_value(), !name.isEmpty());
        QCOMPARE(key.description(), description);
    }

    void equality()
    {
        QCOMPARE(KeyEquivalent {U'r'}, KeyEquivalent {U'r'});
        QVERIFY(KeyEquivalent::return_() != KeyEquivalent {U'r'});
        // Case counts: 'a' and 'A' are two different keys.
        QVERIFY(KeyEquivalent {U'a'} != KeyEquivalent {U'A'});
    }

    void fromQtKey_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<QString>("text");
        // The rows wrap each key in std::optional because the streamed type has to be exactly the
        // column's; a bare KeyEquivalent would be rejected at run time.
        QTest::addColumn<std::optional<KeyEquivalent>>("expected");
        QTest::newRow("return") << int(Qt::Key_Return) << QStringLiteral("\r")
                                << std::optional(KeyEquivalent::return_());
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << QStringLiteral("\r")
                                      << std::optional(KeyEquivalent::return_());
        // The text is empty here, so the result has to come from the key code alone.
        QTest::newRow("backspace is delete") << int(Qt::Key_Backspace) << QStringLiteral("")
                                             << std::optional(KeyEquivalent::delete_());
        QTest::newRow("page up") << int(Qt::Key_PageUp) << QStringLiteral("")
                                 << std::optional(KeyEquivalent::pageUp());
        // Qt::Key_A has the code of the capital 'A', yet the expected key is 'a', so the case
        // comes from the text.
        QTest::newRow("letter") << int(Qt::Key_A) << QStringLiteral("a")
                                << std::optional(KeyEquivalent {U'a'});
        QTest::newRow("lone modifier")
            << int(Qt::Key_Shift) << QStringLiteral("") << std::optional<KeyEquivalent>();
    }
    void fromQtKey()
    {
        QFETCH(int, qtKey);
        QFETCH(QString, text);
        QFETCH(std::optional<KeyEquivalent>, expected);
        QCOMPARE(KeyEquivalent::fromQtKey(qtKey, text), expected);
    }

    void channelDeliversOnlyLaterKeysUntilFinished()
    {
        KeyInputSubjectWrapper channel;
        // Sent before the spy exists. If the channel replayed old keys to new listeners, the count
        // below would be 3.
        channel.send(KeyEquivalent {U'x'});
        QSignalSpy keys(&channel, &KeyInputSubjectWrapper::objectWillChange);
        channel.send(KeyEquivalent::escape());
        channel.sendKey(Qt::Key_A, QStringLiteral("a"));
        // Shift alone maps to no key, so nothing may be emitted for it.
        channel.sendKey(Qt::Key_Shift, QString());
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys.at(0).at(0).value<KeyEquivalent>(), KeyEquivalent::escape());
        QCOMPARE(keys.at(1).at(0).value<KeyEquivalent>(), KeyEquivalent {U'a'});

        QSignalSpy finished(&channel, &KeyInputSubjectWrapper::finished);
        // Finishing twice must signal once, and the 'b' sent afterwards must be dropped, which is
        // why the key count is still 2.
        channel.sendCompletion();
        channel.sendCompletion();
        channel.send(KeyEquivalent {U'b'});
        QCOMPARE(finished.size(), 1);
        QCOMPARE(keys.size(), 2);
        QVERIFY(channel.isFinished());
    }
};

QTEST_GUILESS_MAIN(TstKeyInput)
#include "tst_key_input.moc"
