/*
 * Inspects the built window program from outside, without running it. initTestCase calls readelf
 * for the sections and nm for the functions and fills two tables, which the tests then only look
 * up. A tool that fails yields empty output, which initTestCase turns into a failure, so the tests
 * never judge empty tables.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// How the window's program is laid out: the code its start runs sits side by side ahead of the
// rest (so the start keeps a few hundred kilobytes of it resident, not pages all over it), and
// its own addresses are relocated from a packed list.
class TstWindowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startupCodeSitsTogether_data();
    void startupCodeSitsTogether();
    void startupCodeIsASmallPart();
    void relativeRelocationsArePacked();

private:
    struct Section
    {
        quint64 address = 0;
        quint64 size = 0;
    };
    // The end is exclusive. With address 0x52720 and size 0x8e71a the section ends at 0xe0e3a, so
    // a function at 0xb45c0 is inside. A missing section has size 0 and holds nothing.
    [[nodiscard]] bool inStartup(quint64 address) const
    {
        return address >= m_startup.address && address < m_startup.address + m_startup.size;
    }

    QHash<QString, Section> m_sections;
    // Keyed by the demangled signature. Symbols that demangle to the same text, as the variants of
    // one constructor do, share an entry, and the last one read stays.
    QHash<QString, quint64> m_functions;
    Section m_startup;
};

namespace {

// Gives an empty string when the program cannot start, exceeds 60 seconds or exits with an error.
QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

void TstWindowLayout::initTestCase()
{
    const QString window = QStringLiteral(QUILLORA_WINDOW_PROGRAM);
    // "  [16] .text.startup_run PROGBITS 0000000000052720 052720 08e71a 00  AX  0   0 16"
    static const QRegularExpression section(
        QStringLiteral(R"(^\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))"),
        QRegularExpression::MultilineOption);
    auto headers
        = section.globalMatch(output(QStringLiteral("readelf"), {QStringLiteral("-SW"), window}));
    while (headers.hasNext()) {
        const QRegularExpressionMatch m = headers.next();
        // Both numbers are printed in hexadecimal without a prefix, hence base 16. The file offset
        // between them is matched but not captured.
        m_sections.insert(m.captured(1),
            {m.captured(2).toULongLong(nullptr, 16), m.captured(3).toULongLong(nullptr, 16)});
    }
    QVERIFY2(m_sections.contains(QStringLiteral(".text")), "the program's sections were not read");
    m_startup = m_sections.value(QStringLiteral(".text.startup_run"));
    const QStringList symbols = output(
        QStringLiteral("nm"), {QStringLiteral("-C"), QStringLiteral("--defined-only"), window})
                                    .split(QLatin1Char('\n'));
    // A line holds 16 address digits, a space, the type letter at index 17, a space, and the name
    // from index 19. The length test also skips the empty string after the last line break.
    for (const QString &line : symbols) {
        // "00000000000b45c0 T quillora::runProgram(int, char**)"
        if (line.size() > 19 && QStringLiteral("tTwW").contains(line.at(17)))
            m_functions.insert(line.mid(19), line.left(16).toULongLong(nullptr, 16));
    }
    QVERIFY(!m_functions.isEmpty());
}

void TstWindowLayout::startupCodeSitsTogether_data()
{
    // Names must match nm's demangled text exactly, spaces and parameter types included.
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("atStart");
    QTest::newRow("the program's start")
        << QStringLiteral("quillora::runProgram(int, char**)") << true;
    QTest::newRow("the window's opening") << QStringLiteral(
        "quillora::openMainWindow(QQmlApplicationEngine&, quillora::CheckForUpdatesViewModel*)")
                                          << true;
    QTest::newRow("the conversation cards' read")
        << QStringLiteral("quillora::StoreSql::readBotCards(QSqlQuery&, QSqlQuery&, "
                          "quillora::BotFetchRequest const&, int, QString const&)")
        << true;
    QTest::newRow("a constructor, under its base object's name")
        << QStringLiteral("quillora::BotListModel::BotListModel(QObject*)") << true;
    // The false rows matter as much: without them, a section holding all the code would pass.
    QTest::newRow("what only a share runs")
        << QStringLiteral("quillora::ConversationPage::writeBotFile()") << false;
    QTest::newRow("what only a deletion runs")
        << QStringLiteral("quillora::ConversationPage::deleteAllMessages()") << false;
}

void TstWindowLayout::startupCodeSitsTogether()
{
    QFETCH(QString, function);
    QFETCH(bool, atStart);
    QVERIFY2(m_functions.contains(function), qPrintable(function));
    QCOMPARE(inStartup(m_functions.value(function)), atStart);
}

void TstWindowLayout::startupCodeIsASmallPart()
{
    const quint64 rest = m_sections.value(QStringLiteral(".text")).size;
    // Without this check a missing section would pass the next one, as 0 is less than a quarter of
    // anything.
    QVERIFY(m_startup.size > 0);
    QCOMPARE_LT(m_startup.size * 4, rest);
}

void TstWindowLayout::relativeRelocationsArePacked()
{
#ifdef QUILLORA_PACKED_RELATIVE_RELOCS
    // An entry of .rela.dyn takes 24 bytes in 64-bit ELF, so the limit of 8000 entries means the
    // section must stay under 192000 bytes.
    QVERIFY(m_sections.contains(QStringLiteral(".relr.dyn")));
    // What is left to relocate names symbols of the libraries.
    QCOMPARE_LT(m_sections.value(QStringLiteral(".rela.dyn")).size / 24, quint64(8000));
#else
    QSKIP("the linker packs no relative relocations");
#endif
}

QTEST_GUILESS_MAIN(TstWindowLayout)
#include "tst_window_layout.moc"
